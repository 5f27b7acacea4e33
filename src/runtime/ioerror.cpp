#include "runtime/ioerror.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace tombolix {

EInOutError::EInOutError(int number)
    : Failure(ioErrorMessage(number)), number_(number)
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
    std::snprintf(text, sizeof text, "Unknown Run-Time error : %3.3d", number);
    return text;
}

namespace {

bool parentFolderExists(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return true; // a bare name lives in the current folder
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int ioErrorNumber(int errnoValue, const std::string& path)
{
    switch (errnoValue) {
    case ENOENT:
        return parentFolderExists(path) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: // links that lead round in a circle never reach a file
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENXIO: // a socket, or a FIFO that nobody reads
        return 5;
    case EBADF:
        return 6;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 101;
    case EROFS:
        return 150;
    default:
        return errnoValue;
    }
}

void raiseIoError(int errnoValue, const std::string& path)
{
    throw EInOutError(ioErrorNumber(errnoValue, path));
}

} // namespace tombolix
