#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1String>
#include <QString>
#include <QWidget>

namespace tombolix {

// Says a few words to a screen reader without moving the focus, for what
// happens out of its sight: "120 competitors" after a load, "3 winners
// drawn" after a draw. It is a notification, one blank pixel in the
// window's corner: each time it is given words, it takes them as its name
// and shows itself anew, which is what screen readers such as Orca speak.
class Announcer : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget* window);

    void announce(const QString& words);
    // The words said last.
    const QString& words() const { return words_; }

signals:
    // Each time words are said, also when screen readers are not there to
    // hear them.
    void announced(const QString& words);

private:
    QString words_;
};

// Qt's own interface of a widget in the role `role`, but for its name,
// which name() gives.
class NamedWidgetAccessible : public QAccessibleWidget {
public:
    NamedWidgetAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? name() : QAccessibleWidget::text(kind);
    }

protected:
    virtual QString name() const = 0;
};

// A factory for QAccessible::installFactory that gives the widgets of
// exactly the class Widget (not of a subclass) the interface Interface, made
// from the widget.
template <typename Widget, typename Interface>
QAccessibleInterface* accessibleOf(const QString& className, QObject* object)
{
    if (className != QLatin1String(Widget::staticMetaObject.className()))
        return nullptr;
    auto* widget = qobject_cast<Widget*>(object);
    return widget != nullptr ? new Interface(widget) : nullptr;
}

// Leaves the labels that show only blanks (the spacers of a stacked layout)
// out of what screen readers read, where they would be announced as white
// space. Applies to the labels inside plain frames; call it before such a
// frame is made.
void hideBlankLabelsFromScreenReaders();

} // namespace tombolix
