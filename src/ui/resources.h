#pragma once

#include <initializer_list>

class QIcon;
class QString;

namespace tombolix {

// Registers the pictures compiled into the window library. A static library
// must do this itself; both windows call it before they load a picture, and
// a second call changes nothing.
void initResources();

// A picture of the main window, drawn ahead from its SVG source as PNG at
// each of `sizes` (`make icons`). Reading these takes neither Qt's SVG
// plug-in nor a round of every image plug-in, which would cost start-up
// several milliseconds. `name` is the SVG file's base name.
QIcon drawnIcon(const QString& name, std::initializer_list<int> sizes);

} // namespace tombolix
