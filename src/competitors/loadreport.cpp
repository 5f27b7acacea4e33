/*
 * Keeps the tally of a load while its lines are read. beginFile() must come before any note,
 * because a note is counted in the last file of files_. Counting comes first in each note, so
 * counts.lines is then the number of the current line, from 1, and the rest of the note can record
 * it. append() joins a report read apart by shifting its file and competitor indexes past the ones
 * here.
 */
#include "competitors/loadreport.h"

#include "competitors/shownlist.h"

#include <algorithm>

namespace tombolix {

NoNameReason noNameReason(std::string_view line, std::string_view startMarker)
{
    // Meant for a line that gave no name: the end marker is not looked for, but taken to be what
    // is missing.
    return !startMarker.empty() && line.find(startMarker) == std::string_view::npos ? NoNameReason::NoStartMarker
                                                                                    : NoNameReason::NoEndMarker;
}

void LineCounts::add(LineFate fate) noexcept
{
    // Counted for every fate, so `lines` stays the sum of the other four.
    ++lines;
    switch (fate) {
    case LineFate::Competitor: ++competitors; break;
    case LineFate::NoName: ++noName; break;
    case LineFate::Repeat: ++repeats; break;
    case LineFate::Excluded: ++excluded; break;
    }
}

LineCounts& LineCounts::operator+=(const LineCounts& other) noexcept
{
    lines += other.lines;
    noName += other.noName;
    repeats += other.repeats;
    excluded += other.excluded;
    competitors += other.competitors;
    return *this;
}

void LoadReport::beginFile(std::string name, std::string_view startMarker, std::string_view endMarker)
{
    files_.push_back({std::move(name), std::string(startMarker), std::string(endMarker), {}});
    firstCompetitor_.push_back(competitors_);
}

void LoadReport::note(LineFate fate) noexcept
{
    files_.back().counts.add(fate);
}

void LoadReport::noteCompetitor(std::string_view name)
{
    note(LineFate::Competitor);
    if (name.empty() && !emptyName_) {
        // Taken before the count goes up, so it is this competitor's index from 0.
        emptyName_ = competitors_;
        emptyNameLine_ = files_.back().counts.lines;
    }
    ++competitors_;
}

std::size_t LoadReport::fileOf(std::size_t competitor) const noexcept
{
    // The last file whose first competitor is at or before this one.
    const auto after = std::upper_bound(firstCompetitor_.begin(), firstCompetitor_.end(), competitor);
    // With first competitors 0, 3 and 3, competitor 2 is from file 0 and competitor 3 from file 2,
    // as file 1 gave none.
    return after == firstCompetitor_.begin() ? 0 : static_cast<std::size_t>(after - firstCompetitor_.begin() - 1);
}

// Asking has an effect: a "no" is already counted in droppedBeyond_, so ask once per line.
bool LoadReport::keepsDropped() noexcept
{
    if (dropped_.size() < kDroppedLinesKept)
        return true;
    ++droppedBeyond_;
    return false;
}

DroppedLine& LoadReport::dropHere(LineFate fate, std::string_view line)
{
    DroppedLine& dropped = dropped_.emplace_back();
    dropped.file = static_cast<std::uint32_t>(files_.size() - 1);
    dropped.line = files_.back().counts.lines;
    dropped.fate = fate;
    dropped.text = shownPart(line);
    return dropped;
}

void LoadReport::noteNoName(std::string_view line, NoNameReason reason)
{
    note(LineFate::NoName);
    if (keepsDropped())
        dropHere(LineFate::NoName, line).reason = reason;
}

void LoadReport::noteExcluded(std::string_view line, std::string_view name)
{
    note(LineFate::Excluded);
    if (keepsDropped())
        dropHere(LineFate::Excluded, line).name = shownPart(name);
}

void LoadReport::append(LoadReport&& later)
{
    // Both shifts are taken before anything is added, while they still describe this report alone.
    const auto fileShift = static_cast<std::uint32_t>(files_.size());
    const std::size_t competitorShift = competitors_;
    for (std::size_t i = 0; i < later.files_.size(); ++i) {
        files_.push_back(std::move(later.files_[i]));
        firstCompetitor_.push_back(later.firstCompetitor_[i] + competitorShift);
    }
    competitors_ += later.competitors_;
    // An empty name already here came earlier and stays.
    if (!emptyName_ && later.emptyName_) {
        emptyName_ = *later.emptyName_ + competitorShift;
        emptyNameLine_ = later.emptyNameLine_;
    }
    // With 990 lines kept here and 30 in `later`, 10 move over and keepsDropped() counts the other
    // 20. Those `later` had only counted are added after the loop.
    for (DroppedLine& dropped : later.dropped_) {
        if (!keepsDropped())
            continue;
        dropped.file += fileShift;
        dropped_.push_back(std::move(dropped));
    }
    droppedBeyond_ += later.droppedBeyond_;
    later.clear();
}

void LoadReport::clear()
{
    files_.clear();
    firstCompetitor_.clear();
    competitors_ = 0;
    emptyName_.reset();
    emptyNameLine_ = 0;
    dropped_.clear();
    droppedBeyond_ = 0;
}

LineCounts LoadReport::total() const noexcept
{
    LineCounts total;
    for (const LoadedFile& file : files_)
        total += file.counts;
    return total;
}

} // namespace tombolix
