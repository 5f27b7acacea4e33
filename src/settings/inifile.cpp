#include "settings/inifile.h"

#include "runtime/fileio.h"

#include <algorithm>
#include <cstring>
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
    // memchr looks a block at a time: a value of megabytes is quick to cross.
    return !text.empty()
        && (std::memchr(text.data(), '\n', text.size()) != nullptr
            || std::memchr(text.data(), '\r', text.size()) != nullptr);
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

// Where the line that starts at `p` ends: at its first CR or LF, or at
// `stop`. memchr looks a block at a time, so a very long line is quick to
// cross, and a file of CR-only line ends is not scanned to its end per
// line: the block starts small and grows as the line goes on.
const char* lineEnd(const char* p, const char* const stop) noexcept
{
    std::size_t block = 256;
    while (p != stop) {
        const std::size_t n = std::min(static_cast<std::size_t>(stop - p), block);
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', n));
        const char* const limit = lf != nullptr ? lf : p + n;
        if (const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(limit - p))))
            return cr;
        if (lf != nullptr)
            return lf;
        p += n;
        block = std::min(block * 2, std::size_t{1} << 20);
    }
    return stop;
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
        const std::size_t size = bytes.size();
        parse(std::move(bytes));
        fileRead_ = size;
    }
}

IniFile::IniFile(std::string path, std::string_view bytes)
    : path_(std::move(path))
{
    parse(std::string(bytes));
}

std::string_view IniFile::lineAt(std::uint64_t at) const noexcept
{
    const std::string_view text = (at & kAdded) ? std::string_view(addedText_) : std::string_view(pool_);
    // The start is trimmed already.
    const char* const begin = text.data() + (at & ~(kAdded | kCommentBlock));
    const char* const stop = text.data() + text.size();
    const char* end = nullptr;
    if (at & kAdded) {
        // Lines that writes added hold no CR and end with a LF.
        end = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(stop - begin)));
    } else if (!longLines_.empty()) {
        const std::uint64_t start = at & ~kCommentBlock;
        const auto found = std::lower_bound(longLines_.begin(), longLines_.end(), std::pair{start, std::uint64_t{0}});
        if (found != longLines_.end() && found->first == start)
            end = text.data() + found->second;
    }
    if (end == nullptr)
        end = lineEnd(begin, stop);
    while (end > begin && static_cast<unsigned char>(end[-1]) <= 32)
        --end;
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

IniFile::EntryView IniFile::entryView(std::uint64_t line) const noexcept
{
    const std::string_view text = lineAt(line);
    if (!text.empty() && text.front() == ';')
        return {{}, text, true};
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return {{}, text, false};
    return {trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1)), false};
}

std::size_t IniFile::parsedCount(std::size_t section) const noexcept
{
    const std::uint64_t end = section + 1 < sections_.size() ? sections_[section + 1].first : entries_.size();
    return static_cast<std::size_t>(end - sections_[section].first);
}

std::size_t IniFile::entryCount(std::size_t section) const noexcept
{
    const auto added = added_.find(section);
    return parsedCount(section) + (added == added_.end() ? 0 : added->second.size());
}

std::uint64_t IniFile::entryLine(std::size_t section, std::size_t entry) const noexcept
{
    const std::size_t parsed = parsedCount(section);
    if (entry < parsed)
        return entries_[static_cast<std::size_t>(sections_[section].first) + entry];
    return added_.find(section)->second[entry - parsed];
}

std::uint64_t& IniFile::entryLine(std::size_t section, std::size_t entry) noexcept
{
    const std::size_t parsed = parsedCount(section);
    if (entry < parsed)
        return entries_[static_cast<std::size_t>(sections_[section].first) + entry];
    return added_.find(section)->second[entry - parsed];
}

std::uint64_t IniFile::addLine(std::string_view name, std::string_view value)
{
    const std::size_t at = addedText_.size();
    addedText_.resize(at + name.size() + value.size() + 2);
    char* p = addedText_.data() + at;
    if (!name.empty())
        p = static_cast<char*>(std::memcpy(p, name.data(), name.size())) + name.size();
    *p++ = '=';
    if (!value.empty())
        p = static_cast<char*>(std::memcpy(p, value.data(), value.size())) + value.size();
    *p = '\n';
    return at | kAdded;
}

