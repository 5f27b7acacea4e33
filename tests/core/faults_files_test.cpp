// Text files that are no plain files: a FIFO may have nobody at its other
// end, somebody slow, or somebody who never stops; a device or a procfs file
// may never end. Reading and writing must read what is sent to its end, and
// neither wait for ever nor collect bytes without end.
#include "core/testfiles.h"
#include "runtime/fileio.h"
#include "runtime/ioerror.h"
#include "runtime/textfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tombolix;
using testing_support::messageOf;
using testing_support::TempDir;
using testing_support::writeTextFile;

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

std::vector<std::string> readLines(const std::string& path, const StreamLimits& limits = {})
{
    TextFileReader reader(path, std::size_t{1} << 20, limits);
    std::vector<std::string> lines = readLines(reader);
    reader.close();
    return lines;
}

// Matches a step that raises the I/O error of that number.
auto raisesIoError(int number)
{
    return testing::Throws<EInOutError>(testing::Property(&EInOutError::number, number));
}

} // namespace

TEST(StreamsAsTextFiles, AFifoIsReadToItsWritersClose)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto feed = [&](int count, std::chrono::milliseconds pause) {
        return std::thread([=] {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            for (int i = 0; i < count; ++i) {
                const std::string line = "name" + std::to_string(i) + "\n";
                if (::write(fd, line.data(), line.size()) < 0)
                    break;
                std::this_thread::sleep_for(pause);
            }
            ::close(fd);
        });
    };
    // The writers here always come, however long a busy machine takes to
    // run them: the reading waits for them as long as it takes.
    StreamLimits patient;
    patient.firstWriterWaitMs = 60000;
    // A fast writer: far more than the pipe holds at once.
    std::thread fast = feed(300000, std::chrono::milliseconds(0));
    const std::vector<std::string> many = readLines(fifo, patient);
    fast.join();
    ASSERT_EQ(many.size(), 300000u);
    EXPECT_EQ(many.back(), "name299999");
    // A slow writer, whose lines come one by one.
    std::thread slow = feed(5, std::chrono::milliseconds(60));
    EXPECT_EQ(readLines(fifo, patient), (std::vector<std::string>{"name0", "name1", "name2", "name3", "name4"}));
    slow.join();
}

TEST(StreamsAsTextFiles, EndlessOrSilentStreamsEndWithAMessage)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    StreamLimits quick;
    quick.firstWriterWaitMs = 50;
    quick.silenceMs = 1000;
    // No writer ever comes: empty after the short wait.
    EXPECT_EQ(readLines(fifo, quick), std::vector<std::string>{});

    // A writer that stays and says nothing.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "Ann\n", 4), 4);
    std::vector<std::string> lines;
    const std::string silent = messageOf([&] {
        TextFileReader reader(fifo, 1024, quick);
        std::string_view line;
        while (reader.nextLine(line))
            lines.emplace_back(line);
    });
    ::close(writer);
    EXPECT_EQ(silent, "File \"" + fifo + "\" sent nothing for 1 second");
    EXPECT_EQ(lines, std::vector<std::string>{"Ann"});

    // Devices and files that report no size but never end stop at the cap.
    StreamLimits small;
    small.maxBytes = 1 << 20;
    for (const std::string path : {"/dev/zero", "/proc/self/pagemap"})
        EXPECT_EQ(messageOf([&] { readLines(path, small); }),
            "File \"" + path + "\" is not a plain file and sends more than 1 MB")
            << path;
    std::string bytes;
    EXPECT_THROW(readWholeFile("/dev/zero", bytes), ESpecialFileError);
    // Such a file that does end is read whole.
    EXPECT_THAT(readLines("/proc/self/status", small), testing::Contains(testing::StartsWith("Pid:")));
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
    StreamLimits limits;
    limits.maxBytes = 4096;
    TextFileReader reader(fifo, 1024, limits);
    std::vector<std::string> lines;
    EXPECT_THAT(
        [&] {
            std::string_view line;
            while (reader.nextLine(line))
                lines.emplace_back(line);
        },
        testing::ThrowsMessage<ESpecialFileError>(
            testing::StrEq("File \"" + fifo + "\" is not a plain file and sends more than 4096 bytes")));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));

    // A regular file of the same size knows no such limit.
    testing_support::writeBytes(dir.file("plain.txt"), std::string(8192, 'z'));
    TextFileReader plain(dir.file("plain.txt"), 1024, limits);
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
