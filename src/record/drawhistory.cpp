#include "record/drawhistory.h"

#include "competitors/competitorfile.h"
#include "competitors/players.h"
#include "record/drawsession.h"
#include "record/sha256.h"
#include "runtime/fileio.h"
#include "runtime/ioerror.h"
#include "runtime/platform.h"
#include "runtime/showntext.h"
#include "runtime/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tombolix {

namespace {

constexpr std::string_view kListPrefix = "competitors-";
constexpr std::string_view kCommitmentPrefix = "commitment-";
constexpr std::string_view kFilePrefix = "file-";
// Record numbers the counter follows: a longer one, left by hand, is not a
// record of ours.
constexpr std::size_t kNumberDigits = 9;

// A copy kept for the records: a competitors list, a commitment or a file.
bool isCopy(const std::string& name)
{
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0)
        return false;
    for (const std::string_view prefix : {kListPrefix, kCommitmentPrefix, kFilePrefix})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The number of a history record's name ("0042-2026-...txt"), or false.
bool recordNumber(const std::string& name, unsigned long long& number)
{
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash > kNumberDigits || name.size() < 4
        || name.compare(name.size() - 4, 4, ".txt") != 0)
        return false;
    number = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return true;
}

// A folder that cannot be opened gives an empty list. The names come unsorted and can include "."
// and "..", so callers filter them.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// The records in `folder`, oldest first: by number, then by name.
std::vector<std::pair<unsigned long long, std::string>> recordsIn(const std::string& folder)
{
    std::vector<std::pair<unsigned long long, std::string>> records;
    for (const std::string& name : namesIn(folder))
        if (unsigned long long number = 0; recordNumber(name, number))
            records.emplace_back(number, name);
    std::sort(records.begin(), records.end());
    return records;
}

std::uint64_t sizeOf(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Calls `onKey` with each key and value of a record's lines before its
// winners, as written, until it returns false.
template <typename OnKey>
void forEachKeyOf(const std::string& path, OnKey&& onKey)
{
    try {
        TextFileReader reader(path);
        std::string_view line;
        while (reader.nextLine(line) && line != "winners:") {
            KeyLine key;
            if (splitKeyLine(line, key) && !onKey(key))
                break;
        }
        reader.close();
    } catch (const Failure&) {
        // A record that cannot be read names nothing.
    }
}

// Removes the oldest records past `length`, and past `bytes` in all but the
// newest, then every copy that no record left names: a copy goes only when
// nothing needs it, whatever the files' times say.
void prune(const std::string& folder, std::size_t length, std::uint64_t bytes)
{
    auto records = recordsIn(folder);
    std::uint64_t total = 0;
    for (const std::string& name : namesIn(folder))
        if (unsigned long long number = 0; isCopy(name) || recordNumber(name, number))
            total += sizeOf(folder + "/" + name);
    std::size_t removed = 0;
    while (records.size() - removed > 1 && (records.size() - removed > length || total > bytes)) {
        const std::string path = folder + "/" + records[removed].second;
        total -= std::min(total, sizeOf(path));
        (void)std::remove(path.c_str());
        ++removed;
    }
    if (removed == 0)
        return;
    // The copies first, then the records that name them: another window
    // writes its copy before its record, and a copy written or used in the
    // last hour may belong to a record under way. An orphan left now goes
    // with a later prune.
    std::vector<std::string> copies;
    const std::time_t recent = std::time(nullptr) - 3600;
    for (const std::string& name : namesIn(folder)) {
        struct stat info { };
        if (isCopy(name) && ::stat((folder + "/" + name).c_str(), &info) == 0 && info.st_mtime < recent)
            copies.push_back(name);
    }
    std::set<std::string> named;
    for (const auto& [number, name] : recordsIn(folder))
        forEachKeyOf(folder + "/" + name, [&](const KeyLine& key) {
            std::string value;
            if ((key.key == "file" || key.key == "commitment") && unescapeText(key.raw, value))
                named.insert(value);
            // The files come before the exclusions, which may be long.
            return key.key != "excluded" && key.key != "competitors";
        });
    for (const std::string& name : copies)
        if (named.count(name) == 0)
            (void)std::remove((folder + "/" + name).c_str());
}

[[noreturn]] void unsafe(const std::string& folder, const std::string& why)
{
    throw EFileFailure(folder, "The draw history is not kept here: " + why);
}

// Makes the history's folder, the user's own, and refuses one that another
// user owns or could replace: its records must be the ones drawn.
void prepareFolder(const std::string& folder)
{
    const std::string parent = folder.substr(0, folder.find_last_of('/'));
    if (!makePrivateFolder(folder))
        throw EFileFailure(folder, ioErrorMessage(ioErrorNumber(errno, folder, IoAccess::Write)));
    const uid_t me = ::geteuid();
    for (const std::string& level : {folder, parent}) {
        struct stat info { };
        if (::lstat(level.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            unsafe(level, "it is not a folder");
        if (info.st_uid != me)
            unsafe(level, "it belongs to another user");
        if (info.st_mode & (S_IWGRP | S_IWOTH))
            unsafe(level, "other users may write to it");
    }
    // Above it, a folder that others may write to without the sticky bit
    // lets them put another folder in its place.
    for (std::string level = parent; level.find('/') != std::string::npos && !level.empty();) {
        level = level.substr(0, level.find_last_of('/'));
        struct stat info { };
        if (::stat(level.empty() ? "/" : level.c_str(), &info) != 0)
            break;
        if ((info.st_uid != me && info.st_uid != 0)
            || ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX)))
            unsafe(level.empty() ? "/" : level, "other users may replace the folders in it");
    }
}

// The bytes writePlayersFile writes for `players`, as facts: size and SHA-256.
FileFacts listFacts(const std::string& name, const TPlayers& players)
{
    Sha256 sha;
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < players.size(); ++i) {
        sha.add(players[i]);
        sha.add("\r\n");
        size += players[i].size() + 2;
    }
    return {name, size, hexDigest(sha.finish())};
}

