#pragma once

#include "record/commitment.h"
#include "record/drawrecord.h"

#include <optional>
#include <string>
#include <vector>

namespace tombolix {

// What the main window keeps for checkable draws.
struct CheckableDraws {
    // The commitment saved or opened last, and where it is.
    std::optional<ReadCommitment> commitment;
    std::string commitmentPath;
    // Set by a draw with a seed from the commitment until the draw is kept,
    // with the other seeds drawn for it before.
    bool drawingFromCommitment = false;
    std::vector<std::string> earlierSeeds;
    // The record of the last draw, its files and commitment named by their
    // paths, and the competitors list its history copy names (listPath,
    // empty for a draw from a commitment or when the history could not be
    // written).
    std::optional<DrawRecord> last;
    std::string listPath;
    // Where the history kept it (empty when it could not): a backup drawn
    // later is written there too.
    std::string historyPath;
};

} // namespace tombolix
