#include "ui/services.h"

#include "runtime/errorbox.h"
#include "ui/qtbytes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <unistd.h>

namespace tombolix {

bool UiServices::runFileDialog(QFileDialog& dialog, QStringList& chosen)
{
    const int result = dialog.exec();
    // Enter in the name field can end the dialog while its completion list
    // is still open. The dialog is kept for the next time, and so would the
    // list be: a popup that takes the next click anywhere in the program.
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        if (QWidget* popup = completer->popup(); popup->isVisible())
            popup->hide();
    }
    if (result != QDialog::Accepted)
        return false;
    chosen = dialog.selectedFiles();
    return !chosen.isEmpty();
}

void UiServices::showMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tombolix"), text, QMessageBox::Ok, parent);
    // Texts quote names and files that anybody may have written: they are
    // shown as typed, never as markup with live links.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool UiServices::showErrorBox(QWidget* parent, const QString& text)
{
    // The text carries CR LF line breaks; a label wants plain LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(
        QMessageBox::Critical, QStringLiteral("Tombolix"), shown, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() != QMessageBox::Cancel;
}

bool UiServices::askText(
    QWidget* parent, const QString& title, const QString& label, QString& text, const QString& note)
{
    if (note.isEmpty()) {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(title);
        dialog.setLabelText(label);
        dialog.setTextValue(text);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.textValue();
        return true;
    }
    // The input dialog has no room under its field: the same dialog, with
    // the note there.
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* caption = new QLabel(label, &dialog);
    caption->setTextFormat(Qt::PlainText);
    auto* field = new QLineEdit(text, &dialog);
    caption->setBuddy(field);
    auto* under = new QLabel(note, &dialog);
    under->setTextFormat(Qt::PlainText);
    under->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    for (QWidget* widget : {static_cast<QWidget*>(caption), static_cast<QWidget*>(field), static_cast<QWidget*>(under),
             static_cast<QWidget*>(buttons)})
        layout->addWidget(widget);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = field->text();
    return true;
}

bool UiServices::askYesNo(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool UiServices::askItem(
    QWidget* parent, const QString& title, const QString& label, const QStringList& items, QString& chosen)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    if (items.contains(chosen))
        dialog.setTextValue(chosen);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    chosen = dialog.textValue();
    return true;
}

bool UiServices::askFileName(QWidget* parent, const QString& title, bool forSaving, QString& chosen)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    QStringList files;
    if (!runFileDialog(dialog, files) || files.isEmpty())
        return false;
    chosen = files.front();
    return true;
}

void UiServices::killProgram()
{
    // The user chose to kill the program: no close event, no settings save.
    std::fflush(nullptr);
    ::_exit(0);
}

void UiServices::pause(unsigned ms, QObject* context, std::function<void()> resume)
{
    // Precise: twenty pauses of 20 ms take 400 ms, not up to 5% more.
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, context, std::move(resume));
}

bool runGuarded(UiServices& services, QWidget* parent, const std::function<void()>& body)
{
    std::string message;
    try {
        body();
        return true;
    } catch (const std::bad_alloc&) {
        // What the failed step held is freed by now, so the box can be shown.
        message = "Out of memory";
    } catch (const std::exception& failure) {
        message = failure.what();
    } catch (...) {
        message = "Unknown failure";
    }
    if (!services.showErrorBox(parent, qStringFromBytes(errorBoxText(message))))
        services.killProgram();
    return false;
}

void setPixelFont(QWidget* widget, int pixels, bool bold, bool underline)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    widget->setFont(font);
}

UiServices& defaultUiServices()
{
    static UiServices services;
    return services;
}

} // namespace tombolix
