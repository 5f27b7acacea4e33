/*
 * Gives tests a temporary folder that removes itself, whole-file reads and writes that throw on
 * failure, a forked child whose result comes back as a number, and exception messages as strings.
 */
#include "core/testfiles.h"

#include "runtime/textfile.h"

#include <exception>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tombolix-test-XXXXXX").string();
    // mkdtemp replaces the six X in place and creates the folder, so pattern holds the real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failures here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const
{
    return path_ + "/" + name;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

int inChild(const std::function<int()>& body)
{
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // 99 remains when body throws a std::exception.
        int code = 99;
        try {
            code = body();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "child: %s\n", failure.what());
        }
        // _exit does not flush stdio, so it is done by hand. Ending here also keeps the child out
        // of the caller's remaining code and its destructors, such as the one that removes a
        // TempDir.
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // A child ended by a signal gives 128 plus its number, so signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string messageOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return {};
}

void writeTextFile(const std::string& path, const std::vector<std::string>& lines)
{
    tombolix::TextFileWriter writer(path);
    for (const auto& line : lines)
        writer.writeLine(line);
    writer.close();
}

} // namespace testing_support
