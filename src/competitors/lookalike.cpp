#include "competitors/lookalike.h"

#include "competitors/players.h"
#include "runtime/hashindex.h"
#include "runtime/ioerror.h"
#include "runtime/showntext.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace tombolix {

namespace {

// One character read from UTF-8, or one byte that is not part of one.
constexpr char32_t kNotUtf8 = 0xFFFFFFFFu;
struct Decoded {
    char32_t code; // kNotUtf8 for a byte that is not part of a character
    std::size_t length; // in bytes
};

// The character that begins at `at`, by the program's one decoder: no
// overlong form, no surrogate, nothing past U+10FFFF. Whether a character
// begins at a byte depends only on the bytes from there on, and a
// character's lead byte is never inside another one: the characters of a
// text are found from any place in it, forwards or backwards.
Decoded decodeAt(std::string_view text, std::size_t at) noexcept
{
    char32_t code = 0;
    const std::size_t length = decodeUtf8(text, at, code);
    return length == 0 ? Decoded{kNotUtf8, 1} : Decoded{code, length};
}

// The character that ends at `end` of valid UTF-8.
Decoded decodeBefore(std::string_view text, std::size_t end) noexcept
{
    std::size_t at = end - 1;
    while (at > 0 && end - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u)
        --at;
    return decodeAt(text, at);
}

bool isAscii(std::string_view text) noexcept
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isUtf8(std::string_view text) noexcept
{
    for (std::size_t at = 0; at < text.size();) {
        const Decoded character = decodeAt(text, at);
        if (character.code == kNotUtf8)
            return false;
        at += character.length;
    }
    return true;
}

// ICU's skeletons, and what this file knows of them, worked out once.
//
// A skeleton is the NFD of the characters' prototypes, one by one, of the
// text's NFD. A character "cuts" when no normalisation joins it to what
// comes before it and its own skeleton begins with such a character too:
// the skeleton of a text cut just before it is the skeletons of both parts,
// end to end. Nearly every character cuts; combining marks do not, nor do a
// few letters and signs that ICU maps to marks (U+0901, U+0E33). So a name in
// ASCII, where every character cuts, takes the skeletons of its characters,
// worked out once, in place of a call to ICU, and a long name goes to ICU
// in pieces.
//
// ICU puts marks in order one by one, in a time that grows with the square
// of their number: a name with more than kLongestRun characters in a row
// that do not cut is refused, so that no name costs much more than its
// length. Unicode's stream-safe text holds at most 30 marks in a row.
class Confusables {
public:
    static constexpr std::size_t kPiece = std::size_t(1) << 20;
    static constexpr std::size_t kLongestRun = 64;

    static const Confusables& instance()
    {
        static const Confusables confusables;
        return confusables;
    }

    Confusables(const Confusables&) = delete;
    Confusables& operator=(const Confusables&) = delete;
    ~Confusables() { uspoof_close(checker_); }

