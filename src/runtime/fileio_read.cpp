// The reading side of the file I/O: InputFile, with its caps and waits for
// FIFOs, devices and files that report no size, and readWholeFile on top.

#include "runtime/fileio.h"

#include "runtime/freshmemory.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tombolix {

namespace {

[[noreturn]] void cannotOpen(const std::string& path)
{
    throw ESettingsFileError("Unable to open file \"" + path + "\"");
}

[[noreturn]] void tooLong(const std::string& path, std::size_t limit)
{
    const std::string amount = limit % (1u << 20) == 0 ? std::to_string(limit >> 20) + " MB"
                                                       : std::to_string(limit) + " bytes";
    throw ESpecialFileError("File \"" + path + "\" is not a plain file and sends more than " + amount);
}

[[noreturn]] void silent(const std::string& path, int ms)
{
    const int seconds = ms < 1000 ? 1 : ms / 1000;
    throw ESpecialFileError(
        "File \"" + path + "\" sent nothing for " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"));
}

// Gives `bytes` room for `size` bytes, mapped in at once where it is large
// (see prefaultFreshMemory).
void reserveFresh(std::string& bytes, std::size_t size)
{
    bytes.reserve(size);
    prefaultFreshMemory(bytes.data(), bytes.capacity());
}

FileStamp stampOf(const struct stat& info) noexcept
{
    constexpr std::int64_t kNs = 1000000000;
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNs + info.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNs + info.st_ctim.tv_nsec;
    return stamp;
}

// The clock that file times are taken from: the kernel stamps a change with
// its coarse clock, or with a finer time that is never earlier.
std::int64_t fileSystemClockNs() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

bool stampHolds(const FileStamp& before, const FileStamp& after, std::int64_t clockNs) noexcept
{
    return before == after && before.changedNs < clockNs && before.modifiedNs < clockNs;
}

std::optional<FileStamp> currentStamp(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampOf(info);
}

FileStamp InputFile::stampNow() const
{
    struct stat info { };
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return {};
    return stampOf(info);
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int InputFile::open(const std::string& path, const StreamLimits& limits)
{
    path_ = path;
    limits_ = limits;
    int err = 0;
    const std::string target = followLinks(path, err);
    if (err != 0)
        return err;
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; for
    // regular files it changes nothing.
    openedAt_ = fileSystemClockNs();
    fd_ = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        return errno;
    struct stat info { };
    if (::fstat(fd_, &info) != 0) {
        err = errno;
        ::close(fd_);
        fd_ = -1;
        return err;
    }
    openedAs_ = stampOf(info);
    fifo_ = S_ISFIFO(info.st_mode);
    folder_ = S_ISDIR(info.st_mode);
    stream_ = !S_ISREG(info.st_mode) || info.st_size == 0;
    reportedSize_ = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    left_ = limits_.maxBytes;
    return 0;
}

bool InputFile::waitForData(int timeoutMs)
{
    pollfd waiting{fd_, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&waiting, 1, timeoutMs);
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            raiseIoError(errno, path_, IoAccess::Read);
    }
}

std::size_t InputFile::read(char* buffer, std::size_t size)
{
    if (fd_ < 0)
        throw EInOutError(103);
    bool waitedForWriter = false;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got > 0) {
            writerSeen_ = true;
            if (stream_) {
                if (static_cast<std::size_t>(got) > left_)
                    tooLong(path_, limits_.maxBytes);
                left_ -= static_cast<std::size_t>(got);
            }
            return static_cast<std::size_t>(got);
        }
        if (got == 0) {
            // A FIFO gives 0 both when its writer has closed and when none
            // has come yet; the latter gets a short wait.
            if (fifo_ && !writerSeen_ && !waitedForWriter) {
                waitedForWriter = true;
                waitForData(limits_.firstWriterWaitMs);
                continue;
            }
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // There is a writer, and it has nothing yet.
            writerSeen_ = true;
            if (!waitForData(limits_.silenceMs))
                silent(path_, limits_.silenceMs);
            continue;
        }
        raiseIoError(errno, path_, IoAccess::Read);
    }
}

void InputFile::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        raiseIoError(errno, path_, IoAccess::Read);
}

namespace {

// Reads the rest of an opened file into `bytes`; `stamp` as readWholeFile.
void readOpened(InputFile& file, std::string& bytes, std::optional<FileStamp>* stamp)
{
    // The string gets its room once (a regular file's size and one byte
    // that finds its end) and the bytes through a small buffer, so a large
    // file's memory is not zero-filled before the read overwrites it.
    constexpr std::size_t kBlock = 65536;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    bytes.clear();
    reserveFresh(bytes, file.reportedSize() > 0 ? file.reportedSize() + 1 : kBlock);
    for (;;) {
        const std::size_t got = file.read(buffer.get(), kBlock);
        if (got == 0)
            break;
        bytes.append(buffer.get(), got);
    }
    if (stamp != nullptr && file.reportedSize() == bytes.size() && file.reportedSize() > 0) {
        // A regular file, read whole (a file of reported size 0 may be one
        // that the kernel makes up as it is read).
        if (const FileStamp now = file.stampNow(); stampHolds(file.openedAs(), now, file.openedAt()))
            *stamp = now;
    }
    file.close();
}

} // namespace

bool readWholeFile(const std::string& path, std::string& bytes, std::optional<FileStamp>* stamp)
{
    if (stamp != nullptr)
        stamp->reset();
    InputFile file;
    if (const int err = file.open(path)) {
        if (err == ENOENT || err == ENOTDIR)
            return false;
        cannotOpen(path);
    }
    if (file.isFolder())
        return false;
    readOpened(file, bytes, stamp);
    return true;
}

std::optional<FileStamp> readFileAhead(const std::string& path, std::string& bytes) noexcept
{
    try {
        // A FIFO or a device is not even opened here: an opening alone may
        // set it going, and only the real reading may take what it sends.
        if (!currentStamp(path))
            return std::nullopt;
        InputFile file;
        if (file.open(path) != 0 || file.isFolder() || file.reportedSize() == 0)
            return std::nullopt;
        std::optional<FileStamp> stamp;
        readOpened(file, bytes, &stamp);
        if (!stamp)
            bytes = std::string();
        return stamp;
    } catch (...) {
        bytes = std::string();
        return std::nullopt;
    }
}

} // namespace tombolix
