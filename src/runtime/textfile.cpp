#include "runtime/textfile.h"

#include "runtime/ioerror.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tombolix {

namespace {

constexpr std::size_t kWriteBlock = 1 << 20;
constexpr char kCtrlZ = 26;

bool endsALine(char c)
{
    return c == '\n' || c == '\r' || c == kCtrlZ;
}

// First CR, LF or byte 26 in [p, end), or end.
const char* findLineBreak(const char* p, const char* end)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time: one compare per line end, one mask.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i ctrlZ = _mm_set1_epi8(kCtrlZ);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)), _mm_cmpeq_epi8(bytes, ctrlZ));
        if (const int mask = _mm_movemask_epi8(hits))
            return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#else
    // Eight bytes at a time: only a word with a byte below 27 (a tab, or
    // one of the three) is looked at byte by byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (((word - kOnes * (kCtrlZ + 1)) & ~word & kHighs) == 0)
            continue;
        for (int i = 0; i < 8; ++i)
            if (endsALine(p[i]))
                return p + i;
    }
#endif
    for (; p != end; ++p)
        if (endsALine(*p))
            return p;
    return end;
}

} // namespace

TextFileReader::TextFileReader(const std::string& path, std::size_t blockSize, const StreamLimits& limits)
{
    if (const int err = file_.open(path, limits))
        raiseIoError(err, path, IoAccess::Read);
    // A regular file needs no block larger than itself, plus one byte that
    // finds its end in the same read.
    std::size_t size = blockSize > 0 ? blockSize : 1;
    if (file_.reportedSize() > 0)
        size = std::min(size, file_.reportedSize() + 1);
    // Every byte is read into before it is looked at, so the block is
    // never cleared first.
    buffer_ = std::make_unique_for_overwrite<char[]>(size);
    capacity_ = size;
    blockSize_ = size;
}

TextFileReader::~TextFileReader() = default;

bool TextFileReader::fill()
{
    const std::size_t got = file_.read(buffer_.get(), blockSize_);
    if (got == 0)
        return false;
    pos_ = 0;
    len_ = got;
    if (onBytes_)
        onBytes_({buffer_.get(), got});
    return true;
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
        const char* start = buffer_.get() + pos_;
        const char* end = buffer_.get() + len_;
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
            pos_ = static_cast<std::size_t>(stop - buffer_.get()) + 1;
            // CR LF: the LF goes with its CR at once when it is in the block.
            skipLf_ = *stop == '\r';
            if (skipLf_ && pos_ < len_ && buffer_[pos_] == '\n') {
                ++pos_;
                skipLf_ = false;
            }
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

void TextFileReader::drain()
{
    done_ = true;
    while (fill()) { }
    pos_ = len_;
}

void TextFileReader::close()
{
    file_.close();
}

TextFileWriter::TextFileWriter(const std::string& path)
    : file_(std::make_unique<FileReplacement>(path, FileReplacement::Reporting::TextFile))
{
    buffer_.reserve(kWriteBlock + 4096);
}

// Without close() the replacement is dropped, and the old file stays.
TextFileWriter::~TextFileWriter() = default;

void TextFileWriter::append(std::string_view bytes)
{
    if (buffer_.size() + bytes.size() > kWriteBlock) {
        flush();
        if (bytes.size() > kWriteBlock) {
            if (!file_)
                throw EInOutError(103);
            file_->write(bytes);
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
    if (!file_)
        throw EInOutError(103);
    for (std::string_view piece : pieces)
        append(piece);
    append("\r\n");
}

void TextFileWriter::flush()
{
    if (!file_)
        throw EInOutError(103);
    // Emptied whether the write works or not: a failed write ends the file.
    struct Emptied {
        std::string& bytes;
        ~Emptied() { bytes.clear(); }
    } emptied{buffer_};
    file_->write(buffer_);
}

void TextFileWriter::close()
{
    if (!file_)
        return;
    flush();
    const std::unique_ptr<FileReplacement> file = std::move(file_);
    file->commit();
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
