#include "runtime/savejournal.h"

#include "runtime/fileio.h"
#include "runtime/hashing.h"
#include "runtime/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tombolix {

namespace {

constexpr std::string_view kMagic = "Tombolix save journal 1\n";
constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kSetAside = ".damaged";
constexpr std::size_t kChecksumSize = 17; // 16 hex digits and "\n"
// The magic and five numbers of up to 20 digits, each with its separator.
constexpr std::size_t kHeaderMax = 24 + 5 * 21;

std::string hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// One journal per file: its name is the file's device and inode.
std::string journalName(const struct stat& info)
{
    return hex(static_cast<std::uint64_t>(info.st_dev)) + "-" + hex(static_cast<std::uint64_t>(info.st_ino))
        + std::string(kSuffix);
}

// What a journal holds.
struct Journal {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string_view path;
    std::string_view oldBytes;
    std::string_view newBytes;
};

// Writes the journal in its pieces, so that it takes no copy of the file.
int writeJournal(int fd, const Journal& journal)
{
    const std::string header = std::string(kMagic) + std::to_string(journal.device) + " "
        + std::to_string(journal.inode) + " " + std::to_string(journal.path.size()) + " "
        + std::to_string(journal.oldBytes.size()) + " " + std::to_string(journal.newBytes.size()) + "\n";
    std::uint64_t hash = kFnv1aStart;
    off_t at = 0;
    for (const std::string_view piece : {std::string_view(header), journal.path, journal.oldBytes, journal.newBytes}) {
        if (const int err = writeAll(fd, piece, at); err != 0)
            return err;
        hash = fnv1a64(piece, hash);
        at += static_cast<off_t>(piece.size());
    }
    return writeAll(fd, hex(hash) + "\n", at);
}

// The sizes a journal's header gives, and the header's own length.
struct Header {
    std::uint64_t numbers[5] = {}; // device, inode, path, old and new sizes
    std::size_t length = 0;
    // The size of the whole journal, or 0 when the numbers cannot be one.
    std::uint64_t total() const noexcept
    {
        constexpr std::uint64_t kBound = std::uint64_t{1} << 60;
        if (numbers[2] > kBound || numbers[3] > kBound || numbers[4] > kBound)
            return 0;
        return length + numbers[2] + numbers[3] + numbers[4] + kChecksumSize;
    }
};

enum class Shape {
    Whole, // as written: the checksum decides
    CutShort, // a prefix of a journal: killed while it was written
    Damaged, // anything else
};

// What the first bytes of a journal of `size` bytes say.
Shape readHeader(std::string_view start, std::uint64_t size, Header& header)
{
    const std::size_t magic = std::min(start.size(), kMagic.size());
    if (start.substr(0, magic) != kMagic.substr(0, magic))
        return Shape::Damaged;
    if (start.size() < kMagic.size())
        return Shape::CutShort;
    std::string_view rest = start.substr(kMagic.size());
    for (std::uint64_t& number : header.numbers) {
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 20 && rest[digits] >= '0' && rest[digits] <= '9')
            number = number * 10 + static_cast<std::uint64_t>(rest[digits++] - '0');
        if (digits == rest.size())
            return size == start.size() ? Shape::CutShort : Shape::Damaged;
        if (digits == 0 || rest[digits] != (&number == &header.numbers[4] ? '\n' : ' '))
            return Shape::Damaged;
        rest.remove_prefix(digits + 1);
    }
    header.length = start.size() - rest.size();
    const std::uint64_t total = header.total();
    if (total == 0 || size > total)
        return Shape::Damaged;
    return size < total ? Shape::CutShort : Shape::Whole;
}

// The parts of a whole journal `text` whose header is `header`; false when
// its checksum fails.
bool parseJournal(std::string_view text, const Header& header, Journal& journal)
{
    const std::string_view body = text.substr(0, text.size() - kChecksumSize);
    if (text.substr(body.size()) != hex(fnv1a64(body)) + "\n")
        return false;
    const auto pathSize = static_cast<std::size_t>(header.numbers[2]);
    const auto oldSize = static_cast<std::size_t>(header.numbers[3]);
    journal.device = header.numbers[0];
    journal.inode = header.numbers[1];
    journal.path = body.substr(header.length, pathSize);
    journal.oldBytes = body.substr(header.length + pathSize, oldSize);
    journal.newBytes = body.substr(header.length + pathSize + oldSize);
    return true;
}

