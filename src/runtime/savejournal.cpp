#include "runtime/savejournal.h"

#include "runtime/fileio.h"
#include "runtime/platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tombolix {

namespace {

constexpr std::string_view kMagic = "Tombolix save journal 1\n";
constexpr std::string_view kSuffix = ".journal";
constexpr std::size_t kChecksumSize = 17; // 16 hex digits and "\n"

constexpr std::uint64_t kChecksumStart = 14695981039346656037ull;

std::uint64_t checksum(std::string_view bytes, std::uint64_t hash = kChecksumStart) noexcept
{
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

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
    std::uint64_t hash = kChecksumStart;
    off_t at = 0;
    for (const std::string_view piece : {std::string_view(header), journal.path, journal.oldBytes, journal.newBytes}) {
        if (const int err = writeAll(fd, piece, at); err != 0)
            return err;
        hash = checksum(piece, hash);
        at += static_cast<off_t>(piece.size());
    }
    return writeAll(fd, hex(hash) + "\n", at);
}

// False for anything but a whole journal of this program.
bool parseJournal(std::string_view text, Journal& journal)
{
    if (text.size() < kMagic.size() + kChecksumSize || text.substr(0, kMagic.size()) != kMagic)
        return false;
    const std::string_view body = text.substr(0, text.size() - kChecksumSize);
    if (text.substr(body.size()) != hex(checksum(body)) + "\n")
        return false;
    std::string_view rest = body.substr(kMagic.size());
    std::uint64_t numbers[5] = {};
    for (std::uint64_t& number : numbers) {
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 20 && rest[digits] >= '0' && rest[digits] <= '9')
            number = number * 10 + static_cast<std::uint64_t>(rest[digits++] - '0');
        if (digits == 0 || digits == rest.size() || (rest[digits] != ' ' && rest[digits] != '\n'))
            return false;
        rest.remove_prefix(digits + 1);
    }
    if (numbers[2] > rest.size() || numbers[3] > rest.size() - numbers[2]
        || numbers[4] != rest.size() - numbers[2] - numbers[3])
        return false;
    journal.device = numbers[0];
    journal.inode = numbers[1];
    journal.path = rest.substr(0, numbers[2]);
    journal.oldBytes = rest.substr(numbers[2], numbers[3]);
    journal.newBytes = rest.substr(numbers[2] + numbers[3]);
    return true;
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

// Acts on the journal at `path`, open and locked as `journalFd`; `target`,
// when not -1, is the file already open (a save of it is about to begin).
void recoverFrom(const std::string& path, int journalFd, int target)
{
    std::string text;
    Journal journal;
    if (!readAll(journalFd, text) || !parseJournal(text, journal)) {
        // Cut short while it was written: the file was not touched yet.
        ::unlink(path.c_str());
        return;
    }
    const bool ownTarget = target < 0;
    if (ownTarget) {
        target = ::open(std::string(journal.path).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (target < 0) {
            // Gone: nothing to put back. Out of reach for now: try again
            // at the next start.
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                ::unlink(path.c_str());
            return;
        }
    }
    struct stat info { };
    std::string now;
    bool keep = false;
    if (::fstat(target, &info) == 0 && S_ISREG(info.st_mode)
        && static_cast<std::uint64_t>(info.st_dev) == journal.device
        && static_cast<std::uint64_t>(info.st_ino) == journal.inode && readAll(target, now) && now != journal.oldBytes
        && now != journal.newBytes && isHalfWritten(now, journal.oldBytes, journal.newBytes))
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
    return state.empty() ? state : state + "/Tombolix";
}

void recoverInterruptedSaves()
{
    const std::string folder = saveJournalFolder();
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
        recoverFrom(path, fd, -1);
        ::close(fd);
    }
    ::closedir(dir);
    removeFolderIfEmpty(folder);
}

void recoverInterruptedSave(int fd)
{
    const std::string folder = saveJournalFolder();
    struct stat info { };
    if (folder.empty() || ::fstat(fd, &info) != 0)
        return;
    const std::string path = folder + "/" + journalName(info);
    const int journal = openIdleJournal(path);
    if (journal < 0)
        return;
    recoverFrom(path, journal, fd);
    ::close(journal);
    removeFolderIfEmpty(folder);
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
        if (!makeFolders(folder + "/"))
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
