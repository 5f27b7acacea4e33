#include "runtime/textfile.h"

#include "runtime/ioerror.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tombolix {

namespace {

constexpr std::size_t kWriteBlock = 1 << 20;
constexpr char kCtrlZ = 26;

// First CR, LF or byte 26 in [p, end), or end.
const char* findLineBreak(const char* p, const char* end)
{
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 26 && (c == '\n' || c == '\r' || c == kCtrlZ))
            return p;
    }
    return end;
}

} // namespace

TextFileReader::TextFileReader(const std::string& path, std::size_t blockSize, std::size_t streamLimit)
    : path_(path)
{
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; for
    // regular files it changes nothing.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        raiseIoError(errno, path_);
    // A device such as /dev/zero never ends: refuse it rather than read
    // until memory runs out.
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
        throw EInOutError(5);
    }
    stream_ = !S_ISREG(info.st_mode);
    streamLeft_ = streamLimit;
    buffer_.resize(blockSize > 0 ? blockSize : 1);
}

TextFileReader::~TextFileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TextFileReader::fill()
{
    if (fd_ < 0)
        throw EInOutError(103);
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            pos_ = 0;
            len_ = static_cast<std::size_t>(got);
            if (stream_) {
                if (len_ > streamLeft_)
                    throw EInOutError(5);
                streamLeft_ -= len_;
            }
            return true;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return false; // a pipe with nothing more to give
        raiseIoError(errno, path_);
    }
}

bool TextFileReader::nextLine(std::string_view& line)
{
    if (done_)
        return false;
    carry_.clear();
    bool haveCarry = false;
    for (;;) {
        if (pos_ == len_ && !fill()) {
            done_ = true;
            if (haveCarry) {
                line = carry_;
                return true;
            }
            return false;
        }
        if (skipLf_) {
            skipLf_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* start = buffer_.data() + pos_;
        const char* end = buffer_.data() + len_;
        const char* stop = findLineBreak(start, end);
        if (stop == end) {
            carry_.append(start, end);
            haveCarry = true;
            pos_ = len_;
            continue;
        }
        std::string_view piece(start, static_cast<std::size_t>(stop - start));
        if (*stop == kCtrlZ) {
            done_ = true;
            if (!haveCarry && piece.empty())
                return false;
        } else {
            pos_ = static_cast<std::size_t>(stop - buffer_.data()) + 1;
            skipLf_ = *stop == '\r';
        }
        if (haveCarry) {
            carry_.append(piece);
            line = carry_;
        } else {
            line = piece;
        }
        return true;
    }
}

void TextFileReader::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        raiseIoError(errno, path_);
}

TextFileWriter::TextFileWriter(const std::string& path)
    : path_(path)
{
    // O_NONBLOCK: a FIFO that nobody reads fails the open (ENXIO) instead of
    // blocking the window for ever. Writes then block as they do on a file.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd_ < 0)
        raiseIoError(errno, path_);
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        raiseIoError(err, path_);
    }
    buffer_.reserve(kWriteBlock + 4096);
}

TextFileWriter::~TextFileWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TextFileWriter::append(std::string_view bytes)
{
    if (buffer_.size() + bytes.size() > kWriteBlock) {
        flush();
        if (bytes.size() > kWriteBlock) {
            buffer_.assign(bytes);
            flush();
            return;
        }
    }
    buffer_.append(bytes);
}

void TextFileWriter::writeLine(std::string_view line)
{
    writeLine({line});
}

void TextFileWriter::writeLine(std::initializer_list<std::string_view> pieces)
{
    if (fd_ < 0)
        throw EInOutError(103);
    for (std::string_view piece : pieces)
        append(piece);
    append("\r\n");
}

void TextFileWriter::flush()
{
    if (fd_ < 0)
        throw EInOutError(103);
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t put = ::write(fd_, p, left);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            buffer_.clear();
            raiseIoError(err, path_);
        }
        if (put == 0) {
            buffer_.clear();
            raiseIoError(ENOSPC, path_);
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    buffer_.clear();
}

void TextFileWriter::close()
{
    if (fd_ < 0)
        return;
    flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        raiseIoError(errno, path_);
}

void writeTextFile(const std::string& path, const std::vector<std::string>& lines)
{
    TextFileWriter writer(path);
    for (const auto& line : lines)
        writer.writeLine(line);
    writer.close();
}

std::vector<std::string_view> splitLines(std::string_view text, bool ctrlZEndsText)
{
    std::vector<std::string_view> lines;
    if (ctrlZEndsText) {
        const auto z = text.find(kCtrlZ);
        if (z != std::string_view::npos)
            text = text.substr(0, z);
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t i = start;
        while (i < text.size() && text[i] != '\n' && text[i] != '\r')
            ++i;
        lines.push_back(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return lines;
}

} // namespace tombolix
