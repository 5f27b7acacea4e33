#include "settings/inifile.h"

#include "runtime/fileio.h"

#include <algorithm>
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

// The i that `name` stands for as `prefix` followed by i in decimal (no
// leading zeros; A..Z of the prefix in either case), or -1.
std::int64_t numberAfter(std::string_view name, std::string_view prefix) noexcept
{
    if (name.size() <= prefix.size() || !sameName(name.substr(0, prefix.size()), prefix))
        return -1;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 18 || (digits.size() > 1 && digits.front() == '0'))
        return -1;
    std::int64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string_view unquoted(std::string_view value) noexcept
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value.remove_prefix(1), value.remove_suffix(1);
    return value;
}

} // namespace

IniFile::IniFile(std::string path)
    : path_(std::move(path))
{
    std::string bytes;
    if (readWholeFile(path_, bytes)) {
        parse(std::move(bytes));
        fileRead_ = pool_.size();
    }
}

IniFile::IniFile(std::string path, std::string_view bytes)
    : path_(std::move(path))
{
    parse(std::string(bytes));
}

IniFile::Span IniFile::add(std::string_view text)
{
    const Span span{pool_.size(), text.size()};
    pool_.append(text);
    return span;
}

void IniFile::setValue(Entry& entry, std::string_view value)
{
    // Saving what was loaded writes every value again: those that stay the
    // same take no room.
    if (view(entry.value) != value)
        entry.value = add(value);
}

void IniFile::parse(std::string bytes)
{
    pool_ = std::move(bytes);
    fileRead_.reset();
    sections_.clear();
    const std::string_view text = pool_;
    const auto spanOf = [&text](std::string_view piece) {
        return Span{static_cast<std::size_t>(piece.data() - text.data()), piece.size()};
    };
    // The first pass counts the entries of each section, so that the second
    // one stores them without growing any list.
    std::vector<std::size_t> counts;
    for (const bool store : {false, true}) {
        std::size_t section = 0; // sections opened so far
        // A line ends at CR, LF or CR LF; the blank lines between CR and LF
        // of the last two are skipped below like any other.
        for (std::size_t start = 0, end = 0; start < text.size(); start = end + 1) {
            end = start;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                ++end;
            const std::string_view line = trimmed(text.substr(start, end - start));
            if (line.empty())
                continue;
            const bool comment = line.front() == ';';
            const bool header = !comment && line.size() >= 2 && line.front() == '[' && line.back() == ']';
            if (header || (comment && section == 0)) {
                // A section, or the comment block before the first one.
                if (store) {
                    sections_.push_back({std::string(header ? line.substr(1, line.size() - 2) : line), !header, {}});
                    sections_.back().entries.reserve(counts[section]);
                } else {
                    counts.push_back(0);
                }
                ++section;
                continue;
            }
            if (section == 0)
                continue;
            if (!store) {
                ++counts.back();
                continue;
            }
            std::vector<Entry>& entries = sections_.back().entries;
            const auto equals = comment ? std::string_view::npos : line.find('=');
            if (comment)
                entries.push_back({spanOf(line), {}, true});
            else if (equals == std::string_view::npos)
                entries.push_back({{}, spanOf(line), false});
            else
                entries.push_back(
                    {spanOf(trimmed(line.substr(0, equals))), spanOf(trimmed(line.substr(equals + 1))), false});
        }
    }
    sectionIndex_ = NameIndex();
    entryIndexes_.clear();
    entryIndexes_.resize(sections_.size());
}

std::string_view IniFile::sectionName(std::size_t i) const noexcept
{
    const Section& section = sections_[i];
    return section.commentBlock || !findable(section.name) ? std::string_view() : section.name;
}

std::string_view IniFile::entryName(const Entry& entry) const noexcept
{
    const std::string_view name = view(entry.name);
    return entry.comment || !findable(name) ? std::string_view() : name;
}

std::size_t IniFile::findSection(std::string_view name) const
{
    if (!findable(name))
        return kNotFound;
    const std::uint32_t found = sectionIndex_.find(
        name, sections_.size(), [this](std::uint32_t i) { return sectionName(i); });
    return found == NameIndex::kNone ? kNotFound : found;
}

std::size_t IniFile::findEntry(std::size_t section, std::string_view name) const
{
    if (!findable(name))
        return kNotFound;
    const std::vector<Entry>& entries = sections_[section].entries;
    const std::uint32_t found = entryIndexes_[section].find(
        name, entries.size(), [this, &entries](std::uint32_t i) { return entryName(entries[i]); });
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
    return std::string(unquoted(view(sections_[s].entries[e].value)));
}

std::vector<std::uint32_t> IniFile::numberedEntries(
    std::size_t section, std::string_view prefix, std::size_t count) const
{
    std::vector<std::uint32_t> found(count, NameIndex::kNone);
    const std::vector<Entry>& entries = sections_[section].entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view name = entryName(entries[i]);
        if (name.empty())
            continue;
        const std::int64_t number = numberAfter(name, prefix);
        if (number >= 0 && static_cast<std::uint64_t>(number) < count
            && found[static_cast<std::size_t>(number)] == NameIndex::kNone)
            found[static_cast<std::size_t>(number)] = static_cast<std::uint32_t>(i);
    }
    return found;
}

void IniFile::readNumberedKeys(
    std::string_view section, std::string_view prefix, std::vector<std::string>& values) const
{
    const std::size_t s = findSection(section);
    if (s == kNotFound || values.empty())
        return;
    const std::vector<std::uint32_t> found = numberedEntries(s, prefix, values.size());
    const std::vector<Entry>& entries = sections_[s].entries;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (found[i] != NameIndex::kNone)
            values[i] = unquoted(view(entries[found[i]].value));
}

