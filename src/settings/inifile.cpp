#include "settings/inifile.h"

#include "runtime/fileio.h"
#include "settings/inifile_lines.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tombolix {

using namespace ini;

namespace {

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

} // namespace

IniFile::IniFile(std::string path)
    : path_(std::move(path))
{
    std::string bytes;
    if (readWholeFile(path_, bytes))
        parse(std::move(bytes), true);
}

IniFile::IniFile(std::string path, std::string_view bytes)
    : path_(std::move(path))
{
    parse(std::string(bytes), false);
}

void IniFile::parse(std::string bytes, bool fromFile)
{
    read_ = std::move(bytes);
    added_.clear();
    sections_.clear();
    entries_.clear();
    appended_.clear();
    sectionIndex_ = NameIndex();
    entryIndexes_.clear();
    verbatim_.reset();
    rawText_.reset();
    // Two passes: the first counts, so that the second stores without
    // growing any list. The second moves each line that stays, trimmed and
    // ended by "\n", to the front of the text, and follows whether a save
    // would write the very bytes of the file: every line ended by CR LF and
    // untrimmed, "=" with no blank around it, one blank line before each
    // header but the first and none after a comment block, nothing dropped.
    char* const data = read_.data();
    const std::size_t size = read_.size();
    std::size_t sectionCount = 0, entryCount = 0, kept = 0, blanks = 0;
    bool asRead = fromFile, lastBreakMissing = false;
    for (const bool store : {false, true}) {
        if (store) {
            // Room for the few sections a save may add.
            sections_.reserve(sectionCount + 4);
            entries_.reserve(entryCount);
        }
        bool inSection = false, inCommentBlock = false;
        for (std::size_t start = 0; start < size;) {
            // A line ends at CR, LF or CR LF.
            const auto end = static_cast<std::size_t>(lineEnd(data + start, data + size) - data);
            const bool crlf = end + 1 < size && data[end] == '\r' && data[end + 1] == '\n';
            const std::string_view raw(data + start, end - start);
            const std::string_view line = trimmed(raw);
            start = crlf ? end + 2 : std::min(end + 1, size);
            if (store)
                asRead = asRead && crlf && line.size() == raw.size();
            if (line.empty()) {
                blanks += store;
                continue;
            }
            const bool comment = line.front() == ';';
            const bool header = !comment && line.size() >= 2 && line.front() == '[' && line.back() == ']';
            const bool opens = header || (comment && !inSection);
            if (!store) {
                sectionCount += opens;
                entryCount += !opens && inSection;
                inSection = inSection || opens;
                continue;
            }
            std::size_t blanksBefore = 0; // in a save's text
            if (opens) {
                blanksBefore = !sections_.empty() && !inCommentBlock ? 1 : 0;
                inCommentBlock = !header;
            } else if (!inSection) {
                asRead = false; // dropped
                blanks = 0;
                continue;
            } else if (!comment) {
                const std::size_t equals = line.find('=');
                asRead = asRead && equals != std::string_view::npos
                    && (equals == 0 || static_cast<unsigned char>(line[equals - 1]) > 32)
                    && (equals + 1 == line.size() || static_cast<unsigned char>(line[equals + 1]) > 32);
            }
            asRead = asRead && blanks == blanksBefore;
            blanks = 0;
            // No line moves past its own end: the text keeps its room.
            const Line at = kept;
            std::memmove(data + kept, line.data(), line.size());
            kept += line.size();
            if (kept < size)
                data[kept++] = '\n';
            else
                lastBreakMissing = true;
            if (opens)
                sections_.push_back({at, entries_.size()});
            else
                entries_.push_back(at);
            inSection = true;
        }
    }
    read_.resize(kept);
    if (lastBreakMissing)
        read_ += '\n';
    asRead_ = asRead && blanks == 0;
}

std::string_view IniFile::lineAt(Line line) const noexcept
{
    const bool read = line < read_.size();
    const std::string_view text = read ? std::string_view(read_) : std::string_view(added_);
    const std::size_t from = read ? line : line - read_.size();
    const auto* end = static_cast<const char*>(std::memchr(text.data() + from, '\n', text.size() - from));
    return text.substr(from, static_cast<std::size_t>(end - (text.data() + from)));
}

IniFile::EntryView IniFile::entryView(Line line) const noexcept
{
    const std::string_view text = lineAt(line);
    if (!text.empty() && text.front() == ';')
        return {{}, text, true};
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return {{}, text, false};
    return {trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1)), false};
}

bool IniFile::isCommentBlock(std::size_t section) const noexcept
{
    return lineAt(sections_[section].line).front() == ';';
}