    // Appends the skeleton of `name` without the blanks at its edges, given
    // to ICU in pieces of about `pieceBytes`; false for a name that is not
    // UTF-8 or that has too many characters in a row that do not cut.
    bool appendSkeleton(std::string_view name, std::string& out, std::size_t pieceBytes = kPiece) const
    {
        const bool ascii = isAscii(name);
        if (!ascii && !isUtf8(name))
            return false;
        name = trimmed(name, ascii);
        if (ascii && asciiCuts_) {
            for (const char c : name)
                out += ascii_[static_cast<unsigned char>(c)];
            return true;
        }
        std::size_t start = 0;
        std::size_t run = 0;
        for (std::size_t at = 0; at < name.size();) {
            const Decoded character = decodeAt(name, at);
            if (!cuts(character.code)) {
                if (++run > kLongestRun)
                    return false;
            } else {
                run = 0;
                if (at - start >= pieceBytes) {
                    if (!appendIcuSkeleton(name.substr(start, at - start), out))
                        return false;
                    start = at;
                }
            }
            at += character.length;
        }
        return start == name.size() || appendIcuSkeleton(name.substr(start), out);
    }

private:
    Confusables()
        : cuts_((0x110000 + 63) / 64)
    {
        UErrorCode status = U_ZERO_ERROR;
        checker_ = uspoof_open(&status);
        nfd_ = icu::Normalizer2::getNFDInstance(status);
        // Characters that are not assigned, and those for private use, have
        // no mapping: each is its own skeleton.
        std::string character;
        std::string skeleton;
        for (std::uint32_t code = 0; code < 0x110000 && U_SUCCESS(status); ++code) {
            const auto c = static_cast<UChar32>(code);
            if (!nfd_->hasBoundaryBefore(c) || (code >= 0xD800 && code <= 0xDFFF))
                continue;
            const auto type = u_charType(c);
            bool cuts = type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR;
            if (!cuts) {
                character.clear();
                skeleton.clear();
                appendUtf8(character, code);
                if (!appendIcuSkeleton(character, skeleton))
                    status = U_INTERNAL_PROGRAM_ERROR;
                cuts = !skeleton.empty() && nfd_->hasBoundaryBefore(static_cast<UChar32>(decodeAt(skeleton, 0).code));
            }
            if (cuts)
                cuts_[code / 64] |= std::uint64_t(1) << (code % 64);
        }
        asciiCuts_ = true;
        for (std::uint32_t c = 0; c < 128 && U_SUCCESS(status); ++c) {
            asciiBlank_[c] = u_isUWhiteSpace(static_cast<UChar32>(c));
            const char text = static_cast<char>(c);
            if (!appendIcuSkeleton(std::string_view(&text, 1), ascii_[c]))
                status = U_INTERNAL_PROGRAM_ERROR;
            asciiCuts_ = asciiCuts_ && this->cuts(c);
        }
        if (U_FAILURE(status)) {
            uspoof_close(checker_);
            throw Failure("The Unicode data to compare names are missing");
        }
    }

    bool cuts(char32_t code) const noexcept { return (cuts_[code / 64] >> (code % 64)) & 1; }

    std::string_view trimmed(std::string_view name, bool ascii) const
    {
        if (ascii) {
            while (!name.empty() && asciiBlank_[static_cast<unsigned char>(name.front())])
                name.remove_prefix(1);
            while (!name.empty() && asciiBlank_[static_cast<unsigned char>(name.back())])
                name.remove_suffix(1);
            return name;
        }
        while (!name.empty()) {
            const Decoded first = decodeAt(name, 0);
            if (!u_isUWhiteSpace(static_cast<UChar32>(first.code)))
                break;
            name.remove_prefix(first.length);
        }
        while (!name.empty()) {
            const Decoded last = decodeBefore(name, name.size());
            if (!u_isUWhiteSpace(static_cast<UChar32>(last.code)))
                break;
            name.remove_suffix(last.length);
        }
        return name;
    }

    // Appends ICU's skeleton of `text`, valid UTF-8 far shorter than ICU's
    // 32-bit lengths, however much its skeleton grows.
    bool appendIcuSkeleton(std::string_view text, std::string& out) const
    {
        const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
            icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
        icu::UnicodeString skeleton;
        UErrorCode status = U_ZERO_ERROR;
        uspoof_getSkeletonUnicodeString(checker_, 0, source, skeleton, &status);
        if (U_FAILURE(status) || skeleton.isBogus())
            return false;
        const char16_t* const units = skeleton.getBuffer();
        const std::int32_t length = skeleton.length();
        for (std::int32_t i = 0; i < length;) {
            UChar32 code = 0;
            U16_NEXT(units, i, length, code);
            appendUtf8(out, static_cast<char32_t>(code));
        }
        return true;
    }

    USpoofChecker* checker_ = nullptr;
    const icu::Normalizer2* nfd_ = nullptr; // ICU's own, never freed
    std::vector<std::uint64_t> cuts_; // one bit per code point
    std::array<std::string, 128> ascii_; // the skeleton of each ASCII character
    std::array<bool, 128> asciiBlank_{};
    bool asciiCuts_ = false; // every ASCII character cuts
};

// The distinct skeletons met, back to back in one string, numbered in the
// order they came, with the program's hash index over them: a register of
// a million names costs no string of its own per name.
class SkeletonSet {
public:
    // The number of `skeleton`, which is added when new.
    std::uint32_t insert(std::string_view skeleton)
    {
        const std::uint32_t hash = HashIndex::shortHash(std::hash<std::string_view>{}(skeleton));
        const auto next = static_cast<std::uint32_t>(ends_.size());
        const std::uint32_t found = index_.insert(
            next, hash, [&](std::uint32_t number) { return (*this)[number] == skeleton; });
        if (found == next) {
            bytes_ += skeleton;
            ends_.push_back(bytes_.size());
        }
        return found;
    }

private:
    std::string_view operator[](std::uint32_t number) const
    {
        const std::size_t begin = number == 0 ? 0 : ends_[number - 1];
        return std::string_view(bytes_).substr(begin, ends_[number] - begin);
    }

