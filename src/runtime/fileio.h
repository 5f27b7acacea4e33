#pragma once

#include "runtime/ioerror.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tombolix {

// A settings or profile file that cannot be opened, created or given its
// folder. The message names the path, as the user typed or picked it.
class ESettingsFileError : public Failure {
public:
    using Failure::Failure;
};

// A FIFO, a device or a file that reports no size (procfs, sysfs) that sent
// more than its limit, or went silent: the reading stops with this rather
// than fill memory, wait for ever or pass a part off as the whole.
class ESpecialFileError : public Failure {
public:
    using Failure::Failure;
};

// How files that may never end are read: FIFOs, devices and files that
// report a size of 0 although they deliver bytes.
struct StreamLimits {
    // More bytes than this fail the reading.
    std::size_t maxBytes = std::size_t{16} << 20;
    // A FIFO that no writer has opened counts as empty after this wait.
    int firstWriterWaitMs = 500;
    // A stream that has a writer but sends nothing for this long fails.
    int silenceMs = 10000;
};

// One file opened for reading, by the rules that every reader of the
// program shares:
// - a link that another user planted in a shared sticky folder (such as the
//   system's temporary folder) is not followed, as the kernel's
//   protected_symlinks does;
// - a FIFO is read to its writer's close, waiting for data with poll;
// - FIFOs, devices and files of reported size 0 stop at StreamLimits.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // 0 when `path` is open, otherwise the errno value of the failure.
    int open(const std::string& path, const StreamLimits& limits = {});

    // Reads up to `size` bytes; 0 at the end of the file. Failures raise
    // EInOutError or ESpecialFileError.
    std::size_t read(char* buffer, std::size_t size);

    // The size a regular file reports (0 for streams).
    std::size_t reportedSize() const noexcept { return reportedSize_; }

    // True when what was opened is a folder.
    bool isFolder() const noexcept { return folder_; }

    // Closes the file; a failure raises EInOutError.
    void close();

private:
    bool waitForData(int timeoutMs);

    std::string path_;
    int fd_ = -1;
    bool stream_ = false; // capped, and waited for when it has nothing yet
    bool fifo_ = false;
    bool folder_ = false;
    bool writerSeen_ = false;
    std::size_t left_ = 0; // bytes a stream may still send
    std::size_t reportedSize_ = 0;
    StreamLimits limits_;
};

// The rest of the opened `file` in `bytes`, then closes it: the one way
// the program reads a whole file, with the stream caps of InputFile.
void readRest(InputFile& file, std::string& bytes);

// The whole file at `path` in `bytes`, or false when nothing is there: no
// file (ENOENT, ENOTDIR) or a folder. A file that is there but cannot be
// opened raises ESettingsFileError "Unable to open file", a failed read
// EInOutError, a stream past its limit ESpecialFileError.
bool readWholeFile(const std::string& path, std::string& bytes);

// Writes a file so that its previous content is never lost: the new bytes go
// to a hidden file beside it, which is synced and renamed over the old one,
// and the folder is synced after the rename. Until commit() nothing is seen
// at `path`; a replacement dropped or failed before it leaves the old file
// byte for byte and no temporary file behind.
//
// - A link at `path` stays a link: the file it leads to is replaced, and a
//   link that leads nowhere gets the file it points to.
// - A name of a file the process holds open (/dev/stdout, /dev/fd/N) is
//   written at that file's end, as it stands.
// - The replacement keeps the old file's owner and mode; when it cannot
//   (another user's file), the file is written in place instead.
// - A file we may write in a folder we may not is written in place. The new
//   bytes wait in memory until commit(), which first reserves the room they
//   need (a full disk fails before any byte changes), keeps a rollback
//   journal of the old bytes (see SaveJournal) against a kill, then writes.
//   Any failure puts the old bytes back and reads them back to check.
// - A FIFO or a device is written as it is (a rename would replace it); a
//   FIFO without a reader fails at once instead of blocking, and one whose
//   reader stops reading fails once no byte went in for kStalledWriteMs.
// - Temporary files of earlier saves of the same file that were killed are
//   removed: only names of our pattern, in that folder, owned by the user,
//   and not held by a running save.
class FileReplacement {
public:
    enum class Reporting {
        // Every failure is the runtime's I/O error ("Access denied", ...).
        TextFile,
        // Missing folders are made; a folder or file that cannot be made or
        // written gives "Could not create directory" or "Unable to create
        // file"; failures once the new file exists are I/O errors.
        SettingsFile,
    };