void IniFile::writeNumberedKeys(
    std::string_view section, std::string_view prefix, const std::vector<std::string>& values)
{
    if (values.empty())
        return;
    // The first write makes the section where needed, as any write would.
    writeString(section, std::string(prefix) + '0', values.front());
    if (values.size() == 1)
        return;
    bool simple = !rawText_ && keepsItsName(std::string(prefix) + '1');
    for (std::size_t i = 1; simple && i < values.size(); ++i)
        simple = !holdsLineBreak(values[i]);
    if (!simple) {
        for (std::size_t i = 1; i < values.size(); ++i)
            writeString(section, std::string(prefix) + std::to_string(i), values[i]);
        return;
    }
    // Every name is new or already there, and no value can break a line:
    // each write only sets one entry, or appends one, in the order given.
    raw_.reset();
    const std::size_t s = findSection(section);
    std::vector<Entry>& entries = sections_[s].entries;
    const std::vector<std::uint32_t> found = numberedEntries(s, prefix, values.size());
    std::size_t added = 0, addedBytes = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (found[i] == NameIndex::kNone)
            ++added, addedBytes += prefix.size() + 20 + values[i].size();
    entries.reserve(entries.size() + added);
    pool_.reserve(pool_.size() + addedBytes);
    NameIndex& index = entryIndexes_[s];
    const auto nameOf = [this, &entries](std::uint32_t i) { return entryName(entries[i]); };
    std::size_t last = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const std::string_view kept = trimmed(values[i]);
        std::size_t e = found[i];
        if (e == NameIndex::kNone) {
            e = entries.size();
            const Span name = add(std::string(prefix) + std::to_string(i));
            entries.push_back({name, add(kept), false});
            index.added(static_cast<std::uint32_t>(e), nameOf);
        } else {
            setValue(entries[e], kept);
        }
        last = e;
    }
    if (trimmed(values.back()).size() != values.back().size())
        raw_ = RawValue{s, last, values.back()};
}

std::int64_t IniFile::numberedKeyCount(std::string_view section, std::string_view prefix) const
{
    const std::size_t s = findSection(section);
    if (s == kNotFound)
        return 0;
    std::int64_t count = 0;
    for (const Entry& entry : sections_[s].entries)
        if (const std::string_view name = entryName(entry); !name.empty() && numberAfter(name, prefix) >= 0)
            ++count;
    return count;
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
        sectionIndex_.added(static_cast<std::uint32_t>(s), [this](std::uint32_t i) { return sectionName(i); });
    }
    std::vector<Entry>& entries = sections_[s].entries;
    std::size_t e = findEntry(s, key);
    if (e == kNotFound) {
        e = entries.size();
        entries.push_back({add(key), {}, false});
        entryIndexes_[s].added(
            static_cast<std::uint32_t>(e), [this, &entries](std::uint32_t i) { return entryName(entries[i]); });
    }
    Entry& entry = entries[e];

    const bool simple = keepsItsName(view(entry.name)) && !holdsLineBreak(value)
        && (!newSection || (findable(section) && !holdsLineBreak(section)));
    if (!simple) {
        // A line break or an odd name: the written line may read back as
        // other lines, entries or sections. Do exactly what a fresh opening
        // of the rewritten file would do.
        setValue(entry, value);
        std::string bytes;
        render(bytes);
        parse(bytes);
        rawText_ = std::move(bytes);
        return;
    }
    const std::string_view kept = trimmed(value);
    setValue(entry, kept);
    if (kept.size() != value.size())
        raw_ = RawValue{s, e, std::string(value)};
}

template <typename Emit>
void IniFile::renderTo(const Emit& emit) const
{
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& section = sections_[i];
        if (section.commentBlock) {
            emit(section.name);
        } else {
            emit("[");
            emit(section.name);
            emit("]");
        }
        emit("\r\n");
        for (std::size_t j = 0; j < section.entries.size(); ++j) {
            const Entry& entry = section.entries[j];
            emit(view(entry.name));
            if (!entry.comment) {
                emit("=");
                if (raw_ && raw_->section == i && raw_->entry == j)
                    emit(raw_->value);
                else
                    emit(view(entry.value));
            }
            emit("\r\n");
        }
        if (i + 1 < sections_.size() && !section.commentBlock)
            emit("\r\n");
    }
}

void IniFile::render(std::string& bytes) const
{
    std::size_t size = bytes.size() + (raw_ ? raw_->value.size() : 0);
    for (const Section& section : sections_) {
        size += section.name.size() + 6;
        for (const Entry& entry : section.entries)
            size += entry.name.size + entry.value.size + 3;
    }
    bytes.reserve(size);
    renderTo([&bytes](std::string_view piece) { bytes += piece; });
}

bool IniFile::rendersAsRead() const
{
    if (!fileRead_)
        return false;
    const std::string_view file = std::string_view(pool_).substr(0, *fileRead_);
    std::size_t at = 0;
    bool same = true;
    renderTo([&](std::string_view piece) {
        same = same && file.substr(at, piece.size()) == piece;
        at += piece.size();
    });
    return same && at == file.size();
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
    // Compared piece by piece, so that saving what was loaded takes no
    // copy of the file.
    if (!rawText_ && rendersAsRead())
        return;
    replaceFileContents(path_, text());
}

} // namespace tombolix
