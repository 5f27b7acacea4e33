#pragma once

#include <QColor>
#include <QPalette>

#include <initializer_list>

class QWidget;

namespace tombolix {

// The windows' own colours, readable on any desktop. On a light desktop a
// control shows exactly the colour it is given. On a dark one each text
// colour becomes the nearest colour of its hue that keeps 4.5:1 against the
// background it stands on, and follows that background when it changes (a
// new palette, the winners' flash). Controls take their text colours from
// the palette, so custom views that paint with Text and Base follow too.

// Gives the text of `widget` and of its children the colour `colour`: the
// roles WindowText (against Window) and Text (against Base).
void setTextColour(QWidget* widget, const QColor& colour);

// Forces `background` on `widget` in `roles`. Text on it that has no colour
// of its own keeps the desktop's text colour while that stays readable on
// it, and else takes black or white, whichever goes with the background.
void setForcedBackground(QWidget* widget, const QColor& background, std::initializer_list<QPalette::ColorRole> roles);

// The contrast ratio of two colours (1 to 21).
double contrastRatio(const QColor& first, const QColor& second);

} // namespace tombolix
