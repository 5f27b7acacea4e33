#include "runtime/fileio.h"

#include "runtime/savejournal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tombolix {

namespace {

// The path of the file open as `fd`, as the kernel resolved it; `fallback`
// where the kernel does not tell (no /proc) or the file has no name left.
std::string kernelName(int fd, const std::string& fallback)
{
    std::string name(PATH_MAX, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), name.data(), name.size());
    struct stat info { };
    if (length <= 0 || static_cast<std::size_t>(length) >= name.size() || name.front() != '/' || ::fstat(fd, &info) != 0
        || info.st_nlink == 0)
        return fallback;
    name.resize(static_cast<std::size_t>(length));
    return name;
}

// A name of a file the process already holds open (its standard output,
// say): it is written where that file stands, never replaced.
bool namesAnOpenFile(std::string_view path)
{
    for (const std::string_view prefix :
        {"/dev/fd/", "/dev/stdin", "/dev/stdout", "/dev/stderr", "/proc/self/fd/", "/proc/thread-self/fd/"})
        if (path.substr(0, prefix.size()) == prefix)
            return true;
    if (path.substr(0, 6) != "/proc/")
        return false;
    const std::size_t digits = path.find_first_not_of("0123456789", 6);
    return digits > 6 && digits != std::string_view::npos && path.substr(digits, 4) == "/fd/";
}

} // namespace

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path)
{
    return path.substr(folderOf(path).size());
}

std::string uniqueFileSuffix()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(8, '0');
    for (char& c : suffix)
        c = digits[generator() % 36];
    return suffix;
}

bool wouldReplace(const std::string& output, const std::string& input)
{
    if (output.empty() || input.empty())
        return false;
    struct stat first { };
    struct stat second { };
    const bool firstThere = ::stat(output.c_str(), &first) == 0;
    const bool secondThere = ::stat(input.c_str(), &second) == 0;
    if (firstThere || secondThere)
        return firstThere && secondThere && S_ISREG(first.st_mode) && first.st_dev == second.st_dev
            && first.st_ino == second.st_ino;
    const auto resolved = [](const std::string& path) -> std::string {
        const std::string folder = folderOf(path);
        char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
        if (!real)
            return path;
        std::string out = std::string(real) + "/" + fileNameOf(path);
        std::free(real);
        return out;
    };
    return resolved(output) == resolved(input);
}

int writeNewFile(const std::string& path, std::string_view bytes, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return errno;
    int err = writeAll(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        (void)::unlink(path.c_str());
    return err;
}

namespace {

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
        tempPath = base + uniqueFileSuffix() + ".tmp";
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

FileReplacement::FileReplacement(const std::string& path, Reporting reporting)
    : path_(path)
    , reporting_(reporting)
{
    if (reporting_ == Reporting::SettingsFile) {
        const std::string folder = folderOf(path);
        if (!folder.empty() && !makeFolders(folder))
            throw ESettingsFileError("Could not create directory \"" + folder + "\"");
    }

    // The file is opened by its path, so the kernel follows whatever links
    // lead to it; the replacement then goes beside the file found. A file we
    // may not write stays as it is, although the folder would let a rename
    // replace it. O_NONBLOCK: a FIFO nobody reads fails here instead of
    // blocking the window for ever.
    constexpr int kWriting = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int existing = openFile(path, kWriting);
    int err = errno;
    if (existing < 0 && err == ENOENT) {
        // A link that leads nowhere gets the file it points to; one that
        // the kernel would not follow fails as any opening does.
        struct stat link { };
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            existing = openFile(path, kWriting | O_CREAT, 0666);
            err = errno;
            created_ = existing >= 0;
        }
    }
    if (existing < 0 && err != ENOENT)
        cannotCreate(err);
    struct stat info { };
    const bool exists = existing >= 0;
    if (exists) {
        if (::fstat(existing, &info) != 0) {
            err = errno;
            ::close(existing);
            cannotCreate(err);
        }
        if (!S_ISREG(info.st_mode) || namesAnOpenFile(path)) {
            // Devices and FIFOs are written as they are, and so is a file
            // the process holds open (/dev/stdout led to a file): at its
            // end, as the shell's ">>" would, never replaced. They stay
            // without blocking: writeAll waits for room, and gives up on a
            // reader that stops reading.
            if (S_ISREG(info.st_mode)) {
                const int flags = ::fcntl(existing, F_GETFL);
                if (flags < 0 || ::fcntl(existing, F_SETFL, flags | O_APPEND) != 0) {
                    err = errno;
                    ::close(existing);
                    cannotCreate(err);
                }
            }
            mode_ = Mode::Special;
            fd_ = existing;
            return;
        }
        target_ = kernelName(existing, path);
    } else {
        target_ = path;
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
    // The file that a link leading nowhere got stays only with its contents.
    if (created_)
        ::unlink(target_.c_str());
    created_ = false;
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
        // Without a journal (no home folder, a full or read-only state
        // folder) the save still goes on: only a kill could then mix bytes.
        (void)journal.begin(fd_, target_, old_, new_);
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

void FileReplacement::settle()
{
    if (fd_ < 0)
        throw EInOutError(103);
    if (mode_ == Mode::Replace && ::fsync(fd_) != 0)
        fail(errno);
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
        created_ = false;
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
    created_ = false;
    syncFolder(target_);
}

void replaceFileContents(const std::string& path, std::string_view bytes)
{
    FileReplacement file(path, FileReplacement::Reporting::SettingsFile);
    file.write(bytes);
    file.commit();
}

} // namespace tombolix
