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
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tombolix {

namespace {

constexpr std::string_view kListPrefix = "competitors-";
constexpr std::string_view kCommitmentPrefix = "commitment-";
constexpr std::string_view kFilePrefix = "file-";

bool isCopy(const std::string& name)
{
    for (const std::string_view prefix : {kListPrefix, kCommitmentPrefix, kFilePrefix})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The number of a history record's name ("0042-2026-...txt"), or false.
bool recordNumber(const std::string& name, unsigned long long& number)
{
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 18 || name.size() < 4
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

timespec modified(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return info.st_mtim;
}

bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Removes the oldest records past `length`, then the lists last used before
// the newest record removed: each list is touched as a record is written
// from it, so a list a kept record names is never older than that.
void prune(const std::string& folder, std::size_t length)
{
    std::vector<std::pair<unsigned long long, std::string>> records;
    for (const std::string& name : namesIn(folder))
        if (unsigned long long number = 0; recordNumber(name, number))
            records.emplace_back(number, name);
    if (records.size() <= length)
        return;
    std::sort(records.begin(), records.end());
    timespec newestRemoved{};
    for (std::size_t i = 0; i + length < records.size(); ++i) {
        const std::string path = folder + "/" + records[i].second;
        if (const timespec time = modified(path); before(newestRemoved, time))
            newestRemoved = time;
        (void)std::remove(path.c_str());
    }
    for (const std::string& name : namesIn(folder)) {
        const std::string path = folder + "/" + name;
        if (isCopy(name) && before(modified(path), newestRemoved))
            (void)std::remove(path.c_str());
    }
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
    const std::string temporary = path + ".part";
    try {
        writePlayersFile(temporary, "", "", players);
    } catch (const Failure& failure) {
        (void)std::remove(temporary.c_str());
        throw EFileFailure(path, failure.what());
    }
    std::string bytes;
    if (!readWholeFile(temporary, bytes) || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        (void)std::remove(temporary.c_str());
        throw EFileFailure(path, ioErrorMessage(ioErrorNumber(error, path, IoAccess::Write)));
    }
    return {name, bytes.size(), hexDigest(Sha256::of(bytes))};
}

namespace {

// Keeps `bytes` as `path` in the history, or touches the copy already there,
// as a record is written from it.
void keepCopy(const std::string& path, std::string_view bytes)
{
    std::string there;
    if (readWholeFile(path, there) && there == bytes)
        (void)::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    else
        writeWholeFile(path, bytes);
}

} // namespace

KeptDraw keepDrawInHistory(const std::string& folder, DrawRecord record, const TPlayers& players,
    const Commitment* commitment, std::size_t length)
{
    if (!makeFolders(folder + "/"))
        throw EFileFailure(folder, ioErrorMessage(ioErrorNumber(errno, folder, IoAccess::Write)));
    KeptDraw kept;
    if (record.commitmentSha256.empty()) {
        const std::string name = std::string(kListPrefix) + record.outcome.competitorsSha256 + ".txt";
        kept.listPath = folder + "/" + name;
        std::string bytes;
        FileFacts facts;
        if (readWholeFile(kept.listPath, bytes)) {
            facts = {kept.listPath, bytes.size(), hexDigest(Sha256::of(bytes))};
            (void)::utimensat(AT_FDCWD, kept.listPath.c_str(), nullptr, 0);
        } else {
            facts = writeCompetitorsList(kept.listPath, kept.listPath, players);
        }
        record.request.files = {kept.listPath};
        record.outcome.files = {facts};
    } else if (commitment) {
        // The record is checkable where it is: the commitment, as written,
        // and its files beside it, each under a name its content gives.
        record.commitment = folder + "/" + std::string(kCommitmentPrefix) + record.commitmentSha256 + ".txt";
        keepCopy(record.commitment, writeCommitment(*commitment));
        for (FileFacts& file : record.outcome.files) {
            std::string bytes;
            if (!readWholeFile(file.name, bytes) || bytes.size() != file.size
                || hexDigest(Sha256::of(bytes)) != file.sha256)
                throw EFileFailure(file.name, "The file no longer holds the committed bytes");
            file.name = folder + "/" + std::string(kFilePrefix) + file.sha256 + ".txt";
            keepCopy(file.name, bytes);
        }
        record.request.files.clear();
        for (const FileFacts& file : record.outcome.files)
            record.request.files.push_back(file.name);
    }
    unsigned long long last = 0;
    for (const std::string& name : namesIn(folder))
        if (unsigned long long number = 0; recordNumber(name, number))
            last = std::max(last, number);
    std::string time = record.time;
    time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
    char number[24];
    std::snprintf(number, sizeof number, "%04llu", last + 1);
    kept.recordPath = folder + "/" + number + "-" + time + ".txt";
    writeWholeFile(kept.recordPath, drawRecordTextAt(kept.recordPath, std::move(record)));
    prune(folder, length);
    return kept;
}

std::vector<std::string> seedsDrawnFor(const std::string& folder, const std::string& fingerprint)
{
    std::vector<std::pair<unsigned long long, std::string>> records;
    for (const std::string& name : namesIn(folder))
        if (unsigned long long number = 0; recordNumber(name, number))
            records.emplace_back(number, name);
    std::sort(records.begin(), records.end());
    const std::string wanted = "commitment-sha256: " + fingerprint;
    std::vector<std::string> seeds;
    for (const auto& [number, name] : records) {
        // The keys that say which commitment and seed come before the list:
        // a record is read only that far.
        try {
            TextFileReader reader(folder + "/" + name);
            bool ours = false;
            std::string_view line;
            while (reader.nextLine(line) && line.rfind("parse-from:", 0) != 0) {
                if (line == wanted)
                    ours = true;
                else if (ours && line.rfind("seed-hashed: ", 0) == 0) {
                    std::string seed;
                    if (unescapeText(line.substr(13), seed)
                        && std::find(seeds.begin(), seeds.end(), seed) == seeds.end())
                        seeds.push_back(std::move(seed));
                }
            }
            reader.close();
        } catch (const Failure&) {
            // A record that cannot be read tells nothing.
        }
    }
    return seeds;
}

} // namespace tombolix
