// Both windows laid out in the real Fusion style: every control inside its
// group box's contents rectangle, no two controls on top of each other, no
// text cut, and the design's sizes and places kept where they fit. CTest
// runs this program at QT_SCALE_FACTOR 1, 1.5 and 2.
#include "about/unitabout.h"
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QtTest>

#include <memory>

using namespace testing_support;

namespace {

QString describe(const QWidget* w)
{
    const QRect r = w->geometry();
    return QStringLiteral("%1 (%2,%3 %4x%5)").arg(w->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QList<QWidget*> shownChildren(QWidget* parent)
{
    QList<QWidget*> children;
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->isHidden())
            children << child;
    }
    return children;
}

// The controls of `parent` that must not overlap each other, and under them
// the containers the design lays out too. The inner parts of Qt's composite
// controls (a spin box's edit, a scroll area's bars) are theirs to place.
void checkOverlaps(QWidget* parent, QStringList& faults)
{
    const QList<QWidget*> children = shownChildren(parent);
    for (qsizetype i = 0; i < children.size(); ++i) {
        for (qsizetype j = i + 1; j < children.size(); ++j) {
            if (children[i]->geometry().intersects(children[j]->geometry()))
                faults << describe(children[i]) + QStringLiteral(" overlaps ") + describe(children[j]);
        }
        if (!parent->rect().contains(children[i]->geometry()))
            faults << describe(children[i]) + QStringLiteral(" reaches out of ") + describe(parent);
    }
    for (QWidget* child : children) {
        if (auto* scroll = qobject_cast<QScrollArea*>(child))
            checkOverlaps(scroll->widget(), faults);
        else if (qobject_cast<QGroupBox*>(child) || child->metaObject() == &QWidget::staticMetaObject
            || child->metaObject() == &QFrame::staticMetaObject)
            checkOverlaps(child, faults);
    }
}

// Every group box keeps its controls off its frame and its title.
void checkGroupBoxes(QWidget* window, QStringList& faults)
{
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) {
        // The style's rectangle for this box, with its title and font.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect inside = box->style()->subControlRect(
            QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, box);
        for (QWidget* control : shownChildren(box)) {
            if (!inside.contains(control->geometry()))
                faults << describe(control) + QStringLiteral(" crosses the frame or title of ") + describe(box)
                        + QStringLiteral(", contents %1,%2 %3x%4")
                              .arg(inside.x())
                              .arg(inside.y())
                              .arg(inside.width())
                              .arg(inside.height());
        }
    }
}

// Labels, check boxes and buttons show their whole text.
void checkTexts(QWidget* window, QStringList& faults)
{
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(control);
        const auto* check = qobject_cast<QCheckBox*>(control);
        const auto* button = qobject_cast<QPushButton*>(control);
        const bool hasText = (label && !label->text().trimmed().isEmpty() && !label->wordWrap())
            || (check && !check->text().isEmpty()) || (button && !button->text().isEmpty());
        if (!hasText || control->isHidden())
            continue;
        if (control->width() < control->sizeHint().width() || control->height() < control->fontMetrics().height())
            faults << describe(control)
                    + QStringLiteral(" cuts its text, which needs %1x%2")
                          .arg(control->sizeHint().width())
                          .arg(control->fontMetrics().height());
    }
}

QStringList layoutFaults(QWidget* window)
{
    QStringList faults;
    checkGroupBoxes(window, faults);
    checkOverlaps(window, faults);
    checkTexts(window, faults);
    return faults;
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mainWindowFitsTheStyle();
    void aboutWindowFitsTheStyle();
    void mainWindowKeepsTheDesignWhereItFits();

private:
    std::unique_ptr<ScratchFolder> dir_;
    std::unique_ptr<WindowServices> services_;
};

void TestLayout::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qInfo("scale factor %s", qgetenv("QT_SCALE_FACTOR").isEmpty() ? "1" : qgetenv("QT_SCALE_FACTOR").constData());
}

void TestLayout::init()
{
    dir_ = std::make_unique<ScratchFolder>();
    services_ = std::make_unique<WindowServices>(dir_->path());
}