std::size_t IniFile::readCount(std::size_t section) const noexcept
{
    const std::size_t end = section + 1 < sections_.size() ? sections_[section + 1].first : entries_.size();
    return end - sections_[section].first;
}

std::size_t IniFile::entryCount(std::size_t section) const noexcept
{
    const auto appended = appended_.find(section);
    return readCount(section) + (appended == appended_.end() ? 0 : appended->second.size());
}

IniFile::Line& IniFile::entryLine(std::size_t section, std::size_t entry)
{
    const std::size_t read = readCount(section);
    return entry < read ? entries_[sections_[section].first + entry] : appended_[section][entry - read];
}

IniFile::Line IniFile::entryLine(std::size_t section, std::size_t entry) const
{
    const std::size_t read = readCount(section);
    return entry < read ? entries_[sections_[section].first + entry] : appended_.at(section)[entry - read];
}

std::string_view IniFile::sectionName(std::size_t i) const noexcept
{
    const std::string_view line = lineAt(sections_[i].line);
    const std::string_view name = line.front() == ';' ? std::string_view() : line.substr(1, line.size() - 2);
    return findable(name) ? name : std::string_view();
}

std::string_view IniFile::entryName(std::size_t section, std::size_t entry) const
{
    // Read up to the "=" only: lookups never cross a long value.
    const Line line = entryLine(section, entry);
    const char* const begin = line < read_.size() ? read_.data() + line : added_.data() + (line - read_.size());
    const char* end = begin;
    while (*end != '=' && *end != '\n')
        ++end;
    const std::string_view name = trimmed(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    return *begin == ';' || *end != '=' || !findable(name) ? std::string_view() : name;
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
    const std::uint32_t found = entryIndexes_[section].find(
        name, entryCount(section), [this, section](std::uint32_t i) { return entryName(section, i); });
    return found == NameIndex::kNone ? kNotFound : found;
}

IniFile::Line IniFile::addLine(std::string_view first, std::string_view between, std::string_view last)
{
    const Line line = read_.size() + added_.size();
    added_.append(first);
    added_.append(between);
    added_.append(last);
    added_ += '\n';
    return line;
}

std::size_t IniFile::memoryUse() const noexcept
{
    std::size_t bytes = read_.capacity() + added_.capacity() + sections_.capacity() * sizeof(Section)
        + entries_.capacity() * sizeof(Line) + sectionIndex_.memoryUse() + (rawText_ ? rawText_->capacity() : 0);
    for (const auto& [section, lines] : appended_)
        bytes += lines.capacity() * sizeof(Line) + 64;
    for (const auto& [section, index] : entryIndexes_)
        bytes += index.memoryUse() + 64;
    return bytes;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view fallback) const
{
    const std::size_t s = findSection(section);
    const std::size_t e = s == kNotFound ? kNotFound : findEntry(s, key);
    return std::string(e == kNotFound ? fallback : unquoted(entryView(entryLine(s, e)).value));
}

std::vector<std::uint32_t> IniFile::numberedEntries(
    std::size_t section, std::string_view prefix, std::size_t count) const
{
    std::vector<std::uint32_t> found(count, NameIndex::kNone);
    for (std::size_t i = 0, entries = entryCount(section); i < entries; ++i) {
        const std::int64_t number = numberAfter(entryName(section, i), prefix);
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
    const std::vector<std::uint32_t> found =
        s == kNotFound ? std::vector<std::uint32_t>() : numberedEntries(s, prefix, values.size());
    // At most one value can hold more than half of the text read: that one
    // takes the text itself, cut down to it in place, and the others are
    // copied before the text goes. A copy of megabytes would first have to
    // fault its fresh pages in, which is slow.
    std::size_t largest = values.size();
    std::string_view largestValue;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i] == NameIndex::kNone)
            continue;
        const Line line = entryLine(s, found[i]);
        const std::string_view value = unquoted(entryView(line).value);
        if (line < read_.size() && value.size() > read_.size() / 2)
            largest = i, largestValue = value;
        else
            values[i] = value;
    }
    if (largest < values.size()) {
        const auto at = static_cast<std::size_t>(largestValue.data() - read_.data());
        std::string taken = std::move(read_);
        taken.resize(at + largestValue.size());
        taken.erase(0, at);
        values[largest] = std::move(taken);
    }
    parse(std::string(), false);
}

std::int64_t IniFile::numberedKeyCount(std::string_view section, std::string_view prefix) const
{
    const std::size_t s = findSection(section);
    std::int64_t count = 0;
    for (std::size_t i = 0, entries = s == kNotFound ? 0 : entryCount(s); i < entries; ++i)
        count += numberAfter(entryName(s, i), prefix) >= 0;
    return count;
}

} // namespace tombolix
