#pragma once

class QAccessibleEvent;
class QAccessibleInterface;
class QObject;
class QString;

namespace tombolix {

// A line list paints its own text, so screen readers cannot read it off a
// text widget: this answers for it as a read-only multi-line text whose
// lines are the shown lines, with its caret and selection. An accessibility
// factory, installed by the list itself.
QAccessibleInterface* linesViewAccessible(const QString& className, QObject* object);

// Line lists tell screen readers of every change while one listens. Tests,
// where Qt reports no listener and passes no event on, hear the same events
// through `ear` (null: nobody).
void listenToLineLists(void (*ear)(QAccessibleEvent* event));

} // namespace tombolix
