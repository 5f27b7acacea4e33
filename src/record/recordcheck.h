#pragma once

#include "record/commitment.h"
#include "record/drawrecord.h"

#include <string>
#include <vector>

namespace tombolix {

// What checking a draw record found: the exit status, the verdict line and
// the detail lines, every name and value in them already shown by the
// display rule.
struct Verdict {
    // 0: it checks out; 3: it reproduces, but does not show that the draw
    // was made once; 1: it does not check out.
    int status = 1;
    std::string first;
    std::vector<std::string> details;
};

// Checks the draw record at `recordPath` against its files and its
// commitment: the one at `commitmentPath` when given, else the one the
// record names, found beside it. Never raises for anything a record, a
// commitment or a file holds: a file that cannot be read is a verdict too.
Verdict verifyDraw(const std::string& recordPath, const std::string& commitmentPath = {});

// How the files loaded now differ from those recorded (a commitment or a
// draw record): empty when they give the recorded competitors. `notes`, when
// given, receives a line for each file whose bytes differ although the
// competitors are the same.
std::string competitorsDifference(const std::vector<FileFacts>& recorded, std::size_t recordedCount,
    const std::string& recordedSha256, const std::vector<FileFacts>& loaded, std::size_t loadedCount,
    const std::string& loadedSha256, std::vector<std::string>* notes = nullptr);

} // namespace tombolix
