#include "runtime/fileio.h"

#include "runtime/savejournal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tombolix {

namespace {

constexpr int kMaxLinks = 40; // as the kernel allows

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path)
{
    return path.substr(folderOf(path).size());
}

// A link owned by somebody else, in a folder anybody may write to but only
// owners may delete from, may have been planted to make us read or write
// another file than the one we mean.
bool isPlantedLink(const std::string& link, const struct stat& linkInfo)
{
    if (linkInfo.st_uid == ::geteuid())
        return false;
    const std::string folder = folderOf(link);
    struct stat folderInfo { };
    if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0)
        return false;
    const bool shared = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    return shared && linkInfo.st_uid != folderInfo.st_uid;
}

std::string uniqueSuffix()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(8, '0');
    for (char& c : suffix)
        c = digits[generator() % 36];
    return suffix;
}

// The hidden name beside `target` where new contents wait: the target's name
// (kept under the usual 255-byte limit) between "." and "." + 8 letters or
// digits + ".tmp".
std::string tempPrefix(const std::string& target)
{
    return "." + fileNameOf(target).substr(0, 200) + ".";
}

bool isOurTempName(std::string_view name, std::string_view prefix)
{
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() != prefix.size() + 8 + kEnd.size() || name.substr(0, prefix.size()) != prefix
        || name.substr(name.size() - kEnd.size()) != kEnd)
        return false;
    for (char c : name.substr(prefix.size(), 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// Removes what killed saves of `target` left: each save holds a lock on its
// temporary file until it is renamed, so a file nobody holds is stale.
void removeStaleTemps(const std::string& target)
{
    const std::string folder = folderOf(target);
    const std::string prefix = tempPrefix(target);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isOurTempName(entry->d_name, prefix))
            continue;
        const std::string stale = folder + entry->d_name;
        const int fd = ::open(stale.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat info { };
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(stale.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Creates the temporary file, locked; -1 with errno set when it cannot be.
int createTemp(const std::string& target, std::string& tempPath)
{
    const std::string base = folderOf(target) + tempPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = base + uniqueSuffix() + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Another save's clean-up may have taken the name before the lock:
        // the name must still be this file.
        struct stat mine {
        }, named{};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &mine) == 0 && ::lstat(tempPath.c_str(), &named) == 0
            && mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename itself durable. A folder that cannot be synced (some file
// systems refuse) does not undo a rename that has happened.
void syncFolder(const std::string& target)
{
    const std::string folder = folderOf(target);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

bool makeFolders(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        if (folder[slash - 1] == '/')
            continue;
        const std::string level = folder.substr(0, slash);
        if (::mkdir(level.c_str(), 0777) == 0)
            continue;
        struct stat info { };
        if (errno != EEXIST && errno != EACCES && errno != EROFS && errno != EPERM)
            return false;
        // A level we may not create may still be there already.
        if (::stat(level.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

int writeAll(int fd, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
        const ssize_t put = offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                                       : ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A stream opened without blocking that is full: wait for
                // its reader, but not for one that has stopped reading.
                pollfd room{fd, POLLOUT, 0};
                int ready = 0;
                while ((ready = ::poll(&room, 1, kStalledWriteMs)) < 0 && errno == EINTR) { }
                if (ready < 0)
                    return errno;
                if (ready == 0)
                    return ETIMEDOUT;
                continue;
            }
            return errno;
        }
        if (put == 0)
            return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(put));
        if (offset >= 0)
            offset += put;
    }
    return 0;
}

bool readAll(int fd, std::string& bytes)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return false;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    for (std::size_t got = 0; got < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool rewriteWhole(int fd, std::string_view bytes)
{
    std::string check;
    return writeAll(fd, bytes, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0
        && readAll(fd, check) && check == bytes;
}

std::string followLinks(const std::string& path, int& err)
{
    err = 0;
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat info { };
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        if (hops == kMaxLinks) {
            err = ELOOP;
            return current;
        }
        if (isPlantedLink(current, info)) {
            err = EACCES;
            return current;
        }
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
            // Changed under us: the kernel follows it as it is now.
            return current;
        }
        link.resize(static_cast<std::size_t>(length));
        current = link.front() == '/' ? link : folderOf(current) + link;
    }
}

FileReplacement::FileReplacement(const std::string& path, Reporting reporting)
    : path_(path)
    , reporting_(reporting)
{
    if (reporting_ == Reporting::SettingsFile) {
        const std::string folder = folderOf(path);
        if (!folder.empty() && !makeFolders(folder))
            throw ESettingsFileError("Could not create directory \"" + folder + "\"");
    }

    int err = 0;
    target_ = followLinks(path, err);
    if (err != 0)
        cannotCreate(err);
    struct stat info { };
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    int existing = -1;
    if (exists) {
        if (S_ISDIR(info.st_mode))
            cannotCreate(EISDIR);
        // A file we may not write stays as it is, although the folder would
        // let a rename replace it. O_NONBLOCK: a FIFO nobody reads fails here
        // instead of blocking the save for ever.
        existing = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (existing < 0)
            cannotCreate(errno);
        if (!S_ISREG(info.st_mode)) {
            // Devices and FIFOs are written as they are. They stay without
            // blocking: writeAll waits for room, and gives up on a reader that
            // stops reading.
            mode_ = Mode::Special;
            fd_ = existing;
            return;
        }
    }

    removeStaleTemps(target_);
    fd_ = createTemp(target_, temp_);
    if (fd_ < 0) {
        err = errno;
        if (!exists)
            cannotCreate(err);
        startInPlace(existing);
        return;
    }
    if (exists) {
        // The replacement keeps the owner and the rights; where it cannot
        // take another user's ownership, the file is written in place.
        const bool sameOwner = info.st_uid == ::geteuid() && info.st_gid == ::getegid();
        if ((!sameOwner && ::fchown(fd_, info.st_uid, info.st_gid) != 0) || ::fchmod(fd_, info.st_mode & 07777) != 0) {
            discard();
            startInPlace(existing);
            return;
        }
        ::close(existing);
    }
}

FileReplacement::~FileReplacement()
{
    discard();
}

void FileReplacement::discard() noexcept
{
    // In place, nothing is written before commit(), which undoes its own
    // failures.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

void FileReplacement::cannotCreate(int err) const
{
    if (reporting_ == Reporting::SettingsFile)
        throw ESettingsFileError("Unable to create file \"" + path_ + "\"");
    raiseIoError(err, path_, IoAccess::Write);
}

void FileReplacement::fail(int err)
{
    discard();
    raiseIoError(err, path_, IoAccess::Write);
}

void FileReplacement::startInPlace(int fd)
{
    mode_ = Mode::InPlace;
    fd_ = fd;
    // A save of this file that was killed half way is undone first: its
    // old bytes are the ones this save keeps for its own undo.
    recoverInterruptedSave(fd_);
    try {
        restorable_ = readWholeFile(target_, old_);
    } catch (const Failure&) {
        // Write-only: the new bytes still go in, without a way back.
        restorable_ = false;
    }
}

void FileReplacement::write(std::string_view bytes)
{
    if (fd_ < 0)
        throw EInOutError(103);
    if (mode_ == Mode::InPlace) {
        new_.append(bytes);
        return;
    }
    if (const int err = writeAll(fd_, bytes); err != 0)
        fail(err);
}

bool FileReplacement::restoreInPlace() noexcept
{
    // Every byte up to the larger size may have changed: the old ones all
    // go back, and the file is cut to its old size.
    return restorable_ && rewriteWhole(fd_, old_);
}

void FileReplacement::commitInPlace()
{
    const std::size_t oldSize = old_.size();
    const std::size_t newSize = new_.size();
    // Room first, kept beyond the end until the bytes come: nothing of the
    // file changes yet. Where the file system cannot reserve, the bytes past
    // the old end are written first, and a full disk stops them there.
    if (newSize > oldSize) {
        int err = 0;
        while (
            (err = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 ? errno : 0) == EINTR) { }
        if (err != 0 && err != EOPNOTSUPP && err != ENOSYS)
            fail(err);
    }
    SaveJournal journal;
    if (restorable_) {
        char* real = ::realpath(target_.c_str(), nullptr);
        const std::string named = real != nullptr ? real : target_;
        std::free(real);
        // Without a journal (no home folder, a full or read-only state
        // folder) the save still goes on: only a kill could then mix bytes.
        (void)journal.begin(fd_, named, old_, new_);
    }
    const std::string_view bytes = new_;
    int err = 0;
    if (newSize > oldSize)
        err = writeAll(fd_, bytes.substr(oldSize), static_cast<off_t>(oldSize));
    if (err == 0)
        err = writeAll(fd_, bytes.substr(0, std::min(oldSize, newSize)), 0);
    if (err == 0 && ::ftruncate(fd_, static_cast<off_t>(newSize)) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd_) != 0)
        err = errno;
    if (err != 0) {
        // A journal whose old bytes could not be put back stays for the
        // next start.
        if (restoreInPlace())
            journal.end();
        fail(err);
    }
    journal.end();
}

void FileReplacement::commit()
{
    if (fd_ < 0)
        throw EInOutError(103);
    if (mode_ == Mode::InPlace)
        commitInPlace();
    else if (mode_ == Mode::Replace && ::fsync(fd_) != 0)
        fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (mode_ != Mode::Replace) {
        if (::close(fd) != 0) {
            const int err = errno;
            discard();
            raiseIoError(err, path_, IoAccess::Write);
        }
        return;
    }
    // The temporary file stays open, and so locked, until it has its new
    // name: another save's clean-up would take an unlocked one for a stale
    // leftover and remove it. What close() might still report comes after
    // the data is on the disk (fsync above) and the file in place.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        discard();
        ::close(fd);
        raiseIoError(err, path_, IoAccess::Write);
    }
    ::close(fd);
    temp_.clear();
    syncFolder(target_);
}

void replaceFileContents(const std::string& path, std::string_view bytes)
{
    FileReplacement file(path, FileReplacement::Reporting::SettingsFile);
    file.write(bytes);
    file.commit();
}

} // namespace tombolix
