#pragma once

#include "runtime/ioerror.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tombolix {

// A stored value that does not read as what it should be.
class EConvertError : public Failure {
public:
    using Failure::Failure;
};

// A signed 32-bit integer: leading blanks and tabs, an optional sign, then
// decimal digits, or after "$", "x", "X", "0x", "0X" hexadecimal, after "%"
// binary, after "&" octal, up to the end. Decimal must fit the range;
// the other bases may fill all 32 bits and read as two's complement.
// Anything else, and text of 256 bytes or more, raises
// "\"<text>\" is an invalid integer".
std::int32_t parseSettingInt(std::string_view text);

// True for a non-zero decimal number (point and exponent allowed) or for
// "TRUE", false for zero or "FALSE", letters in any case. Anything else
// raises "\"<text>\" is not a valid boolean.".
bool parseSettingBool(std::string_view text);

// A stored marker without its first and last byte (the "#" wrapping that
// keeps its blanks and quotes through the file); "" for two bytes or fewer.
std::string StripMarkers(std::string_view value);

// The text before the first line break (CR, LF, U+2028 or U+2029 in UTF-8):
// a marker is one line, however it was typed, pasted or hand-edited.
std::string_view firstLineOf(std::string_view text) noexcept;

// A marker as it is stored.
std::string wrapMarker(std::string_view marker);

} // namespace tombolix
