#pragma once

#include <string>

namespace tombolix {

// The error box's text for a failure message: a full stop is added to a
// message that has none, then the two lines about OK and Cancel follow.
std::string errorBoxText(const std::string& message);

} // namespace tombolix
