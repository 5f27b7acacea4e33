#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tombolix {

// How text from files is shown wherever it is shown: the lists, the draw
// record, messages and a terminal. One decoder and one rule, so that no two
// places disagree about what a name looks like.

// The one UTF-8 decoder. The length of the valid UTF-8 sequence that starts
// at bytes[at], with its code point in `code`; 0 when the byte there does
// not start one (overlong forms, encoded surrogates, values past U+10FFFF,
// cut sequences).
std::size_t decodeUtf8(std::string_view bytes, std::size_t at, char32_t& code) noexcept;
void appendUtf8(std::string& out, char32_t code);

// True for a character that is shown as a visible code instead of itself,
// because it draws nothing, moves or reorders the text around it, or breaks
// the line: controls, line and paragraph breaks, bidi controls, zero-width
// and other format characters, variation selectors, tag characters,
// fillers that draw nothing and noncharacters. `atEdge` is true when the
// character stands first or last in its text; a blank other than the ASCII
// space is then shown as a code too ("Bob" and "Bob" + U+00A0 look alike).
bool shownAsCode(char32_t c, bool atEdge = false) noexcept;

// The code shown for such a character: "U+" and four or more upper-case
// hexadecimal digits, "U+202E".
std::string characterCode(char32_t c);

// Text as a record, a message or a terminal shows it: valid UTF-8 stays as
// it is, a backslash becomes "\\", and "\xhh" (lower-case digits) stands for each byte of a
// character that shownAsCode picks, of a byte that is not valid UTF-8, and
// of an ASCII blank or tab at either end. The result is printable and
// holds no control character.
std::string escapedText(std::string_view bytes);
// The bytes back from escapedText's form. False for a broken escape (a
// lone backslash, "\x" without two hexadecimal digits).
bool unescapeText(std::string_view text, std::string& bytes);

// The byte as two lower-case hexadecimal digits, appended to `out`.
void appendHexByte(std::string& out, unsigned char byte);
// The value of a hexadecimal digit, either case; -1 for any other character.
int hexDigitValue(char c) noexcept;

} // namespace tombolix
