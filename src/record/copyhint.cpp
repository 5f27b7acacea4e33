// What a copy through a web page or an editor does to a record, named where
// it made a line refused (parseWithCopyHint).
#include "record/recordtext.h"

#include "runtime/showntext.h"

namespace tombolix {

namespace {

// The character a copy puts for one the writer wrote, and that one.
struct CopyCharacter {
    // The UTF-8 form of `code`. The two must agree, as this one is matched and the other is shown
    // in the message.
    std::string_view bytes;
    char32_t code;
    char written;
};
constexpr CopyCharacter kCopyCharacters[] = {
    {"\xC2\xA0", 0x00A0, ' '},
    {"\xE2\x80\x87", 0x2007, ' '},
    {"\xE2\x80\xAF", 0x202F, ' '},
    {"\t", 0x0009, ' '},
    {"\xE2\x80\x98", 0x2018, '\''},
    {"\xE2\x80\x99", 0x2019, '\''},
    {"\xE2\x80\x9C", 0x201C, '"'},
    {"\xE2\x80\x9D", 0x201D, '"'},
};

const CopyCharacter* copyCharacterAt(std::string_view text, std::size_t at)
{
    // No entry's bytes begin another's, so the order of the table does not change the match.
    for (const CopyCharacter& copy : kCopyCharacters)
        if (text.substr(at, copy.bytes.size()) == copy.bytes)
            return &copy;
    return nullptr;
}

// Where line `number` (1-based, after a byte-order mark) lies in `text`.
bool lineBounds(std::string_view text, std::size_t number, std::size_t& begin, std::size_t& end)
{
    std::size_t at = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    for (std::size_t n = 1; at <= text.size(); ++n) {
        std::size_t stop = at;
        while (stop < text.size() && text[stop] != '\n' && text[stop] != '\r')
            ++stop;
        if (n == number) {
            begin = at;
            end = stop;
            return true;
        }
        if (stop >= text.size())
            return false;
        at = stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
    }
    return false;
}

} // namespace

// `parse` may run twice, so it must replace its results, not add to them. A second run that
// succeeds still ends in a throw: the mended text only tests the hint.
void parseWithCopyHint(std::string_view text, const std::function<void(std::string_view)>& parse)
{
    try {
        parse(text);
        return;
    } catch (const ERecordError& refused) {
        std::size_t begin = 0;
        std::size_t end = 0;
        if (refused.line() == 0 || !lineBounds(text, refused.line(), begin, end))
            throw;
        const CopyCharacter* first = nullptr;
        std::size_t column = 0;
        // All before the line is kept as it is, so the second run numbers its lines as the first
        // did.
        std::string mended(text.substr(0, begin));
        std::size_t characters = 0;
        for (std::size_t i = begin; i < end;) {
            ++characters;
            if (const CopyCharacter* copy = copyCharacterAt(text, i)) {
                if (!first) {
                    first = copy;
                    column = characters;
                }
                mended += copy->written;
                i += copy->bytes.size();
                continue;
            }
            char32_t code = 0;
            const std::size_t length = decodeUtf8(text, i, code);
            // A byte that does not decode is copied alone and counts as one character, so the loop
            // moves on.
            const std::size_t step = length == 0 ? 1 : length;
            mended.append(text.substr(i, step));
            i += step;
        }
        if (!first)
            throw;
        mended.append(text.substr(end));
        try {
            parse(mended);
        } catch (const ERecordError& again) {
            // Refused again at this line or before it, the mending did not help, and the first
            // error stands without a hint. A refusal further down keeps the hint.
            if (again.line() != 0 && again.line() <= refused.line())
                throw refused;
        }
        const std::string written = first->written == ' ' ? "\" \"" : first->written == '"' ? "'\"'" : "\"'\"";
        throw ERecordError(std::string(refused.what()) + ": it holds " + characterCode(first->code) + " at column "
                + std::to_string(column) + " where Tombolix writes " + written
                + ", as a copy through a web page or an editor does; take the record file itself",
            refused.line());
    }
}

} // namespace tombolix
