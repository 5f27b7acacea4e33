#include "gui/fakeservices.h"

#include "runtime/errorbox.h"

#include <QFileDialog>
#include <cstdio>
#include <unistd.h>

namespace testing_support {

bool FakeUi::runFileDialog(QFileDialog& dialog, QStringList& chosen)
{
    dialogTitles << dialog.windowTitle();
    if (answers.empty()) {
        QTest::qFail("a file dialog ran that the test did not expect", __FILE__, __LINE__);
        return false;
    }
    DialogAnswer answer = answers.front();
    answers.pop_front();
    if (!answer.expectedTitle.isEmpty() && answer.expectedTitle != dialog.windowTitle()) {
        QTest::qFail(qPrintable(QStringLiteral("expected dialog \"%1\", got \"%2\"")
                                    .arg(answer.expectedTitle, dialog.windowTitle())),
                     __FILE__, __LINE__);
        return false;
    }
    chosen = answer.files;
    return answer.confirm;
}

void FakeUi::killProgram()
{
    std::fflush(nullptr);
    ::_exit(0);
}

QString errorBoxFor(const char* message)
{
    return QString::fromUtf8(tombolix::errorBoxText(message));
}

} // namespace testing_support
