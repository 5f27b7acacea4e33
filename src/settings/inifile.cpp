#include "settings/inifile.h"

#include "runtime/textfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tombolix {

namespace {

// A FIFO or a device could feed us bytes without end.
constexpr std::size_t kMaxSpecialFileBytes = 16u << 20;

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

[[noreturn]] void cannotOpen(const std::string& path)
{
    throw ESettingsFileError("Unable to open file \"" + path + "\"");
}

[[noreturn]] void cannotCreate(const std::string& path)
{
    throw ESettingsFileError("Unable to create file \"" + path + "\"");
}

// The whole file, or false when nothing that we could read is there.
bool readWholeFile(const std::string& path, std::string& bytes)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    const bool special = !S_ISREG(info.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (special ? O_NONBLOCK : 0));
    if (fd < 0)
        cannotOpen(path);
    bytes.clear();
    if (!special)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got > 0) {
            bytes.append(block, static_cast<std::size_t>(got));
            if (special && bytes.size() > kMaxSpecialFileBytes)
                break;
            continue;
        }
        if (got == 0 || (got < 0 && errno == EAGAIN))
            break;
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(fd);
        raiseIoError(err, path);
    }
    ::close(fd);
    if (special && bytes.size() > kMaxSpecialFileBytes)
        cannotOpen(path);
    return true;
}

// Makes `folder` (ending in "/") and every missing level above it.
bool makeFolders(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        if (folder[slash - 1] == '/')
            continue;
        const std::string level = folder.substr(0, slash);
        if (::mkdir(level.c_str(), 0777) == 0)
            continue;
        struct stat info {};
        if (errno != EEXIST && errno != EACCES && errno != EROFS && errno != EPERM)
            return false;
        // A level we may not create may still be there already.
        if (::stat(level.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool writeAllAt(int fd, std::string_view bytes)
{
    return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, bytes);
}

std::string uniqueSuffix()
{
    static std::mt19937_64 generator {std::random_device {}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(8, '0');
    for (char& c : suffix)
        c = digits[generator() % 36];
    return suffix;
}

// Where the new contents wait until they replace the old: a hidden name
// beside the target, so the rename never crosses a file system.
int createSibling(const std::string& target, std::string& siblingPath)
{
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Keep the name under the usual 255-byte limit whatever the target's.
    const std::string base = target.substr(folder.size(), 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        siblingPath = folder + "." + base + "." + uniqueSuffix() + ".tmp";
        const int fd = ::open(siblingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The fallback for a file we may write in a folder we may not: the new bytes
// go over the old ones in place, and a failure part way puts the old bytes
// back (they fit in the blocks the file already has).
void rewriteInPlace(const std::string& path, const std::string& target, std::string_view bytes)
{
    std::string old;
    bool restorable = false;
    try {
        restorable = readWholeFile(target, old);
    } catch (const Failure&) {
        // Write-only: the new bytes still go in, without a way back.
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        cannotCreate(path);
    if (!writeAllAt(fd, bytes) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (restorable && writeAllAt(fd, old))
            (void)!::ftruncate(fd, static_cast<off_t>(old.size()));
        ::close(fd);
        raiseIoError(err, path);
    }
    if (::close(fd) != 0)
        raiseIoError(errno, path);
}

// Devices and FIFOs are written as they are: a rename would replace them.
void writeSpecialFile(const std::string& path, const std::string& target, std::string_view bytes)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        cannotCreate(path);
    if (!writeAll(fd, bytes)) {
        const int err = errno;
        ::close(fd);
        raiseIoError(err, path);
    }
    if (::close(fd) != 0)
        raiseIoError(errno, path);
}

} // namespace

void replaceFileContents(const std::string& path, std::string_view bytes)
{
    const auto slash = path.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = path.substr(0, slash + 1);
        if (!makeFolders(folder))
            throw ESettingsFileError("Could not create directory \"" + folder + "\"");
    }

    // A link to the settings stays a link: its target is what gets replaced.
    std::string target = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists) {
        if (S_ISDIR(info.st_mode))
            cannotCreate(path);
        if (!S_ISREG(info.st_mode))
            return writeSpecialFile(path, target, bytes);
        // A file we may not write stays as it is, although the folder
        // would let a rename replace it.
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0)
            cannotCreate(path);
        ::close(probe);
    }

    std::string sibling;
    const int fd = createSibling(target, sibling);
    if (fd < 0) {
        if (exists)
            return rewriteInPlace(path, target, bytes);
        cannotCreate(path);
    }
    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(sibling.c_str());
        raiseIoError(err, path);
    };
    if (exists) {
        // Best effort: the replacement keeps the owner and the rights.
        (void)!::fchown(fd, info.st_uid, info.st_gid);
        (void)!::fchmod(fd, info.st_mode & 07777);
    }
    // No fsync: a save rewrites the file once per key, and waiting for the
    // disk each time made closing with a long exclusion list take seconds.
    // The rename still never shows a half-written file, and file systems
    // flush data renamed over an existing file before the rename itself.
    if (!writeAll(fd, bytes))
        fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(sibling.c_str());
        raiseIoError(err, path);
    }
    if (::rename(sibling.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(sibling.c_str());
        raiseIoError(err, path);
    }
}

namespace {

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
