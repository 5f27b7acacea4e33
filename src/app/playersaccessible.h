#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace tombolix {

// The competitor list paints its own text, so screen readers cannot read it
// off a text widget: this answers for it as a read-only multi-line text
// whose lines are the shown lines. An accessibility factory, installed by
// the list itself.
QAccessibleInterface* playersViewAccessible(const QString& className, QObject* object);

} // namespace tombolix