    FileReplacement(const std::string& path, Reporting reporting);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(std::string_view bytes);
    // Makes what was written durable beside the target (the temporary file
    // synced), so that commit() has only the rename left; raises on
    // failure. An in-place or special file is written by commit() itself.
    void settle();
    bool writesAtCommit() const noexcept { return mode_ != Mode::Replace; }
    // Puts the new content in place; raises on failure, which leaves the old
    // file as it was.
    void commit();

private:
    enum class Mode { Replace, InPlace, Special };

    [[noreturn]] void cannotCreate(int err) const;
    [[noreturn]] void fail(int err);
    void startInPlace(int fd);
    void commitInPlace();
    // Puts the old bytes back after a failed in-place write; false when
    // they could not be put back whole.
    bool restoreInPlace() noexcept;
    void discard() noexcept;

    std::string path_; // as given: messages name it
    std::string target_; // the file the kernel found at path_
    bool created_ = false; // target_ was made for this save, through a link
    std::string temp_;
    Reporting reporting_;
    Mode mode_ = Mode::Replace;
    int fd_ = -1;
    std::string old_; // in place: the bytes to put back on failure
    std::string new_; // in place: what commit() writes
    bool restorable_ = false;
};

// How long a write to a FIFO or a device waits for room before it fails
// with ETIMEDOUT: a reader that stopped reading must not hold a save for
// ever.
inline constexpr int kStalledWriteMs = 10000;

// Creates the file `path`, which must not exist yet (O_EXCL, a link at
// `path` not followed), with `mode`, and writes and syncs `bytes` in it. 0, or
// the errno value that stopped it: EEXIST when something is there already.
// A file it created but could not fill is removed again.
int writeNewFile(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// The folder part of `path` with its final "/" ("a/b/" for "a/b/c.txt",
// "/" for "/c.txt"), empty for a bare name, which lives in the current
// folder; and the name after it.
std::string folderOf(const std::string& path);
std::string fileNameOf(const std::string& path);

// Makes `folder` and the folders above it; the last two levels, the
// program's own, only the user may enter (0700). False when it cannot.
bool makePrivateFolder(const std::string& folder);

// Whether a file written at `output` would replace the file `input`: both
// are the same regular file (device and inode), or, for names of files that
// do not exist yet, the same folder and last part. A terminal or a pipe on
// both sides (/dev/stdin, /dev/stdout) loses nothing, and an empty name is
// no file.
bool wouldReplace(const std::string& output, const std::string& input);

// Eight random letters and digits, for names that must not meet another's.
std::string uniqueFileSuffix();

// Writes all of `bytes`: at `offset` (pwrite), or without one at the file's
// position, as FIFOs and devices need. On a stream opened without blocking
// it waits for room as long as some comes within kStalledWriteMs. 0, or the
// errno value that stopped it.
int writeAll(int fd, std::string_view bytes, off_t offset = -1);

// Reads the whole regular file open as `fd` from its start into `bytes`;
// false when a read fails.
bool readAll(int fd, std::string& bytes);

// Makes the file open as `fd` hold exactly `bytes`, synced, and reads it
// back to check; false when any step fails.
bool rewriteWhole(int fd, std::string_view bytes);

// Makes `folder` (ending in "/") and every missing level above it; false
// when a level is missing and cannot be made.
bool makeFolders(const std::string& folder);

// Replaces the file at `path` by `bytes` with the SettingsFile reporting.
void replaceFileContents(const std::string& path, std::string_view bytes);

// Opens `path` as open(2) does, the kernel following every link (so
// /dev/stdin, /dev/fd/N and the like work), with one rule of its own: a link
// that another user planted in a shared sticky folder (such as the system's
// temporary folder) is not followed, unless that user owns the folder, and
// the opening fails with EACCES. There is no gap between a check and the
// opening for anybody to swap the link in. -1 with errno set on failure.
int openFile(const std::string& path, int flags, mode_t mode = 0);

} // namespace tombolix
