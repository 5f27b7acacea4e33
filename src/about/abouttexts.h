#pragma once

#include <string>
#include <string_view>

namespace tombolix {

// The About window's about text: six lines joined by CR LF, no line break
// after the last one.
std::string aboutText();

// The About window's usage text: sixty-six lines joined by CR LF, no line
// break after the last one. The last line names `makerAddress` in
// parentheses, followed by a full stop.
std::string usageText(std::string_view makerAddress);

} // namespace tombolix
