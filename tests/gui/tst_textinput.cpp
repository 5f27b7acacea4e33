// What a new user met in the main window and the About window: a file
// dialog that left its completion list open, Enter on a focused button,
// files dropped on text boxes, markers that took line breaks or were cut to
// 32,767 characters, and an exclusion line long enough to freeze the start.
#include "about/unitabout.h"
#include "app/unitmain.h"
#include "competitors/shownlist.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace testing_support;
using tombolix::TFormMain;

// Each test row runs in a scratch folder of its own: Qt Test calls init() before it and cleanup()
// after it. The windows treat that folder as their program folder, so a test can write
// Settings.ini there before it opens a window and read the file's bytes back after the close.
class TestTextInput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileDialogLeavesNoPopupBehind();
    void enterPressesAFocusedButton_data();
    void enterPressesAFocusedButton();
    void filesDroppedOnTextBoxesGoInAsPaths_data();
    void filesDroppedOnTextBoxesGoInAsPaths();
    void markersKeepTextBeforeTheFirstLineBreak_data();
    void markersKeepTextBeforeTheFirstLineBreak();
    void markersHaveNoLengthLimit();
    void longExclusionLineIsShownCutAndSavedWhole();

private:
    QString path(const QString& name) const { return dir_->path() + u'/' + name; }

    // Set only between init() and cleanup(). path() dereferences it, so it must not be called
    // outside a test.
    std::unique_ptr<ScratchFolder> dir_;
};

namespace {

// The real file dialogs, the other boxes answered by the fake.
class RealDialogs : public FakeUi {
public:
    bool runFileDialog(QFileDialog& dialog, QStringList& chosen) override
    {
        // The qualified name skips the virtual call and with it the fake's answer. An unqualified
        // call would come straight back here without end.
        return UiServices::runFileDialog(dialog, chosen);
    }
};

} // namespace

void TestTextInput::init()
{
    dir_ = std::make_unique<ScratchFolder>();
}

void TestTextInput::cleanup()
{
    // The windows are locals of the test functions and are gone by now, even when a failed check
    // returned early, so none of them still uses the folder.
    dir_.reset();
    verifyNoWindowLeftOpen();
}

void TestTextInput::fileDialogLeavesNoPopupBehind()
{
    putFile(path(QStringLiteral("competitors.txt")), "Ann\nBob\n");
    WindowServices services(dir_->path());
    RealDialogs dialogs;
    TFormMain form(services.platform, dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A native dialog has no child widgets to search. Only Qt's own dialog holds the
    // "fileNameEdit" box and the file system model looked up below.
    form.OpenDialogAddPlayers()->setOption(QFileDialog::DontUseNativeDialog);
    form.OpenDialogAddPlayers()->setDirectory(dir_->path());

    // The user types the file's name until the completion list shows it,
    // then presses Enter.
    bool popupSeen = false;
    // The click further down does not return while the dialog is open, so the typing must be
    // queued before it and runs inside the dialog's event loop. The captures by reference hold
    // because the click outlasts this function. A failed check in here leaves only the lambda, not
    // the test.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = form.OpenDialogAddPlayers();
        // However this ends, failed checks included, the dialog ends with it,
        // so that the click below returns.
        const auto endDialog = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setFocus();
        // The completion list comes from the dialog's file system model,
        // which lists the folder on a thread of its own, and it only shows
        // when the user types: type once the folder is listed, and again
        // where a loaded machine was slow to show the list.
        auto* model = dialog->findChild<QFileSystemModel*>();
        QVERIFY(model != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(model->index(dir_->path())) > 0, 30000);
        // At most six tries of five seconds each. The box is cleared before each one, or a second
        // try would add to the first and read "competitors.tcompetitors.t", which matches no file.
        for (int attempt = 0; attempt < 6 && QApplication::activePopupWidget() == nullptr; ++attempt) {
            name->clear();
            QTest::keyClicks(name, QStringLiteral("competitors.t"));
            if (QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000))
                break;
        }
        QVERIFY(QApplication::activePopupWidget() != nullptr);
        popupSeen = true;
        // While the list is open it has the keyboard, and the completer passes typed keys on to
        // the name box. "competitors.t" and "xt" make up the full file name, and Return then goes
        // to the list as it would from a real keyboard.
        QTest::keyClicks(QApplication::activePopupWidget(), QStringLiteral("xt"));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    });
    QTest::mouseClick(control<QPushButton>(&form, "BitBtnAddCompetitors"), Qt::LeftButton);
    waitUntilIdle(form);
    QVERIFY(popupSeen);
    QCOMPARE(entriesOf(form.players()), (QByteArrayList{"Ann", "Bob"}));
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    // The next click reaches its button.
    QTest::mouseClick(control<QPushButton>(&form, "BitBtnClearAllCompetitors"), Qt::LeftButton);
    QVERIFY(form.players().empty());
    // The close starts work of its own, so the form has to be idle again before it is destroyed at
    // the end of the test.
    form.close();
    waitUntilIdle(form);
}