// Whether the file at `path` holds bytes of that size and SHA-256.
bool holds(const std::string& path, const FileFacts& facts)
{
    std::string bytes;
    try {
        return readWholeFile(path, bytes) && bytes.size() == facts.size && hexDigest(Sha256::of(bytes)) == facts.sha256;
    } catch (const Failure&) {
        return false;
    }
}

// Keeps `bytes` as `path` in the history, or touches the copy already there
// when it holds them.
void keepCopy(const std::string& path, std::string_view bytes)
{
    std::string there;
    bool same = false;
    try {
        same = readWholeFile(path, there) && there == bytes;
    } catch (const Failure&) {
    }
    if (same)
        (void)::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    else
        writeWholeFile(path, bytes);
}

// The text of `record` kept at `path`: without its winner lines when, with
// them, it alone is over the history's `bytes`, so that even then the draw's
// facts are kept.
std::string keptRecordText(const std::string& path, const DrawRecord& record, std::uint64_t bytes)
{
    DrawRecord named = drawRecordAt(path, record);
    std::string text = writeDrawRecord(named);
    if (text.size() > bytes) {
        std::string().swap(text);
        named.winnerLinesLeftOut = true;
        named.outcome.lines.resize(std::min<std::size_t>(named.outcome.lines.size(), 1));
        text = writeDrawRecord(named);
    }
    return text;
}

} // namespace

std::string drawHistoryFolder()
{
    const std::string state = userFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? state : state + "/tombolix/draws";
}

void writeWholeFile(const std::string& path, std::string_view bytes)
{
    try {
        FileReplacement file(path, FileReplacement::Reporting::TextFile);
        file.write(bytes);
        file.settle();
        file.commit();
    } catch (const Failure& failure) {
        throw EFileFailure(path, failure.what());
    }
}

FileFacts writeCompetitorsList(const std::string& path, const std::string& name, const TPlayers& players)
{
    try {
        writePlayersFile(path, "", "", players);
    } catch (const Failure& failure) {
        throw EFileFailure(path, failure.what());
    }
    return listFacts(name, players);
}

KeptDraw keepDrawInHistory(const std::string& folder, DrawRecord record, const TPlayers& players,
    const Commitment* commitment, std::size_t length, std::uint64_t bytes)
{
    prepareFolder(folder);
    KeptDraw kept;
    if (record.commitmentSha256.empty()) {
        // Shared by the draws from the same competitors, and used only when
        // it still holds them.
        kept.listPath = folder + "/" + std::string(kListPrefix) + record.outcome.competitorsSha256 + ".txt";
        FileFacts facts = listFacts(kept.listPath, players);
        if (holds(kept.listPath, facts))
            (void)::utimensat(AT_FDCWD, kept.listPath.c_str(), nullptr, 0);
        else
            facts = writeCompetitorsList(kept.listPath, kept.listPath, players);
        record.request.files = {kept.listPath};
        record.outcome.files = {facts};
    } else if (commitment) {
        // The record is checkable where it is: the commitment, as written,
        // and its files beside it, each under a name its content gives.
        record.commitment = folder + "/" + std::string(kCommitmentPrefix) + record.commitmentSha256 + ".txt";
        keepCopy(record.commitment, writeCommitment(*commitment));
        for (FileFacts& file : record.outcome.files) {
            const std::string copy = folder + "/" + std::string(kFilePrefix) + file.sha256 + ".txt";
            if (holds(copy, file)) {
                (void)::utimensat(AT_FDCWD, copy.c_str(), nullptr, 0);
            } else {
                std::string content;
                if (!readWholeFile(file.name, content) || content.size() != file.size
                    || hexDigest(Sha256::of(content)) != file.sha256)
                    throw EFileFailure(file.name, "The file no longer holds the committed bytes");
                writeWholeFile(copy, content);
            }
            file.name = copy;
        }
        record.request.files.clear();
        for (const FileFacts& file : record.outcome.files)
            record.request.files.push_back(file.name);
    }
    // A name of its own, made only if nobody else's: two windows drawing
    // at once keep both records.
    std::string time = record.time;
    time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
    for (int attempt = 0;; ++attempt) {
        const auto records = recordsIn(folder);
        char number[24];
        std::snprintf(number, sizeof number, "%04llu", records.empty() ? 1ULL : records.back().first + 1);
        kept.recordPath = folder + "/" + number + "-" + time + "-" + uniqueFileSuffix() + ".txt";
        const int err = writeNewFile(kept.recordPath, keptRecordText(kept.recordPath, record, bytes));
        if (err == 0)
            break;
        if (err != EEXIST || attempt == 100)
            throw EFileFailure(kept.recordPath, ioErrorMessage(ioErrorNumber(err, kept.recordPath, IoAccess::Write)));
    }
    prune(folder, length, bytes);
    return kept;
}

