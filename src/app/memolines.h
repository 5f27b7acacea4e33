#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace tombolix {

// The lines of a multi-line box such as the exclusion list, as bytes. Every
// character of a line is kept: no-break spaces, U+2028, blanks, bytes that
// are not UTF-8. An empty box has no lines, and the empty remainder after a
// line break at the very end is not a line.
// The list never changes: a change of the box gives a new one, so it may be
// kept, and read on another thread, while the box goes on changing.
std::shared_ptr<const std::vector<std::string>> memoLines(const QPlainTextEdit& memo);

// Replaces the box's text by `lines`, so that memoLines() gives them back
// exactly. A character the box would take as a line break of its own
// (U+2029 and the like) is shown as U+FFFD, and a line longer than the
// competitor list shows whole is shown cut, with an ellipsis, as the list
// shows it; such a line keeps its bytes for as long as the user leaves it as
// shown.
//
// A long list is not laid out in one go: the box gets the first lines at
// once and the rest a slice at a time while the program is idle, or all of
// them as soon as the user reaches for the box (focus, a click, the wheel,
// the scroll bar, a drop) or anything changes it. Until the box is edited,
// memoLines() gives back the lines kept here without reading the box.
void setMemoLines(QPlainTextEdit& memo, std::vector<std::string> lines);

// Puts whatever setMemoLines() has not yet put in the box there now.
void finishMemoLines(QPlainTextEdit& memo);

// Shift+Enter starts a new line as Enter does, instead of a soft break
// inside the line, so what looks like two lines is two lines.
void makeLineBreaksPlain(QPlainTextEdit& memo);

} // namespace tombolix