void TestTextInput::enterPressesAFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // The keypad key has its own key code and comes with the keypad modifier set, so a handler
    // that knows only Return, or that wants no modifiers at all, fails this row.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TestTextInput::enterPressesAFocusedButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const auto press = [&](QPushButton* button) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    };
    Window w(dir_->path());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    putFile(path(QStringLiteral("in.txt")), "Ann\n");
    // The answer must be waiting before the button is pressed, since the press opens the dialog
    // that takes it.
    w.ui.confirmNext({path(QStringLiteral("in.txt"))}, QStringLiteral("Open competitors text file"));
    press(control<QPushButton>(w.form.get(), "BitBtnAddCompetitors"));
    waitUntilIdle(*w.form);
    QCOMPARE(entriesOf(w.form->players()), QByteArrayList{"Ann"});
    press(control<QPushButton>(w.form.get(), "BitBtnClearAllCompetitors"));
    QVERIFY(w.form->players().empty());
    // Shift+Enter is no press.
    w.form->AddPlayersFiles({path(QStringLiteral("in.txt")).toStdString()});
    waitUntilIdle(*w.form);
    auto* clear = control<QPushButton>(w.form.get(), "BitBtnClearAllCompetitors");
    // Shift is added to the row's modifiers, so the keypad row still sends a keypad key. The list
    // was filled again just before: had the button been pressed, Ann would be gone.
    QTest::keyClick(clear, Qt::Key(key), Qt::KeyboardModifiers(modifiers) | Qt::ShiftModifier);
    QCOMPARE(entriesOf(w.form->players()), QByteArrayList{"Ann"});

    // The About window's buttons open their pages.
    tombolix::TFormAbout about(w.platform, w.ui);
    // The lookup is replaced so that the result does not depend on which browser the test machine
    // has.
    about.setBrowserLookup([] { return tombolix::BrowserLookup{"/usr/bin/browser", "%s"}; });
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    press(control<QPushButton>(&about, "BitBtnVisit"));
    press(control<QPushButton>(&about, "BitBtnCheckVersion"));
    // One entry for each press, so 2 shows that both buttons acted and neither acted twice.
    QCOMPARE(w.platform.started.size(), std::size_t{2});
    about.close();
    w.form->close();
    waitUntilIdle(*w.form);
}

void TestTextInput::filesDroppedOnTextBoxesGoInAsPaths_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("shown");
    // %1 stands for the first path and %2 for the second. The box of many lines takes each path on
    // a line of its own, while the one-line boxes below keep only the first.
    QTest::newRow("exclusion box") << QStringLiteral("MemoExcludedCompetitors") << QStringLiteral("%1\n%2");
    QTest::newRow("parse from") << QStringLiteral("EditParseFrom") << QStringLiteral("%1");
    QTest::newRow("parse to") << QStringLiteral("EditParseTo") << QStringLiteral("%1");
}

void TestTextInput::filesDroppedOnTextBoxesGoInAsPaths()
{
    QFETCH(QString, box);
    QFETCH(QString, shown);
    Window w(dir_->path());
    const QString first = path(QStringLiteral("first list.txt"));
    const QString second = path(QStringLiteral("second.txt"));
    putFile(first, "Ann\n");
    putFile(second, "Bob\n");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});

    auto* target = control<QWidget>(w.form.get(), box.toLatin1().constData());
    QWidget* dropTarget = target;
    // A plain text edit is a scroll area, and the widget under the mouse is its viewport, so a
    // real drop arrives there and not at the edit itself.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(target))
        dropTarget = memo->viewport();
    QVERIFY(dropOn(dropTarget, &files));
    // The text box took the drop for itself: no file was loaded as competitors and no error was
    // shown.
    QVERIFY(w.form->players().empty());
    QVERIFY(w.ui.errors.isEmpty());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(target))
        QCOMPARE(memo->toPlainText(), shown.arg(first, second));
    else
        QCOMPARE(qobject_cast<QLineEdit*>(target)->text(), shown.arg(first, second));

    // Anywhere else the files are competitors.
    w.setMarkers(QString(), QString());
    // The markers are emptied first because two of the rows have left a path in one of them. The
    // target is the line edit inside a spin box, so being a QLineEdit is not enough for a widget
    // to take paths as text.
    QVERIFY(dropOn(control<QSpinBox>(w.form.get(), "SpinEditHowManyWinners")->findChild<QLineEdit*>(), &files));
    QCOMPARE(entriesOf(w.form->players()), (QByteArrayList{"Ann", "Bob"}));
}