void TestLayout::cleanup()
{
    dir_.reset();
    verifyNoWindowLeftOpen();
}

void TestLayout::mainWindowFitsTheStyle()
{
    tombolix::TFormMain form(services_->platform, services_->ui);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList faults = layoutFaults(&form);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // The colon the issue was about, named on its own.
    const auto* label = control<QLabel>(&form, "LabelHowManyWinners");
    const auto* spin = control<QWidget>(&form, "SpinEditHowManyWinners");
    QVERIFY2(label->geometry().right() < spin->x(), qPrintable(describe(label) + describe(spin)));
    QCOMPARE(label->width(), label->sizeHint().width());
    form.close();
    waitUntilIdle(form);
}

void TestLayout::aboutWindowFitsTheStyle()
{
    tombolix::TFormAbout about(services_->platform, services_->ui, nullptr);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QStringList faults = layoutFaults(&about);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QCOMPARE(about.size(), QSize(555, 267));
    about.close();
}

void TestLayout::mainWindowKeepsTheDesignWhereItFits()
{
    tombolix::TFormMain form(services_->platform, services_->ui);
    // The window grows by at most 16 px each way, and only with its boxes.
    QVERIFY2(form.width() >= 618 && form.width() <= 618 + 16, qPrintable(describe(&form)));
    QVERIFY2(form.height() >= 521 && form.height() <= 521 + 16, qPrintable(describe(&form)));
    QCOMPARE(form.minimumSize(), form.maximumSize());

    struct Box {
        const char* name;
        QRect design;
    };
    const Box boxes[] = {{"GroupBoxPlayers", {8, 8, 300, 312}}, {"GroupBoxWinners", {312, 8, 300, 312}},
        {"GroupBoxSettings", {8, 320, 604, 128}}, {"GroupBoxProfiles", {184, 450, 256, 64}}};
    for (const Box& box : boxes) {
        const QRect now = control<QWidget>(&form, box.name)->geometry();
        // A box moves only as far as the boxes before it grew, and grows by
        // at most 16 px.
        QVERIFY2(now.x() - box.design.x() >= 0 && now.x() - box.design.x() <= 16, qPrintable(describe(&form)));
        QVERIFY2(now.y() - box.design.y() >= 0 && now.y() - box.design.y() <= 16, box.name);
        QVERIFY2(now.width() - box.design.width() >= 0 && now.width() - box.design.width() <= 16, box.name);
        QVERIFY2(now.height() - box.design.height() >= 0 && now.height() - box.design.height() <= 16, box.name);
    }

    // Controls keep the design's sizes; the two lists along their boxes'
    // bottoms fill the box's width and give up at most 8 px of height.
    struct Sized {
        const char* name;
        QSize design;
    };
    const Sized sized[] = {{"BitBtnAddCompetitors", {172, 37}}, {"BitBtnSaveCompetitors", {37, 37}},
        {"BitBtnClearAllCompetitors", {37, 37}}, {"BitBtnMakeExtractions", {172, 37}}, {"BitBtnSaveWinners", {37, 37}},
        {"BitBtnClearAllWinners", {37, 37}}, {"EditParseFrom", {80, 25}}, {"EditParseTo", {80, 25}},
        {"SpinEditHowManyWinners", {65, 25}}, {"MemoExcludedCompetitors", {296, 80}}, {"BitBtnClose", {101, 37}},
        {"BitBtnInfo", {101, 37}}, {"BitBtnProfileLoad", {101, 37}}, {"BitBtnProfileSave", {101, 37}}};
    for (const Sized& s : sized)
        QCOMPARE(control<QWidget>(&form, s.name)->size(), s.design);
    for (const char* name : {"MemoPlayers", "MemoWinners"}) {
        QWidget* memo = control<QWidget>(&form, name);
        const QRect contents = memo->parentWidget()->contentsRect();
        QCOMPARE(memo->width(), contents.width());
        QCOMPARE(memo->geometry().bottom(), contents.bottom());
        QVERIFY2(memo->height() >= 246 - 8 && memo->height() <= 246, qPrintable(describe(memo)));
    }
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