std::vector<std::string> seedsDrawnFor(const std::string& folder, const std::string& fingerprint)
{
    std::vector<std::string> seeds;
    for (const auto& [number, name] : recordsIn(folder)) {
        bool ours = false;
        // The keys that say which commitment and seed come before the list:
        // a record is read only that far.
        forEachKeyOf(folder + "/" + name, [&](const KeyLine& key) {
            if (key.key == "commitment-sha256")
                ours = key.raw == fingerprint;
            else if (ours && key.key == "seed-hashed") {
                std::string seed;
                if (unescapeText(key.raw, seed) && std::find(seeds.begin(), seeds.end(), seed) == seeds.end())
                    seeds.push_back(std::move(seed));
            }
            return key.key != "parse-from";
        });
    }
    return seeds;
}

std::vector<HistoryDraw> listDrawHistory(const std::string& folder)
{
    // A winner line of a megabyte is cut for the list, at a character.
    const auto cut = [](std::string_view line) {
        constexpr std::size_t kLongest = 80;
        if (line.size() <= kLongest)
            return std::string(line);
        std::size_t end = kLongest;
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            --end;
        return std::string(line.substr(0, end)) + "\xE2\x80\xA6";
    };
    std::vector<HistoryDraw> draws;
    const auto records = recordsIn(folder);
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        HistoryDraw& draw = draws.emplace_back();
        draw.path = folder + "/" + record->second;
        std::string time, wanted, rule, winners;
        bool committed = false;
        try {
            TextFileReader reader(draw.path);
            std::string_view line;
            // Its keys, then the list's heading, then the first winners.
            int listed = -1;
            while (reader.nextLine(line)) {
                if (listed >= 0) {
                    if (listed++ == 0)
                        continue;
                    if (line.empty() || listed > 4) {
                        winners += line.empty() ? "" : ", \xE2\x80\xA6";
                        break;
                    }
                    winners += (listed > 2 ? ", " : "") + cut(line);
                    continue;
                }
                KeyLine key;
                if (line == "winners:")
                    listed = 0;
                else if (splitKeyLine(line, key)) {
                    if (key.key == "time")
                        time = key.raw;
                    else if (key.key == "winners-wanted")
                        wanted = key.raw;
                    else if (key.key == "seed-rule")
                        rule = key.raw;
                    else if (key.key == "commitment")
                        committed = true;
                }
            }
            reader.close();
        } catch (const Failure& failure) {
            draw.problem = failure.what();
        }
        draw.summary = std::to_string(record->first) + "  " + cut(time) + "  " + cut(wanted) + " wanted  "
            + (committed ? std::string("commitment") : cut(rule)) + "  " + winners;
    }
    return draws;
}

DrawRecord readKeptDraw(const std::string& recordPath)
{
    DrawRecord record;
    try {
        record = parseDrawRecord(readRecordFile(recordPath));
    } catch (const ERecordError& error) {
        throw EFileFailure(recordPath, error.what());
    }
    const std::string folder = folderOf(recordPath);
    for (std::string& file : record.request.files)
        file = findBesideRecord(file, folder);
    for (std::size_t i = 0; i < record.outcome.files.size() && i < record.request.files.size(); ++i)
        record.outcome.files[i].name = record.request.files[i];
    if (!record.commitment.empty())
        record.commitment = findBesideRecord(record.commitment, folder);
    return record;
}

} // namespace tombolix
