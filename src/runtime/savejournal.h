#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tombolix {

// A file written in place (the folder may not take a new file, or another
// user owns the file) changes byte by byte, so a save that is killed half
// way would leave old and new bytes mixed. Before the first byte changes,
// the save keeps a rollback journal in the user's state folder
// ($XDG_STATE_HOME/tombolix/journals, else ~/.local/state/tombolix/journals,
// beside the draw history; those of earlier versions in .../Tombolix are read
// too): the file's
// identity and path, its old bytes and the new ones, and a checksum of the
// whole. The journal is synced before the file is touched and removed once
// the save is complete or undone.
//
// A journal left behind is used only where it can be trusted: it must be
// whole (checksum), the path must still lead to the same file (device and
// inode), and the file must hold the old bytes, the new ones, or a mix of the
// two as a save leaves it, byte for byte. A file changed since by anybody
// else is never touched; its journal is dropped. A journal whose file cannot
// be found (an unplugged stick, a renamed folder) stays until a start finds
// the file again. A journal that is damaged or too large to read is renamed
// out of the way (".journal.damaged"), never read whole first.

// Where the journals are kept; empty when there is no home folder.
std::string saveJournalFolder();

// Puts back every file that an interrupted in-place save left half-written.
// Run at each start: with no journal it costs one failed opendir(). Gives
// what the user should hear of: files that cannot be found yet, journals
// set aside.
std::vector<std::string> recoverInterruptedSaves();

// The same for the one file open as `fd`, before a save of it begins.
void recoverInterruptedSave(int fd);

class SaveJournal {
public:
    SaveJournal() = default;
    ~SaveJournal();
    SaveJournal(const SaveJournal&) = delete;
    SaveJournal& operator=(const SaveJournal&) = delete;

    // Writes and syncs the journal of the file `path`, open as `fd`, whose
    // bytes `oldBytes` are about to become `newBytes`. False, with errno
    // set, when it cannot be written: the save then goes on without one.
    bool begin(int fd, const std::string& path, std::string_view oldBytes, std::string_view newBytes);

    // The save is complete, or the old bytes are back: the journal goes.
    void end() noexcept;

private:
    std::string path_;
    int fd_ = -1; // held, and locked, while the save runs
};

} // namespace tombolix
