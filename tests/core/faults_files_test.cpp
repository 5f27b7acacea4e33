// Text files that are no plain files: a FIFO may have nobody at its other
// end, or somebody who never stops. Reading and writing must neither wait
// for ever nor collect bytes without end.
#include "core/testfiles.h"
#include "runtime/ioerror.h"
#include "runtime/textfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tombolix;
using testing_support::TempDir;

namespace {

// Holds a FIFO open for reading and writing, so that it has a writer and a
// reader that never go away, and bytes can wait in it before a test reads.
class FifoEnd {
public:
    explicit FifoEnd(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~FifoEnd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FifoEnd(const FifoEnd&) = delete;
    FifoEnd& operator=(const FifoEnd&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool put(const std::string& bytes) const
    {
        return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Whatever waits in the FIFO now.
    std::string take() const
    {
        std::string bytes;
        char block[4096];
        for (ssize_t got; (got = ::read(fd_, block, sizeof block)) > 0;)
            bytes.append(block, static_cast<std::size_t>(got));
        return bytes;
    }

private:
    int fd_;
};

std::vector<std::string> readLines(TextFileReader& reader)
{
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.nextLine(line))
        lines.emplace_back(line);
    return lines;
}

// Matches a step that raises the I/O error of that number.
auto raisesIoError(int number)
{
    return testing::Throws<EInOutError>(testing::Property(&EInOutError::number, number));
}

} // namespace

TEST(FifoAsTextFile, ReadsWhatWaitsAndNeverBlocks)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Nobody writes: an empty file, at once.
    {
        TextFileReader reader(fifo);
        EXPECT_EQ(readLines(reader), std::vector<std::string>());
    }

    // A writer that stays: the lines already sent, the last one without
    // its line end, and no waiting for more.
    FifoEnd writer(fifo);
    ASSERT_TRUE(writer.isOpen());
    ASSERT_TRUE(writer.put("Cy\r\nDi\nEd"));
    TextFileReader reader(fifo);
    EXPECT_EQ(readLines(reader), (std::vector<std::string> {"Cy", "Di", "Ed"}));
}

TEST(FifoAsTextFile, AnEndlessWriterStopsAtTheLimit)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoEnd writer(fifo);
    ASSERT_TRUE(writer.isOpen());
    // More than the limit is waiting, as it would be with a writer faster
    // than the reader; lines before the limit are still handed on.
    ASSERT_TRUE(writer.put("a\nb\n" + std::string(8192, 'z')));
    TextFileReader reader(fifo, 1024, 4096);
    std::vector<std::string> lines;
    EXPECT_THAT(
        [&] {
            std::string_view line;
            while (reader.nextLine(line))
                lines.emplace_back(line);
        },
        raisesIoError(5));
    EXPECT_EQ(lines, (std::vector<std::string> {"a", "b"}));

    // A regular file of the same size knows no such limit.
    testing_support::writeBytes(dir.file("plain.txt"), std::string(8192, 'z'));
    TextFileReader plain(dir.file("plain.txt"), 1024, 4096);
    EXPECT_EQ(readLines(plain), std::vector<std::string>(1, std::string(8192, 'z')));
}

TEST(FifoAsTextFile, WritingNeedsSomebodyReading)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads: refused at once instead of waiting for a reader.
    EXPECT_THAT([&] { writeTextFile(fifo, {"lost"}); }, raisesIoError(5));

    // Somebody reads: the lines go through, each with CR LF.
    FifoEnd reader(fifo);
    ASSERT_TRUE(reader.isOpen());
    writeTextFile(fifo, {"Ann", "Bob"});
    EXPECT_EQ(reader.take(), "Ann\r\nBob\r\n");
}
