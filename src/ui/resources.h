#pragma once

namespace tombolix {

// Registers the pictures compiled into the window library. A static library
// must do this itself; both windows call it before they load a picture, and
// a second call changes nothing.
void initResources();

} // namespace tombolix
