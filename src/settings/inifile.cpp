#include "settings/inifile.h"

#include "runtime/fileio.h"
#include "runtime/textfile.h"

#include <utility>

namespace tombolix {

namespace {

std::string_view trimmed(std::string_view text) noexcept
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

char asciiUpper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

bool findable(std::string_view name) noexcept
{
    return !name.empty() && name.front() != ';';
}

bool holdsLineBreak(std::string_view text) noexcept
{
    for (const char c : text)
        if (c == '\r' || c == '\n')
            return true;
    return false;
}

// True when the line "name=value" reads back as this same name with the
// value trimmed, whatever the value (as long as it holds no line break).
bool keepsItsName(std::string_view name) noexcept
{
    return findable(name) && name.front() != '[' && trimmed(name).size() == name.size()
        && name.find('=') == std::string_view::npos && !holdsLineBreak(name);
}

} // namespace

namespace {

std::uint32_t nameHash(std::string_view name) noexcept
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(asciiUpper(c))) * 1099511628211ull;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

bool sameName(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    return true;
}

} // namespace

template <typename NameOf>
std::uint32_t IniFile::NameIndex::find(std::string_view name, const NameOf& nameOf) const
{
    if (slots_.empty())
        return kNone;
    const std::uint32_t hash = nameHash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.item == kNone)
            return kNone;
        if (slot.hash == hash && sameName(nameOf(slot.item), name))
            return slot.item;
    }
}

template <typename NameOf>
void IniFile::NameIndex::addIfNew(std::uint32_t item, std::string_view name, const NameOf& nameOf)
{
    if ((count_ + 1) * 2 > slots_.size())
        grow();
    const std::uint32_t hash = nameHash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.item == kNone) {
            slot = {hash, item};
            ++count_;
            return;
        }
        if (slot.hash == hash && sameName(nameOf(slot.item), name))
            return; // the first one stays
    }
}

void IniFile::NameIndex::grow()
{
    std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.item == kNone)
            continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].item != kNone)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

IniFile::IniFile(std::string path)
    : path_(std::move(path))
{
    std::string bytes;
    if (readWholeFile(path_, bytes))
        parse(bytes);
}

IniFile::IniFile(std::string path, std::string_view bytes)
    : path_(std::move(path))
{
    parse(bytes);
}

void IniFile::parse(std::string_view bytes)
{
    sections_.clear();
    Section* current = nullptr;
    for (std::string_view raw : splitLines(bytes, false)) {
        const std::string_view line = trimmed(raw);
        if (line.empty())
            continue;
        if (line.front() == ';') {
            if (current == nullptr) {
                sections_.push_back({std::string(line), true, {}});
                current = &sections_.back();
            } else {
                current->entries.push_back({std::string(line), {}, true});
            }
            continue;
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back({std::string(line.substr(1, line.size() - 2)), false, {}});
            current = &sections_.back();
            continue;
        }
        if (current == nullptr)
            continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            current->entries.push_back({{}, std::string(line), false});
        else
            current->entries.push_back(
                {std::string(trimmed(line.substr(0, equals))), std::string(trimmed(line.substr(equals + 1))), false});
    }
    sectionIndex_ = NameIndex();
    entryIndexes_.clear();
    entryIndexes_.resize(sections_.size());
}

IniFile::NameIndex& IniFile::sectionIndex() const
{
    if (!sectionIndex_.built) {
        const auto nameOf = [this](std::uint32_t i) -> std::string_view { return sections_[i].name; };
        for (std::size_t i = 0; i < sections_.size(); ++i)
            if (!sections_[i].commentBlock && findable(sections_[i].name))
                sectionIndex_.addIfNew(static_cast<std::uint32_t>(i), sections_[i].name, nameOf);
        sectionIndex_.built = true;
    }
    return sectionIndex_;
}

std::size_t IniFile::findSection(std::string_view name) const
{
    if (!findable(name))
        return kNotFound;
    const std::uint32_t found =
        sectionIndex().find(name, [this](std::uint32_t i) -> std::string_view { return sections_[i].name; });
    return found == NameIndex::kNone ? kNotFound : found;
}

IniFile::NameIndex& IniFile::entryIndexOf(std::size_t section) const
{
    NameIndex& index = entryIndexes_[section];
    if (!index.built) {
        const std::vector<Entry>& entries = sections_[section].entries;
        const auto nameOf = [&entries](std::uint32_t i) -> std::string_view { return entries[i].name; };
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].comment && findable(entries[i].name))
                index.addIfNew(static_cast<std::uint32_t>(i), entries[i].name, nameOf);
        index.built = true;
    }
    return index;
}

