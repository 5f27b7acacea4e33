#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QObject;
class QWidget;

namespace tombolix {

// The modal boxes and dialogs of the windows. Tests answer them in advance
// through their own implementation; the defaults show the real thing.
class UiServices {
public:
    virtual ~UiServices() = default;

    // Runs a file dialog modally. Returns true when the user confirmed, with
    // the chosen full paths in `chosen` (in the dialog's order).
    virtual bool runFileDialog(QFileDialog& dialog, QStringList& chosen);
    // The program's own message box: the text, one OK button, titled
    // "Tombolix".
    virtual void showMessage(QWidget* parent, const QString& text);
    // The error box for a failure; true when the user chose OK, false for
    // Cancel.
    virtual bool showErrorBox(QWidget* parent, const QString& text);
    // Asks for a line of text, `text` holding the answer given first; false
    // when the user cancelled. A `note` stands under the field: why the
    // answer given before was refused, say.
    virtual bool askText(
        QWidget* parent, const QString& title, const QString& label, QString& text, const QString& note = {});
    // Asks for one of `items`, `chosen` holding the answer given first;
    // false when the user cancelled.
    virtual bool askItem(
        QWidget* parent, const QString& title, const QString& label, const QStringList& items, QString& chosen);
    // Asks a question that Yes or No answers, No the default; true for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& title, const QString& text);
    // Asks for a file to open or to save to, through runFileDialog; false
    // when the user cancelled.
    bool askFileName(QWidget* parent, const QString& title, bool forSaving, QString& chosen);
    // Ends the process at once, without closing any window.
    [[noreturn]] virtual void killProgram();
    // Calls `resume` from the event loop once `ms` milliseconds have passed,
    // unless `context` is gone by then: the pauses of a draw, which the
    // window waits out without blocking.
    virtual void pause(unsigned ms, QObject* context, std::function<void()> resume);
};

UiServices& defaultUiServices();

// Runs an event handler's body so that no failure leaves it: a failure is
// shown in the error box, and the program ends at once when the user
// chooses Cancel there. Returns false when the body failed.
bool runGuarded(UiServices& services, QWidget* parent, const std::function<void()>& body);

// Sets a widget's font to a height in pixels, as the windows' design gives
// font sizes.
void setPixelFont(QWidget* widget, int pixels, bool bold, bool underline = false);

} // namespace tombolix