    std::string bytes_;
    std::vector<std::size_t> ends_; // where skeleton i ends in bytes_
    HashIndex index_;
};

// True when a character, or a byte that is not part of one, begins at `at`
// of `text` (its end included).
bool beginsCharacter(std::string_view text, std::size_t at) noexcept
{
    if (at >= text.size())
        return true;
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const Decoded before = decodeAt(text, at - back);
        if (before.code != kNotUtf8 && before.length > back)
            return false;
    }
    return true;
}

// The characters of `text` from `begin` to `end`, both where characters
// begin, as "U+0065 U+0301", a byte that is not part of one as "0xNN".
std::string described(std::string_view text, std::size_t begin, std::size_t end)
{
    std::string out;
    char buffer[16];
    for (std::size_t at = begin; at < end;) {
        const Decoded character = decodeAt(text, at);
        if (character.code == kNotUtf8)
            std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[at])));
        else
            std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(character.code));
        if (!out.empty())
            out += ' ';
        out += buffer;
        at += character.length;
    }
    return out;
}

} // namespace

std::optional<std::string> lookAlikeSkeleton(std::string_view name)
{
    return lookAlikeSkeleton(name, Confusables::kPiece);
}

std::optional<std::string> lookAlikeSkeleton(std::string_view name, std::size_t pieceBytes)
{
    std::string skeleton;
    if (!Confusables::instance().appendSkeleton(name, skeleton, std::max<std::size_t>(pieceBytes, 1)))
        return std::nullopt;
    return skeleton;
}

std::vector<LookAlikeGroup> lookAlikeGroups(const TPlayers& players)
{
    const Confusables& confusables = Confusables::instance();
    constexpr std::uint32_t kNone = HashIndex::kNone;
    // The register numbers its entries in 32 bits, below kNone.
    SkeletonSet skeletons;
    std::vector<std::uint32_t> skeletonOf(players.size(), kNone);
    std::vector<std::uint32_t> namesOf; // the number of names of each skeleton
    std::string skeleton;
    for (std::size_t i = 0; i < players.size(); ++i) {
        skeleton.clear();
        if (!confusables.appendSkeleton(players[i], skeleton))
            continue;
        const std::uint32_t number = skeletons.insert(skeleton);
        if (number == namesOf.size())
            namesOf.push_back(0);
        ++namesOf[number];
        skeletonOf[i] = number;
    }

    std::vector<LookAlikeGroup> groups;
    std::vector<std::uint32_t> groupOf(namesOf.size(), kNone);
    for (std::size_t i = 0; i < players.size(); ++i) {
        const std::uint32_t number = skeletonOf[i];
        if (number == kNone || namesOf[number] < 2)
            continue;
        if (groupOf[number] == kNone) {
            groupOf[number] = static_cast<std::uint32_t>(groups.size());
            groups.emplace_back().members.reserve(namesOf[number]);
        }
        groups[groupOf[number]].members.push_back(i);
    }
    return groups;
}

NameDifference nameDifference(std::string_view name, std::string_view other)
{
    // Equal characters are equal bytes, and whether a character begins at a
    // place depends only on the bytes around it: the longest beginning in
    // characters is the longest in bytes, cut back to where characters
    // begin in both names, and so is the longest end of the rest.
    const std::size_t shorter = std::min(name.size(), other.size());
    std::size_t head = 0;
    while (head < shorter && name[head] == other[head])
        ++head;
    while (!beginsCharacter(name, head) || !beginsCharacter(other, head))
        --head;
    std::size_t tail = 0;
    while (tail < shorter - head && name[name.size() - 1 - tail] == other[other.size() - 1 - tail])
        ++tail;
    while (!beginsCharacter(name, name.size() - tail) || !beginsCharacter(other, other.size() - tail))
        --tail;
    return {described(name, head, name.size() - tail), described(other, head, other.size() - tail)};
}

} // namespace tombolix