void TestTextInput::markersKeepTextBeforeTheFirstLineBreak_data()
{
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("LF") << QStringLiteral(">by \n") << QStringLiteral(">by ");
    QTest::newRow("CR LF") << QStringLiteral(">by \r\nmore") << QStringLiteral(">by ");
    QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("a");
    QTest::newRow("U+2028") << QStringLiteral("a\u2028b") << QStringLiteral("a");
    // With two different breaks in the text, the first one decides.
    QTest::newRow("U+2029") << QStringLiteral("a\u2029b\nc") << QStringLiteral("a");
    // Nothing stands before the break, so nothing is kept. The null string here compares equal to
    // the box's empty text.
    QTest::newRow("break first") << QStringLiteral("\nb") << QString();
    QTest::newRow("no break") << QStringLiteral("a b") << QStringLiteral("a b");
}

void TestTextInput::markersKeepTextBeforeTheFirstLineBreak()
{
    QFETCH(QString, inserted);
    QFETCH(QString, kept);
    Window w(dir_->path());
    for (const char* name : {"EditParseFrom", "EditParseTo"}) {
        auto* edit = control<QLineEdit>(w.form.get(), name);
        // A paste between typed text leaves that text as it was.
        edit->setFocus();
        edit->setText(QStringLiteral("[]"));
        // The cursor stands between the brackets. For the CR row, pasting "a\rb" gives "[a]" with
        // the cursor at 2, just after the kept text and before the closing bracket.
        edit->setCursorPosition(1);
        QApplication::clipboard()->setText(inserted);
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->text(), u'[' + kept + u']');
        QCOMPARE(edit->cursorPosition(), 1 + kept.size());
        // Any other insert too.
        edit->clear();
        edit->insert(inserted);
        QCOMPARE(edit->text(), kept);
        // The last step for each box, so both are left holding "<" and the kept text, which is
        // what the settings file is checked for below.
        edit->setText(u'<' + inserted);
        QCOMPARE(edit->text(), u'<' + kept);
    }
    // The close writes the markers as shown, on their own lines.
    w.form->close();
    waitUntilIdle(*w.form);
    const QByteArray settings = fileBytes(path(QStringLiteral("Settings.ini")));
    const QByteArray marker = u'<' + kept.toUtf8();
    // Each marker is written between # signs, so ">by " keeps its trailing space. The line ends
    // are part of the pattern: a break that had slipped into a marker would split its line and the
    // match would fail.
    QVERIFY2(settings.contains("\r\nParseFrom=#" + marker + "#\r\nParseTo=#" + marker + "#\r\n"), settings.constData());
}

void TestTextInput::markersHaveNoLengthLimit()
{
    const QByteArray from(40000, 'f');
    // 39,999 letters and a two-byte é: 40,000 characters but 40,001 bytes, so a limit or a mix-up
    // in either count shows in the comparison of the saved bytes.
    const QByteArray to = QByteArray(39999, 't') + "\xc3\xa9";
    const QByteArray bytes = "[Settings]\r\nParseFrom=#" + from + "#\r\nParseTo=#" + to
        + "#\r\nHowManyWinners=1\r\nAllowDuplicateWinners=0\r\nEnableVisualEffect=0\r\n"
          "ExcludedCompetitorsTotalLines=0\r\n";
    putFile(path(QStringLiteral("Settings.ini")), bytes);
    {
        Window w(dir_->path());
        QCOMPARE(control<QLineEdit>(w.form.get(), "EditParseFrom")->text().size(), 40000);
        w.form->close();
        waitUntilIdle(*w.form);
        QVERIFY(w.ui.errors.isEmpty());
    }
    QCOMPARE(fileBytes(path(QStringLiteral("Settings.ini"))), bytes);
    // Typed or pasted text goes on past the old limit.
    Window w(dir_->path());
    auto* edit = control<QLineEdit>(w.form.get(), "EditParseTo");
    edit->setFocus();
    // Moves the cursor to the end without selecting, so the typed letters are added and replace
    // nothing.
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("xyz"));
    QCOMPARE(edit->text(), QString::fromUtf8(to) + QStringLiteral("xyz"));
}

