#pragma once

#include <QSize>

#include <initializer_list>

class QWidget;

namespace tombolix {

// The windows give every control of a group box its place inside the box's
// client area as the design draws it: a 2 px frame and a 16 px caption band.
// The real style draws a wider frame and a taller caption, so this places
// the controls inside the style's own contents rectangle instead:
// - a label grown to its text pushes the controls to its right on its row
//   along, so its text is never hidden under them;
// - a box whose controls do not fit grows by the least that fits, and the
//   controls of the window to its right and below it move along with it;
// - a memo in `bottomMemos` fills its box's width along the bottom edge; it
//   may lose up to 8 px of height before its box has to grow.
// `window` holds the group boxes as direct children, with their controls at
// their places in the design's client area. Returns how much the window
// must grow to hold everything at the design's margins.
QSize fitGroupBoxesToStyle(QWidget* window, std::initializer_list<QWidget*> bottomMemos);

} // namespace tombolix
