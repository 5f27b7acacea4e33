#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

// Writes `lines` through the program's text file writer, each followed by
// CR LF, as the competitor and winners saves do.
void writeTextFile(const std::string& path, const std::vector<std::string>& lines);

// Runs `body` in a child process; its result is the child's exit status,
// 128 + the signal for a child that a signal ended. A failure the body
// raises is printed and gives 99.
int inChild(const std::function<int()>& body);

// What a step raised, as the user would read it; empty when it raised nothing.
std::string messageOf(const std::function<void()>& step);

} // namespace testing_support