void IniFile::parse(std::string bytes)
{
    pool_ = std::move(bytes);
    fileRead_.reset();
    rawText_.reset();
    raw_.reset();
    sections_.clear();
    entries_.clear();
    added_.clear();
    sectionIndex_ = NameIndex();
    entryIndexes_.clear();
    addedText_.clear();
    longLines_.clear();
    const std::string_view text = pool_;
    // Where the long lines end, found by the first pass for the second one.
    std::vector<std::pair<std::size_t, std::size_t>> longEnds;
    std::size_t nextLong = 0;
    // The first pass counts, so that the second one stores without growing
    // any list.
    std::size_t sectionCount = 0, entryCount = 0;
    for (const bool store : {false, true}) {
        if (store) {
            // Room for the few sections a save may add.
            sections_.reserve(sectionCount + 4);
            entries_.reserve(entryCount);
        }
        bool inSection = false;
        // A line ends at CR, LF or CR LF; the blank lines between CR and LF
        // of the last two are skipped below like any other.
        for (std::size_t start = 0, end = 0; start < text.size(); start = end + 1) {
            if (store && nextLong < longEnds.size() && longEnds[nextLong].first == start) {
                end = longEnds[nextLong++].second;
            } else {
                end = static_cast<std::size_t>(lineEnd(text.data() + start, text.data() + text.size()) - text.data());
                if (!store && end - start >= kLongLine)
                    longEnds.emplace_back(start, end);
            }
            const std::string_view line = trimmed(text.substr(start, end - start));
            if (line.empty())
                continue;
            const auto at = static_cast<std::uint64_t>(line.data() - text.data());
            if (store && end - start >= kLongLine)
                longLines_.emplace_back(at, end);
            const bool comment = line.front() == ';';
            const bool header = !comment && line.size() >= 2 && line.front() == '[' && line.back() == ']';
            if (header || (comment && !inSection)) {
                // A section, or the comment block before the first one.
                if (store)
                    sections_.push_back({header ? at : at | kCommentBlock, entries_.size()});
                else
                    ++sectionCount;
                inSection = true;
                continue;
            }
            if (!inSection)
                continue;
            if (store)
                entries_.push_back(at);
            else
                ++entryCount;
        }
    }
}

std::size_t IniFile::memoryUse() const noexcept
{
    std::size_t bytes = pool_.capacity() + addedText_.capacity() + sections_.capacity() * sizeof(Section)
        + entries_.capacity() * sizeof(std::uint64_t) + longLines_.capacity() * sizeof(longLines_[0])
        + sectionIndex_.memoryUse();
    for (const auto& [section, lines] : added_)
        bytes += lines.capacity() * sizeof(std::uint64_t) + 64;
    for (const auto& [section, index] : entryIndexes_)
        bytes += index.memoryUse() + 64;
    return bytes;
}

std::string_view IniFile::sectionName(std::size_t i) const noexcept
{
    const Section& section = sections_[i];
    if (section.line & kCommentBlock)
        return {};
    const std::string_view line = lineAt(section.line);
    const std::string_view name = line.substr(1, line.size() - 2);
    return findable(name) ? name : std::string_view();
}

std::string_view IniFile::entryName(std::size_t section, std::size_t entry) const noexcept
{
    const EntryView view = entryView(entryLine(section, entry));
    return view.comment || !findable(view.name) ? std::string_view() : view.name;
}

NameIndex& IniFile::entryIndex(std::size_t section) const
{
    return entryIndexes_[section];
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
    const std::uint32_t found = entryIndex(section).find(
        name, entryCount(section), [this, section](std::uint32_t i) { return entryName(section, i); });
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
    return std::string(unquoted(entryView(entryLine(s, e)).value));
}

std::vector<std::uint32_t> IniFile::numberedEntries(
    std::size_t section, std::string_view prefix, std::size_t count) const
{
    std::vector<std::uint32_t> found(count, NameIndex::kNone);
    const std::size_t entries = entryCount(section);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string_view name = entryName(section, i);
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
    for (std::size_t i = 0; i < values.size(); ++i)
        if (found[i] != NameIndex::kNone)
            values[i] = unquoted(entryView(entryLine(s, found[i])).value);
}

