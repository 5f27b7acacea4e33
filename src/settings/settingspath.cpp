/*
 * Decides where a settings file lives by trying a write beside the program. resolveSettingsPath
 * derives the program's folder, probes it, and on success returns the name untouched. Otherwise it
 * joins the per-user folder and the bare file name; that folder is not created here.
 */
#include "settings/settingspath.h"

#include "runtime/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tombolix {

bool directoryIsWritable(const std::string& folder) noexcept
{
    // Building the path can throw on allocation, which would end the program in a noexcept
    // function.
    try {
        std::string probe = folder;
        if (probe.empty() || probe.back() != '/')
            probe += '/';
        probe += "chk.tmp";
        // O_NONBLOCK: a FIFO of that name must not hang the program;
        // O_NOFOLLOW: nor may a link make us write somewhere else.
        const int fd = ::open(
            probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
        if (fd < 0)
            return false;
        bool written = true;
        for (std::string_view piece : {std::string_view("Hello"), std::string_view("World")}) {
            // A write may take only part of a piece: after 2 bytes of "Hello", "llo" is left. An
            // interrupted call is retried; another failure also skips the next piece.
            while (written && !piece.empty()) {
                const ssize_t put = ::write(fd, piece.data(), piece.size());
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0)
                    written = false;
                else
                    piece.remove_prefix(static_cast<std::size_t>(put));
            }
        }
        // Some file systems report a failed write only at close.
        if (::close(fd) != 0)
            written = false;
        if (!written)
            return false;
        ::unlink(probe.c_str());
        return true;
    } catch (...) {
        return false;
    }
}

std::string programFolderOf(std::string_view programFile)
{
    // "/opt/app/run" gives "/opt/app/"; without a slash the folder is empty, meaning unknown.
    const auto slash = programFile.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(programFile.substr(0, slash + 1));
}

std::string perUserSettingsFolder(std::string_view configFolder, std::string_view programFolder)
{
    if (configFolder.empty())
        return std::string(programFolder);
    std::string folder(configFolder);
    if (folder.back() != '/')
        folder += '/';
    return folder + "Tombolix/";
}

std::string fileNamePart(std::string_view name)
{
    const auto slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string resolveSettingsPath(Platform& platform, std::string_view fileName)
{
    const std::string programFolder = programFolderOf(platform.programFile());
    // Without a known program folder there is nothing to probe; the probe of
    // an empty folder would land in "/" instead.
    if (!programFolder.empty() && directoryIsWritable(programFolder))
        return std::string(fileName);
    // "/cfg" and "sub/a.ini" give "/cfg/Tombolix/a.ini"; with both folders empty, just "a.ini".
    return perUserSettingsFolder(platform.userConfigFolder(), programFolder) + fileNamePart(fileName);
}

} // namespace tombolix
