#pragma once

#include <string>
#include <string_view>

namespace tombolix {

// Names, markers and paths are bytes, and the windows show UTF-16 text. This
// pair converts between the two without losing a byte: valid UTF-8 is
// decoded as such, and every byte that is not part of valid UTF-8 becomes a
// lone surrogate U+DC80..U+DCFF that encodes back to that same byte (the
// "surrogateescape" scheme). So encodeBytes(decodeBytes(b)) == b for any b.
//
// A lone surrogate that no byte could have produced (only typed text can
// hold one) is encoded as U+FFFD.
std::u16string decodeBytes(std::string_view bytes);
std::string encodeBytes(std::u16string_view text);

} // namespace tombolix
