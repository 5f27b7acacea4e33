#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace tombolix {

// A failure the user should see in the error box. Every failure the program
// raises derives from this, so the window guard has a single thing to catch.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The runtime's I/O error: a number from the classic table and its message.
class EInOutError : public Failure {
public:
    explicit EInOutError(int number);
    int number() const noexcept { return number_; }

private:
    int number_;
};

// A failure met on one file: the message as the window shows it, and the
// file's name as given, which the command line puts before it.
class EFileFailure : public Failure {
public:
    EFileFailure(std::string file, const std::string& message)
        : Failure(message)
        , file_(std::move(file))
    {
    }
    const std::string& file() const noexcept { return file_; }

private:
    std::string file_;
};

// Whether a failing step read or wrote: a device fault has one number for
// each.
enum class IoAccess { Read, Write };

// The user-facing text for an I/O error number ("File not found", ...).
std::string ioErrorMessage(int number);

// Maps an errno value met while opening or using `path` to the table's
// number. ENOENT means "file not found" when the folder exists and
// "path not found" when it does not, so the path is needed to tell them apart.
// An errno value without a mapping keeps its number unless that number has
// a message of the table (or is a device error number), which would say
// something else: those are shown as 1000 + the errno value.
int ioErrorNumber(int errnoValue, const std::string& path, IoAccess access);

// Throws EInOutError for errno value `errnoValue` met on `path`; ENOMEM
// throws std::bad_alloc, which the window shows as "Out of memory".
[[noreturn]] void raiseIoError(int errnoValue, const std::string& path, IoAccess access);

} // namespace tombolix
