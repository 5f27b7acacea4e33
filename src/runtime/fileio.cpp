#include "runtime/fileio.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tombolix {

namespace {

// A FIFO or a device could feed us bytes without end.
constexpr std::size_t kMaxSpecialFileBytes = 16u << 20;

[[noreturn]] void cannotOpen(const std::string& path)
{
    throw ESettingsFileError("Unable to open file \"" + path + "\"");
}

[[noreturn]] void cannotCreate(const std::string& path)
{
    throw ESettingsFileError("Unable to create file \"" + path + "\"");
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

} // namespace tombolix
