#include "runtime/ioerror.h"

#include "runtime/fileio.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <sys/stat.h>

namespace tombolix {

EInOutError::EInOutError(int number)
    : Failure(ioErrorMessage(number))
    , number_(number)
{
}

std::string ioErrorMessage(int number)
{
    switch (number) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "Access denied";
    case 6: return "Invalid file handle";
    case 15: return "Invalid drive specified";
    case 100: return "Read past end of file";
    case 101: return "Disk Full";
    case 102: return "File not assigned";
    case 103: return "File not open";
    case 104: return "File not open for input";
    case 105: return "File not open for output";
    case 106: return "Invalid input";
    default: break;
    }
    char text[64];
    // Pads to at least three digits: 7 shows as "007" and 1004 in full. Any int fits in the
    // buffer.
    std::snprintf(text, sizeof text, "Unknown Run-Time error : %3.3d", number);
    return text;
}

namespace {

bool parentFolderExists(const std::string& path)
{
    const std::string folder = folderOf(path);
    if (folder.empty())
        return true; // a bare name lives in the current folder
    struct stat info { };
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int ioErrorNumber(int errnoValue, const std::string& path, IoAccess access)
{
    switch (errnoValue) {
    case ENOENT: return parentFolderExists(path) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: // links that lead round in a circle never reach a file
        return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENXIO: // a socket, or a FIFO that nobody reads
        return 5;
    case EBADF: return 6;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    // The device errors 19 to 31 become 150 to 162: a write-protected
    // medium (19) is 150, a read fault (30) 161 and a write fault (29) 160.
    case EROFS: return 150;
    case EIO: return access == IoAccess::Read ? 161 : 160;
    default: break;
    }
    // EINTR is 4 on Linux, which would read as "Too many open files", so it becomes 1004; ENOEXEC,
    // 8, has no text in the table and stays 8.
    const bool tableNumber = (errnoValue >= 2 && errnoValue <= 6) || errnoValue == 15
        || (errnoValue >= 100 && errnoValue <= 106) || (errnoValue >= 150 && errnoValue <= 162);
    return tableNumber ? 1000 + errnoValue : errnoValue;
}

void raiseIoError(int errnoValue, const std::string& path, IoAccess access)
{
    if (errnoValue == ENOMEM)
        throw std::bad_alloc();
    throw EInOutError(ioErrorNumber(errnoValue, path, access));
}

} // namespace tombolix
