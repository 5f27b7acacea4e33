#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// Reads a text file line by line. A line ends at CR LF, a lone LF or a lone
// CR; byte 26 ends the file wherever it stands; every other byte, NUL
// included, is part of its line, and a line may be of any length. The file
// is read in large raw blocks and split here: no decoding, no BOM handling.
// Every failure raises EInOutError.
class TextFileReader {
public:
    // A FIFO or socket can feed bytes for ever: past `streamLimit` bytes its
    // reading fails instead of filling memory. Regular files have no limit.
    static constexpr std::size_t kStreamLimit = std::size_t {16} << 20;

    explicit TextFileReader(const std::string& path, std::size_t blockSize = std::size_t {1} << 20,
                            std::size_t streamLimit = kStreamLimit);
    ~TextFileReader();
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // Yields the next line without its line end. The view stays valid until
    // the next call. Returns false once the file has no more lines.
    bool nextLine(std::string_view& line);

    void close();

private:
    bool fill();

    std::string path_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::string carry_;
    bool stream_ = false;
    std::size_t streamLeft_ = 0;
    bool skipLf_ = false;
    bool done_ = false;
};

// Writes a text file: created or emptied on open, every line followed by
// CR LF. Writes are buffered; every write, the final flush and the close are
// checked, and a failure raises EInOutError.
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

    std::string path_;
    int fd_ = -1;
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

// Writes `lines` as a text file (each followed by CR LF).
void writeTextFile(const std::string& path, const std::vector<std::string>& lines);

// Splits bytes already in memory by the same line-end rules. With
// `ctrlZEndsText`, byte 26 ends the text as it ends a file.
std::vector<std::string_view> splitLines(std::string_view text, bool ctrlZEndsText);

} // namespace tombolix
