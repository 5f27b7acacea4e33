// The reading side of the file I/O: InputFile, with its caps and waits for
// FIFOs, devices and files that report no size, and readWholeFile on top.

#include "runtime/fileio.h"

#include <cerrno>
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

} // namespace

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int InputFile::open(const std::string& path, const StreamLimits& limits)
{
    path_ = path;
    limits_ = limits;
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; for
    // regular files it changes nothing.
    fd_ = openFile(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        return errno;
    struct stat info { };
    if (::fstat(fd_, &info) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        return err;
    }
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

void readRest(InputFile& file, std::string& bytes)
{
    // The string gets its room once (a regular file's size and one byte
    // that finds its end) and the bytes through a small buffer, so a large
    // file's memory is not zero-filled before the read overwrites it.
    constexpr std::size_t kBlock = 65536;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    bytes.clear();
    bytes.reserve(file.reportedSize() > 0 ? file.reportedSize() + 1 : kBlock);
    for (;;) {
        const std::size_t got = file.read(buffer.get(), kBlock);
        if (got == 0)
            break;
        bytes.append(buffer.get(), got);
    }
    file.close();
}

bool readWholeFile(const std::string& path, std::string& bytes)
{
    InputFile file;
    if (const int err = file.open(path)) {
        if (err == ENOENT || err == ENOTDIR)
            return false;
        cannotOpen(path);
    }
    if (file.isFolder())
        return false;
    readRest(file, bytes);
    return true;
}

} // namespace tombolix