// The most a journal may hold to be read at all: half the memory.
std::uint64_t largestReadable()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0)
        return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 2;
}

// True when every byte of `now` is the old byte or the new byte at its
// place and its size lies between theirs: what an in-place save leaves when
// it stops at any point.
bool isHalfWritten(std::string_view now, std::string_view oldBytes, std::string_view newBytes)
{
    if (now.size() < std::min(oldBytes.size(), newBytes.size())
        || now.size() > std::max(oldBytes.size(), newBytes.size()))
        return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const bool old = i < oldBytes.size() && now[i] == oldBytes[i];
        const bool fresh = i < newBytes.size() && now[i] == newBytes[i];
        if (!old && !fresh)
            return false;
    }
    return true;
}

// Opens and locks the journal at `path` unless a running save holds it; -1
// otherwise.
int openIdleJournal(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Renames a journal that cannot be used out of the way, so that no later
// start trips over it and the bytes stay for whoever wants to look.
void setAside(const std::string& path, const std::string& why, std::vector<std::string>& messages)
{
    const std::string aside = path + std::string(kSetAside);
    if (::rename(path.c_str(), aside.c_str()) == 0)
        messages.push_back("The save journal \"" + path + "\" " + why + ": it was set aside as \"" + aside + "\"");
    else
        messages.push_back("The save journal \"" + path + "\" " + why + " and could not be set aside");
}

// Acts on the journal at `path`, open and locked as `journalFd`; `target`,
// when not -1, is the file already open (a save of it is about to begin).
// What the user should hear of goes to `messages`.
void recoverFrom(const std::string& path, int journalFd, int target, std::vector<std::string>& messages)
{
    // The header first: a journal is read whole only when its size is the
    // one its header gives, and that fits in memory.
    struct stat journalInfo { };
    if (::fstat(journalFd, &journalInfo) != 0)
        return;
    const auto size = static_cast<std::uint64_t>(journalInfo.st_size);
    std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderMax)), '\0');
    Header header;
    Shape shape = Shape::Damaged;
    if (::pread(journalFd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()))
        shape = readHeader(start, size, header);
    if (shape == Shape::CutShort) {
        // Cut short while it was written: the file was not touched yet.
        ::unlink(path.c_str());
        return;
    }
    if (shape == Shape::Damaged) {
        setAside(path, "is damaged", messages);
        return;
    }
    if (size > largestReadable()) {
        setAside(path, "is too large to be read", messages);
        return;
    }
    std::string text;
    Journal journal;
    if (!readAll(journalFd, text))
        return; // unreadable for now: the next start tries again
    if (!parseJournal(text, header, journal)) {
        setAside(path, "is damaged", messages);
        return;
    }
    const bool ownTarget = target < 0;
    if (ownTarget) {
        const std::string file(journal.path);
        target = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (target < 0) {
            // An unplugged stick, a folder renamed: the file may come back,
            // half-written, and only this journal can put it right.
            const bool missing = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
            messages.push_back("A save of \"" + file + "\" was interrupted, and the file "
                + (missing ? "cannot be found" : "cannot be opened")
                + " now: its old contents will be put back at the first start that finds it (the journal \"" + path
                + "\" keeps them)");
            return;
        }
    }
    // The same file: its inode, not its device, which a stick mounted again
    // may change. Only bytes that an interrupted save leaves are put back.
    struct stat info { };
    std::string now;
    bool keep = false;
    if (::fstat(target, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_ino) == journal.inode
        && static_cast<std::size_t>(info.st_size) >= std::min(journal.oldBytes.size(), journal.newBytes.size())
        && static_cast<std::size_t>(info.st_size) <= std::max(journal.oldBytes.size(), journal.newBytes.size())
        && readAll(target, now) && now != journal.oldBytes && now != journal.newBytes
        && isHalfWritten(now, journal.oldBytes, journal.newBytes))
        keep = !rewriteWhole(target, journal.oldBytes);
    if (ownTarget)
        ::close(target);
    if (!keep)
        ::unlink(path.c_str());
}

