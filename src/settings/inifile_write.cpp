#include "settings/inifile.h"

#include "runtime/fileio.h"
#include "settings/inifile_lines.h"

#include <string>

// Writes, and what a save makes of the lines (see inifile.h).

namespace tombolix {

using namespace ini;

void IniFile::setEntry(std::size_t section, std::size_t entry, std::string_view name, std::string_view value)
{
    // Each write renders the file again: what was written before reads back
    // trimmed, and only this value may stand as it was written.
    verbatim_.reset();
    const std::string_view kept = trimmed(value);
    if (entry == entryCount(section)) {
        appended_[section].push_back(addLine(name, "=", kept));
        entryIndexes_[section].added(
            static_cast<std::uint32_t>(entry), [this, section](std::uint32_t i) { return entryName(section, i); });
        asRead_ = false;
    } else if (entryView(entryLine(section, entry)).value != kept) {
        // Saving what was loaded writes every value again: those that stay
        // the same take no room.
        const std::string stored(name); // it may lie in the text that grows
        entryLine(section, entry) = addLine(stored, "=", kept);
        asRead_ = false;
    }
    if (kept.size() != value.size()) {
        const std::string_view stored = entryView(entryLine(section, entry)).name;
        verbatim_ = Verbatim{section, entry, {}, std::string(stored), std::string(value)};
        asRead_ = false;
    }
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    verbatim_.reset();
    rawText_.reset();
    std::size_t s = findSection(section);
    const bool newSection = s == kNotFound;
    const std::size_t e = newSection ? kNotFound : findEntry(s, key);
    // The name as the file has it where the key is there already.
    const std::string name(e == kNotFound ? key : entryView(entryLine(s, e)).name);
    if (!keepsItsName(name) || holdsLineBreak(value)
        || (newSection && (!findable(section) || holdsLineBreak(section)))) {
        // A line break or an odd name: the written line may read back as
        // other lines, entries or sections. Do exactly what a fresh opening
        // of the rewritten file would do.
        verbatim_ = Verbatim{newSection ? sections_.size() : s,
            newSection           ? 0
                : e == kNotFound ? entryCount(s)
                                 : e,
            std::string(section), name, std::string(value)};
        std::string bytes = text();
        parse(bytes, false);
        rawText_ = std::move(bytes);
        return;
    }
    if (newSection) {
        s = sections_.size();
        // A list of many sections grows by an eighth: doubling it would
        // hold twice the room it needs.
        if (sections_.size() == sections_.capacity())
            sections_.reserve(sections_.size() + sections_.size() / 8 + 4);
        sections_.push_back({addLine("[", section, "]"), entries_.size()});
        sectionIndex_.added(static_cast<std::uint32_t>(s), [this](std::uint32_t i) { return sectionName(i); });
        asRead_ = false;
    }
    setEntry(s, e == kNotFound ? entryCount(s) : e, name, value);
}

void IniFile::writeNumberedKeys(
    std::string_view section, std::string_view prefix, const std::vector<std::string>& values)
{
    if (values.empty())
        return;
    // The first write makes the section where needed, as any write would.
    writeString(section, std::string(prefix) + '0', values.front());
    bool simple = !rawText_ && keepsItsName(std::string(prefix) + '1');
    for (std::size_t i = 1; simple && i < values.size(); ++i)
        simple = !holdsLineBreak(values[i]);
    if (!simple) {
        for (std::size_t i = 1; i < values.size(); ++i)
            writeString(section, std::string(prefix) + std::to_string(i), values[i]);
        return;
    }
    // Every name is new or already there, and no value can break a line:
    // each write only sets one entry, or appends one, in the order given,
    // and the keys are found in one pass over the section.
    const std::size_t s = findSection(section);
    const std::vector<std::uint32_t> found = numberedEntries(s, prefix, values.size());
    // Room for the lines these writes add: a key that is new, or whose value
    // changes. The first value is written already, and a value that stays
    // the same takes no room.
    std::size_t bytes = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const bool known = found[i] != NameIndex::kNone;
        if (!known || entryView(entryLine(s, found[i])).value != trimmed(values[i]))
            bytes += prefix.size() + 12 + values[i].size();
    }
    added_.reserve(added_.size() + bytes);
    appended_[s].reserve(appended_[s].size() + values.size());
    // The prefix and the number after it, counted up in place.
    std::string name(prefix);
    name += '0';
    for (std::size_t i = 1; i < values.size(); ++i) {
        // One up: 9 gives 10, 199 gives 200.
        std::size_t digit = name.size();
        while (digit > prefix.size() && name[digit - 1] == '9')
            name[--digit] = '0';
        if (digit == prefix.size())
            name.insert(prefix.size(), 1, '1');
        else
            ++name[digit - 1];
        const bool known = found[i] != NameIndex::kNone;
        setEntry(s, known ? found[i] : entryCount(s), known ? entryView(entryLine(s, found[i])).name : name, values[i]);
    }
}

template <typename Emit>
void IniFile::renderTo(const Emit& emit) const
{
    const Verbatim* const verbatim = verbatim_ ? &*verbatim_ : nullptr;
    const std::size_t sections = sections_.size() + (verbatim && verbatim->section == sections_.size());
    for (std::size_t i = 0; i < sections; ++i) {
        const bool isNew = i == sections_.size();
        if (isNew) {
            emit("[");
            emit(verbatim->header);
            emit("]");
        } else {
            emit(lineAt(sections_[i].line));
        }
        emit("\r\n");
        const std::size_t count = isNew ? 0 : entryCount(i);
        const bool verbatimHere = verbatim && verbatim->section == i;
        for (std::size_t j = 0; j < count + (verbatimHere && verbatim->entry == count); ++j) {
            const EntryView entry = j < count ? entryView(entryLine(i, j)) : EntryView{};
            if (verbatimHere && verbatim->entry == j) {
                emit(verbatim->name);
                emit("=");
                emit(verbatim->value);
            } else if (entry.comment) {
                emit(entry.value);
            } else if (entry.name.data() != nullptr
                && entry.name.data() + entry.name.size() + 1 == entry.value.data()) {
                // Written "name=value" already: one piece.
                emit(std::string_view(entry.name.data(), entry.name.size() + 1 + entry.value.size()));
            } else {
                emit(entry.name);
                emit("=");
                emit(entry.value);
            }
            emit("\r\n");
        }
        if (i + 1 < sections && (isNew || !isCommentBlock(i)))
            emit("\r\n");
    }
}

bool IniFile::savesAsRead() const
{
    return asRead_;
}

std::string IniFile::text() const
{
    if (rawText_)
        return *rawText_;
    std::string bytes;
    renderTo([&bytes](std::string_view piece) { bytes += piece; });
    return bytes;
}

void IniFile::save() const
{
    if (savesAsRead())
        return;
    FileReplacement file(path_, FileReplacement::Reporting::SettingsFile);
    // Written in blocks as it is rendered: a file of tiny lines that grow (a
    // line without "=" gains one, LF becomes CR LF) takes no copy of itself.
    constexpr std::size_t kBlock = std::size_t{256} << 10;
    std::string block;
    const auto write = [&](std::string_view piece) {
        if (block.size() + piece.size() > kBlock) {
            file.write(block);
            block.clear();
        }
        if (piece.size() > kBlock)
            file.write(piece);
        else
            block += piece;
    };
    if (rawText_)
        write(*rawText_);
    else
        renderTo(write);
    file.write(block);
    file.commit();
}

} // namespace tombolix
