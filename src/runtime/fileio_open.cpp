// Opening files, and the small steps of reading and writing that the rest of
// the file I/O shares.

#include "runtime/fileio.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tombolix {

namespace {

// A folder anybody may write to but where only owners may delete or rename
// an entry, such as the system's temporary folder.
bool isSharedFolder(const struct stat& folder)
{
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

// Opens `name` in the shared folder open as `dir`. A link owned by somebody
// else there may have been planted to make us read or write another file
// than the one we mean: as the kernel's protected_symlinks does, only a
// link of the user's own or of the folder's owner is followed. Nobody else
// can remove or rename such a link, so the one looked at is the one opened.
// Whatever else was there (nothing, a file, another user's link) may have
// become a link since the look: it is opened without following a link.
int openInSharedFolder(int dir, const struct stat& folder, const char* name, int flags, mode_t mode)
{
    struct stat entry { };
    if (::fstatat(dir, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)
        && (entry.st_uid == ::geteuid() || entry.st_uid == folder.st_uid))
        return ::openat(dir, name, flags, mode);
    const int fd = ::openat(dir, name, flags | O_NOFOLLOW, mode);
    if (fd < 0 && errno == ELOOP)
        errno = EACCES; // a link we may not follow
    return fd;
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

bool makePrivateFolder(const std::string& folder)
{
    const std::string parent = folder.substr(0, folder.find_last_of('/'));
    if (parent.empty() || !makeFolders(parent.substr(0, parent.find_last_of('/')) + "/"))
        return false;
    for (const std::string& level : {parent, folder})
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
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

int openFile(const std::string& path, int flags, mode_t mode)
{
    const std::string folder = folderOf(path);
    const std::string name = fileNameOf(path);
    if (name.empty() || name == "." || name == "..")
        return ::open(path.c_str(), flags, mode);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return ::open(path.c_str(), flags, mode); // the kernel says why
    struct stat info { };
    const int fd = ::fstat(dir, &info) == 0 && isSharedFolder(info)
        ? openInSharedFolder(dir, info, name.c_str(), flags, mode)
        : ::openat(dir, name.c_str(), flags, mode);
    const int err = errno;
    ::close(dir);
    errno = err;
    return fd;
}

} // namespace tombolix