void removeFolderIfEmpty(const std::string& folder)
{
    // The next start then finds no folder at all.
    (void)::rmdir(folder.c_str());
}

} // namespace

std::string saveJournalFolder()
{
    const std::string state = userFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? state : state + "/tombolix/journals";
}

namespace {

// Where versions before the one state folder kept their journals.
std::string earlierJournalFolder()
{
    const std::string state = userFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? state : state + "/Tombolix";
}

void recoverFolder(const std::string& folder, std::vector<std::string>& messages)
{
    if (folder.empty())
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
            continue;
        const std::string path = folder + "/" + std::string(name);
        const int fd = openIdleJournal(path);
        if (fd < 0)
            continue;
        try {
            recoverFrom(path, fd, -1, messages);
        } catch (const std::bad_alloc&) {
            messages.push_back("The save journal \"" + path + "\" could not be read for want of memory");
        }
        ::close(fd);
    }
    ::closedir(dir);
    removeFolderIfEmpty(folder);
}

} // namespace

std::vector<std::string> recoverInterruptedSaves()
{
    std::vector<std::string> messages;
    for (const std::string& folder : {saveJournalFolder(), earlierJournalFolder()})
        recoverFolder(folder, messages);
    return messages;
}

void recoverInterruptedSave(int fd)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return;
    for (const std::string& folder : {saveJournalFolder(), earlierJournalFolder()}) {
        if (folder.empty())
            continue;
        const std::string path = folder + "/" + journalName(info);
        const int journal = openIdleJournal(path);
        if (journal < 0)
            continue;
        // The file is there, and anything said of the journal concerns it
        // alone: the save that follows goes on either way.
        std::vector<std::string> messages;
        try {
            recoverFrom(path, journal, fd, messages);
        } catch (const std::bad_alloc&) {
        }
        ::close(journal);
        removeFolderIfEmpty(folder);
    }
}

SaveJournal::~SaveJournal()
{
    // A journal whose save could not be undone stays for the next start.
    if (fd_ >= 0)
        ::close(fd_);
}

bool SaveJournal::begin(int fd, const std::string& path, std::string_view oldBytes, std::string_view newBytes)
{
    const std::string folder = saveJournalFolder();
    struct stat info { };
    if (folder.empty() || ::fstat(fd, &info) != 0) {
        errno = ENOENT;
        return false;
    }
    const Journal contents{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), path, oldBytes, newBytes};
    const std::string journalPath = folder + "/" + journalName(info);
    // Another save of the same file waits for this one's end; the journal
    // must still have its name once locked (the other one removes it).
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!makePrivateFolder(folder))
            return false;
        const int journal = ::open(journalPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (journal < 0) {
            if (errno == ENOENT)
                continue; // the folder went with another save's end
            return false;
        }
        struct stat mine {
        }, named{};
        if (::flock(journal, LOCK_EX) != 0 || ::fstat(journal, &mine) != 0 || ::lstat(journalPath.c_str(), &named) != 0
            || mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
            ::close(journal);
            continue;
        }
        int err = 0;
        if (::ftruncate(journal, 0) != 0 || (err = writeJournal(journal, contents)) != 0 || ::fsync(journal) != 0) {
            err = err != 0 ? err : errno;
            ::unlink(journalPath.c_str());
            ::close(journal);
            removeFolderIfEmpty(folder);
            errno = err;
            return false;
        }
        // The journal's name must be on the disk too.
        if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
        path_ = journalPath;
        fd_ = journal;
        return true;
    }
    errno = EBUSY;
    return false;
}

void SaveJournal::end() noexcept
{
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    removeFolderIfEmpty(path_.substr(0, path_.rfind('/')));
}

} // namespace tombolix