void TestTextInput::longExclusionLineIsShownCutAndSavedWhole()
{
    // One line a little past the cut, one far past it with a character
    // split by the cut, and short lines around them.
    const QByteArray longLine = QByteArray(tombolix::kLongestShownName - 1, 'a') + "\xc3\xa9" + QByteArray(100, 'b');
    // 1,048,576 letters, then a three-byte character and a few more, so that a tail lost in saving
    // would show.
    const QByteArray hugeLine = QByteArray(1 << 20, 'x') + "\xe2\x80\xa9 end";
    const QByteArray bytes = "[Settings]\r\nParseFrom=##\r\nParseTo=##\r\nHowManyWinners=1\r\n"
                             "AllowDuplicateWinners=0\r\nEnableVisualEffect=0\r\n"
                             "ExcludedCompetitorsTotalLines=4\r\nExcludedCompetitorsLine0=Ann\r\n"
                             "ExcludedCompetitorsLine1="
        + longLine + "\r\nExcludedCompetitorsLine2=" + hugeLine + "\r\nExcludedCompetitorsLine3=Bob\r\n";
    const QString path = this->path(QStringLiteral("Settings.ini"));
    putFile(path, bytes);
    {
        Window w(dir_->path());
        QTextDocument* document = w.exclusionMemo()->document();
        QCOMPARE(document->blockCount(), 4);
        // The é begins at byte kLongestShownName, so a cut after that many bytes would fall
        // between its two bytes. The whole character is left out instead: one letter fewer than
        // the limit, then the ellipsis.
        QCOMPARE(
            document->findBlockByNumber(1).text(), QString(int(tombolix::kLongestShownName - 1), u'a') + QChar(0x2026));
        QCOMPARE(
            document->findBlockByNumber(2).text(), QString(int(tombolix::kLongestShownName), u'x') + QChar(0x2026));
        // An edit of another line keeps the cut lines whole.
        QTextCursor cursor(document->findBlockByNumber(3));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral("!"));
        w.form->close();
        waitUntilIdle(*w.form);
        QVERIFY(w.ui.errors.isEmpty());
    }
    QByteArray edited = bytes;
    // The only difference allowed in the whole file is the edited short line. Both long lines must
    // come back with the text that was not shown.
    edited.replace("Line3=Bob\r\n", "Line3=Bob!\r\n");
    QCOMPARE(fileBytes(path), edited);
    {
        // The line the user edits is saved as it now reads.
        Window w(dir_->path());
        QTextCursor cursor(w.exclusionMemo()->document()->findBlockByNumber(1));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral("!"));
        w.form->close();
        waitUntilIdle(*w.form);
    }
    // The tail behind the ellipsis is given up once its line is edited: the é and the 100 letters
    // b are gone, and the ellipsis is saved as ordinary text, three bytes in UTF-8, followed by
    // the "!".
    QVERIFY(fileBytes(path).contains(
        "ExcludedCompetitorsLine1=" + QByteArray(tombolix::kLongestShownName - 1, 'a') + "\xe2\x80\xa6!\r\n"));
    QVERIFY(fileBytes(path).contains("ExcludedCompetitorsLine2=" + hugeLine + "\r\n"));
    {
        // Edited, read by a load, and undone: the line is whole again.
        Window w(dir_->path());
        QPlainTextEdit* memo = w.exclusionMemo();
        QTextCursor cursor(memo->document()->findBlockByNumber(2));
        cursor.movePosition(QTextCursor::EndOfBlock);
        memo->setTextCursor(cursor);
        // Typed through the memo, so that its undo() below can take this one edit back.
        memo->insertPlainText(QStringLiteral("?"));
        const QString list = this->path(QStringLiteral("list.txt"));
        putFile(list, "Cy\n");
        w.form->AddPlayersFiles({list.toStdString()});
        waitUntilIdle(*w.form);
        // kLongestShownName letters, three bytes for the ellipsis and one for the "?" make the
        // limit plus 4.
        QCOMPARE(w.form->excludedPlayers()[2].size(), std::size_t(tombolix::kLongestShownName) + 4);
        memo->undo();
        // The second load makes the window read the exclusions again after the undo. The names it
        // adds do not matter here.
        w.form->AddPlayersFiles({list.toStdString()});
        waitUntilIdle(*w.form);
        QCOMPARE(entriesOf(w.form->excludedPlayers())[2], hugeLine);
        w.form->close();
        waitUntilIdle(*w.form);
    }
    QVERIFY(fileBytes(path).contains("ExcludedCompetitorsLine2=" + hugeLine + "\r\n"));
}

QTEST_MAIN(TestTextInput)
#include "tst_textinput.moc"
