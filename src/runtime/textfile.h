#pragma once

#include "runtime/fileio.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// Reads a text file line by line. A line ends at CR LF, a lone LF or a lone
// CR; byte 26 ends the file wherever it stands; every other byte, NUL
// included, is part of its line, and a line may be of any length. The file
// is read in large raw blocks and split here: no decoding, no BOM handling.
// FIFOs, devices and files that report no size are read by InputFile's
// rules, within `limits`. Every failure raises EInOutError, or
// ESpecialFileError for a stream past its limits.
class TextFileReader {
public:
    // A block that stays in the processor's nearest large cache between
    // the read and the scan that follows it.
    static constexpr std::size_t kBlockSize = std::size_t{256} << 10;

    explicit TextFileReader(
        const std::string& path, std::size_t blockSize = kBlockSize, const StreamLimits& limits = {});
    ~TextFileReader();
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // Yields the next line without its line end. The view stays valid until
    // the next call. Returns false once the file has no more lines.
    bool nextLine(std::string_view& line);

    // Reads what is left of the file after the line that ended it (byte 26
    // ends the lines, not the file), so that onEachBytes sees every byte.
    void drain();

    void close();

    // Calls `hook` with every block of bytes as it is read, before it is
    // split: a digest of the file from the very bytes that gave its lines.
    void onEachBytes(std::function<void(std::string_view)> hook) { onBytes_ = std::move(hook); }

private:
    bool fill();

    InputFile file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t blockSize_ = 0; // what one read asks for
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::string carry_;
    bool skipLf_ = false;
    bool done_ = false;
    std::function<void(std::string_view)> onBytes_;
};

// Writes a text file, every line followed by CR LF. The new content replaces
// the old one only at close() (see FileReplacement): a failure, or a writer
// dropped before close(), leaves the previous file as it was. Writes are
// buffered; every write, the final flush and the close are checked, and a
// failure raises EInOutError.
class TextFileWriter {
public:
    explicit TextFileWriter(const std::string& path);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    void writeLine(std::string_view line);
    // Several pieces followed by one CR LF, without joining them first.
    void writeLine(std::initializer_list<std::string_view> pieces);
    void close();

private:
    void append(std::string_view bytes);
    void flush();

    std::unique_ptr<FileReplacement> file_;
    std::string buffer_;
};

// Calls `onLine` for every line of a file, by the rules of TextFileReader.
template <typename OnLine>
void forEachLineOfFile(const std::string& path, OnLine&& onLine)
{
    TextFileReader reader(path);
    std::string_view line;
    while (reader.nextLine(line))
        onLine(line);
    reader.close();
}

// Splits bytes already in memory by the same line-end rules. With
// `ctrlZEndsText`, byte 26 ends the text as it ends a file.
std::vector<std::string_view> splitLines(std::string_view text, bool ctrlZEndsText);

} // namespace tombolix