std::size_t IniFile::findEntry(std::size_t section, std::string_view name) const
{
    if (!findable(name))
        return kNotFound;
    const std::vector<Entry>& entries = sections_[section].entries;
    const std::uint32_t found =
        entryIndexOf(section).find(name, [&entries](std::uint32_t i) -> std::string_view { return entries[i].name; });
    return found == NameIndex::kNone ? kNotFound : found;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view fallback) const
{
    const std::size_t s = findSection(section);
    if (s == kNotFound)
        return std::string(fallback);
    const std::size_t e = findEntry(s, key);
    if (e == kNotFound)
        return std::string(fallback);
    std::string_view value = sections_[s].entries[e].value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::int64_t IniFile::highestNumberedKey(std::string_view section, std::string_view prefix) const
{
    const std::size_t s = findSection(section);
    if (s == kNotFound)
        return -1;
    // Only a key that a lookup would find counts, so a repeated name counts
    // once, for its first entry.
    std::int64_t highest = -1;
    for (const Entry& entry : sections_[s].entries) {
        const std::string_view name = entry.name;
        if (entry.comment || name.size() <= prefix.size() || !sameName(name.substr(0, prefix.size()), prefix))
            continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        if (digits.size() > 18 || (digits.size() > 1 && digits.front() == '0'))
            continue;
        std::int64_t number = 0;
        bool decimal = true;
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                decimal = false;
                break;
            }
            number = number * 10 + (c - '0');
        }
        if (decimal && number > highest)
            highest = number;
    }
    return highest;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // The object always holds what a fresh opening of the file would give;
    // only the value written last may stand in the file as it was written.
    raw_.reset();
    rawText_.reset();

    std::size_t s = findSection(section);
    const bool newSection = s == kNotFound;
    if (newSection) {
        s = sections_.size();
        sections_.push_back({std::string(section), false, {}});
        entryIndexes_.emplace_back();
        if (findable(section))
            sectionIndex().addIfNew(static_cast<std::uint32_t>(s), section,
                                    [this](std::uint32_t i) -> std::string_view { return sections_[i].name; });
    }
    std::vector<Entry>& entries = sections_[s].entries;
    std::size_t e = findEntry(s, key);
    if (e == kNotFound) {
        e = entries.size();
        entries.push_back({std::string(key), {}, false});
        if (findable(key))
            entryIndexOf(s).addIfNew(static_cast<std::uint32_t>(e), key,
                                     [&entries](std::uint32_t i) -> std::string_view { return entries[i].name; });
    }
    Entry& entry = entries[e];

    const bool simple = keepsItsName(entry.name) && !holdsLineBreak(value)
        && (!newSection || (findable(section) && !holdsLineBreak(section)));
    if (!simple) {
        // A line break or an odd name: the written line may read back as
        // other lines, entries or sections. Do exactly what a fresh opening
        // of the rewritten file would do.
        entry.value.assign(value);
        std::string bytes;
        render(bytes);
        parse(bytes);
        rawText_ = std::move(bytes);
        return;
    }
    const std::string_view kept = trimmed(value);
    entry.value.assign(kept);
    if (kept.size() != value.size())
        raw_ = RawValue {s, e, std::string(value)};
}

void IniFile::render(std::string& bytes) const
{
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& section = sections_[i];
        if (section.commentBlock) {
            bytes += section.name;
        } else {
            bytes += '[';
            bytes += section.name;
            bytes += ']';
        }
        bytes += "\r\n";
        for (std::size_t j = 0; j < section.entries.size(); ++j) {
            const Entry& entry = section.entries[j];
            bytes += entry.name;
            if (!entry.comment) {
                bytes += '=';
                if (raw_ && raw_->section == i && raw_->entry == j)
                    bytes += raw_->value;
                else
                    bytes += entry.value;
            }
            bytes += "\r\n";
        }
        if (i + 1 < sections_.size() && !section.commentBlock)
            bytes += "\r\n";
    }
}

std::string IniFile::text() const
{
    if (rawText_)
        return *rawText_;
    std::string bytes;
    render(bytes);
    return bytes;
}

void IniFile::save() const
{
    replaceFileContents(path_, text());
}

} // namespace tombolix