void IniFile::takeNumberedKeys(std::string_view section, std::string_view prefix, std::vector<std::string>& values) &&
{
    const std::size_t s = findSection(section);
    if (s != kNotFound && !values.empty()) {
        const std::vector<std::uint32_t> found = numberedEntries(s, prefix, values.size());
        // At most one value can hold more than half of the buffer: that one
        // takes the buffer itself, cut down to it in place, and the others
        // are copied before the buffer goes.
        std::size_t largest = values.size();
        std::string_view largestValue;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (found[i] == NameIndex::kNone)
                continue;
            const std::uint64_t line = entryLine(s, found[i]);
            const std::string_view value = unquoted(entryView(line).value);
            if (!(line & kAdded) && value.size() > pool_.size() / 2)
                largest = i, largestValue = value;
            else
                values[i] = value;
        }
        if (largest < values.size()) {
            const auto at = static_cast<std::size_t>(largestValue.data() - pool_.data());
            std::string taken = std::move(pool_);
            taken.resize(at + largestValue.size());
            taken.erase(0, at);
            values[largest] = std::move(taken);
        }
    }
    parse(std::string());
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
    const std::vector<std::uint32_t> found = numberedEntries(s, prefix, values.size());
    std::size_t added = 0, addedBytes = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const std::string_view kept = trimmed(values[i]);
        if (found[i] == NameIndex::kNone)
            ++added, addedBytes += prefix.size() + 22 + kept.size();
        else if (entryView(entryLine(s, found[i])).value != kept)
            addedBytes += prefix.size() + 22 + kept.size();
    }
    std::vector<std::uint64_t>& appended = added_[s];
    appended.reserve(appended.size() + added);
    addedText_.reserve(addedText_.size() + addedBytes);
    NameIndex& index = entryIndex(s);
    const auto nameOf = [this, s](std::uint32_t i) { return entryName(s, i); };
    std::size_t last = 0;
    std::size_t count = entryCount(s);
    // The prefix and the number after it, counted up in place.
    std::string name(prefix);
    name += '0';
    for (std::size_t i = 1; i < values.size(); ++i) {
        const std::string_view kept = trimmed(values[i]);
        std::size_t e = found[i];
        // One up: 9 gives 10, 199 gives 200.
        std::size_t digit = name.size();
        while (digit > prefix.size() && name[digit - 1] == '9')
            name[--digit] = '0';
        if (digit == prefix.size())
            name.insert(prefix.size(), 1, '1');
        else
            ++name[digit - 1];
        if (e == NameIndex::kNone) {
            e = count++;
            appended.push_back(addLine(name, kept));
            index.added(static_cast<std::uint32_t>(e), nameOf);
        } else if (const EntryView view = entryView(entryLine(s, e)); view.value != kept) {
            // Saving what was loaded writes every value again: those that
            // stay the same take no room.
            const std::string stored(view.name);
            entryLine(s, e) = addLine(stored, kept);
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
    const std::size_t entries = entryCount(s);
    for (std::size_t i = 0; i < entries; ++i)
        if (const std::string_view name = entryName(s, i); !name.empty() && numberAfter(name, prefix) >= 0)
            ++count;
    return count;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // The object always holds what a fresh opening of the file would give;
    // only the value written last may stand in the file as it was written.
    raw_.reset();
    rawText_.reset();

    const std::size_t s = findSection(section);
    const bool newSection = s == kNotFound;
    const std::size_t e = newSection ? kNotFound : findEntry(s, key);
    // The name as the file has it where the key is there already.
    const std::string name(e == kNotFound ? key : entryView(entryLine(s, e)).name);

    const bool simple = keepsItsName(name) && !holdsLineBreak(value)
        && (!newSection || (findable(section) && !holdsLineBreak(section)));
    if (!simple) {
        // A line break or an odd name: the written line may read back as
        // other lines, entries or sections. Do exactly what a fresh opening
        // of the rewritten file would do.
        const Pending pending{newSection ? sections_.size() : s, e == kNotFound ? (newSection ? 0 : entryCount(s)) : e,
            section, name, value};
        std::string bytes = render(&pending);
        const std::size_t size = bytes.size();
        parse(std::move(bytes));
        rawText_ = size;
        return;
    }
    std::size_t target = s;
    if (newSection) {
        target = sections_.size();
        const std::uint64_t at = addedText_.size() | kAdded;
        addedText_ += '[';
        addedText_.append(section);
        addedText_ += "]\n";
        // A list of many sections grows by an eighth: doubling it would
        // hold twice the room it needs.
        if (sections_.size() == sections_.capacity())
            sections_.reserve(sections_.size() + sections_.size() / 8 + 4);
        sections_.push_back({at, entries_.size()});
        sectionIndex_.added(static_cast<std::uint32_t>(target), [this](std::uint32_t i) { return sectionName(i); });
    }
    const std::string_view kept = trimmed(value);
    std::size_t entry = e;
    if (entry == kNotFound) {
        entry = entryCount(target);
        added_[target].push_back(addLine(name, kept));
        entryIndex(target).added(
            static_cast<std::uint32_t>(entry), [this, target](std::uint32_t i) { return entryName(target, i); });
    } else if (entryView(entryLine(target, entry)).value != kept) {
        entryLine(target, entry) = addLine(name, kept);
    }
    if (kept.size() != value.size())
        raw_ = RawValue{target, entry, std::string(value)};
}

template <typename Emit>
void IniFile::renderTo(const Emit& emit, const Pending* pending, const bool* stop) const
{
    const std::size_t sections = sections_.size() + (pending && pending->section == sections_.size() ? 1 : 0);
    for (std::size_t i = 0; i < sections; ++i) {
        const bool isNew = i == sections_.size();
        const bool commentBlock = !isNew && (sections_[i].line & kCommentBlock);
        if (isNew) {
            emit("[");
            emit(pending->sectionName);
            emit("]");
        } else if (commentBlock) {
            emit(lineAt(sections_[i].line));
        } else {
            emit(lineAt(sections_[i].line));
        }
        emit("\r\n");
        const std::size_t count = isNew ? 0 : entryCount(i);
        // The entries' lines, looked up once for the section.
        const std::size_t parsed = isNew ? 0 : parsedCount(i);
        const std::uint64_t* const parsedLines = isNew ? nullptr : entries_.data() + sections_[i].first;
        const std::uint64_t* const addedLines = count > parsed ? added_.find(i)->second.data() : nullptr;
        const bool pendingHere = pending && pending->section == i;
        const std::size_t total = count + (pendingHere && pending->entry == count ? 1 : 0);
        for (std::size_t j = 0; j < total; ++j) {
            if (stop != nullptr && *stop)
                return;
            if (pendingHere && pending->entry == j) {
                emit(pending->name);
                emit("=");
                emit(pending->value);
                emit("\r\n");
                continue;
            }
            const EntryView entry = entryView(j < parsed ? parsedLines[j] : addedLines[j - parsed]);
            if (entry.comment) {
                emit(entry.value);
            } else if (raw_ && raw_->section == i && raw_->entry == j) {
                emit(entry.name);
                emit("=");
                emit(raw_->value);
            } else if (entry.name.data() != nullptr
                && entry.name.data() + entry.name.size() + 1 == entry.value.data()) {
                // Written "name=value" already: one piece.
                emit(std::string_view(entry.name.data(), entry.name.size() + 1 + entry.value.size()));
            } else {
                emit(entry.name);
                emit("=");
                emit(entry.value);
            }
            emit("\r\n");
        }
        if (i + 1 < sections && !commentBlock)
            emit("\r\n");
    }
}

std::string IniFile::render(const Pending* pending) const
{
    // Counted first, so that the text takes its room once.
    std::size_t size = 0;
    renderTo([&size](std::string_view piece) { size += piece.size(); }, pending);
    std::string bytes;
    bytes.reserve(size);
    renderTo([&bytes](std::string_view piece) { bytes += piece; }, pending);
    return bytes;
}

bool IniFile::rendersAsRead() const
{
    if (!fileRead_)
        return false;
    const std::string_view file = std::string_view(pool_).substr(0, *fileRead_);
    std::size_t at = 0;
    bool differs = false;
    renderTo(
        [&](std::string_view piece) {
            // Most pieces are the file's own bytes, in their place.
            differs = differs || (piece.data() != file.data() + at && file.substr(at, piece.size()) != piece);
            at += piece.size();
        },
        nullptr, &differs);
    return !differs && at == file.size();
}

bool IniFile::savesAsRead() const
{
    return !rawText_ && rendersAsRead();
}

std::string IniFile::text() const
{
    if (rawText_)
        return pool_.substr(0, *rawText_);
    return render(nullptr);
}

void IniFile::save() const
{
    // Compared piece by piece, so that saving what was loaded takes no
    // copy of the file.
    if (savesAsRead())
        return;
    FileReplacement file(path_, FileReplacement::Reporting::SettingsFile);
    if (rawText_) {
        file.write(std::string_view(pool_).substr(0, *rawText_));
    } else {
        // Written in blocks as it is rendered: a file of tiny lines that
        // grow (a line without "=" gains one, LF becomes CR LF) takes no
        // copy of itself.
        constexpr std::size_t kBlock = std::size_t{256} << 10;
        std::string block;
        block.reserve(kBlock);
        renderTo(
            [&](std::string_view piece) {
                if (block.size() + piece.size() > kBlock) {
                    file.write(block);
                    block.clear();
                    if (piece.size() > kBlock) {
                        file.write(piece);
                        return;
                    }
                }
                block += piece;
            },
            nullptr);
        file.write(block);
    }
    file.commit();
}

} // namespace tombolix
