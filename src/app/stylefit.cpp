#include "app/stylefit.h"

#include <QGroupBox>
#include <QLabel>
#include <QRect>
#include <QStyle>

#include <algorithm>

namespace tombolix {

namespace {

// The design leaves a memo aligned to a box's bottom this much room to give
// before the box itself grows.
constexpr int memoShrinkAllowed = 8;

QList<QWidget*> controlsOf(QWidget* parent)
{
    QList<QWidget*> controls;
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            controls << child;
    }
    return controls;
}

bool shareRow(const QRect& a, const QRect& b)
{
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

// A label sized to its text may reach over the control beside it: move that
// control, and whatever follows it on the row, to the right of the text.
void clearLabelText(QList<QWidget*>& controls, int spacing)
{
    std::stable_sort(
        controls.begin(), controls.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        for (qsizetype j = 0; j < i; ++j) {
            const QWidget* before = controls[j];
            if (!shareRow(before->geometry(), control->geometry()) || before->x() >= control->x())
                continue;
            const auto* label = qobject_cast<const QLabel*>(before);
            const int gap = label != nullptr && !label->text().isEmpty() ? spacing : 0;
            const int freeFrom = before->geometry().right() + 1 + gap;
            if (gap > 0 && control->x() < freeFrom)
                control->move(freeFrom, control->y());
        }
    }
}

// Places one box's controls inside its contents rectangle and returns how
// much the box grew.
QSize fitBox(QGroupBox* box, std::initializer_list<QWidget*> bottomMemos)
{
    box->ensurePolished();
    QList<QWidget*> controls = controlsOf(box);
    int spacing = box->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, box);
    if (spacing < 0)
        spacing = 6;
    clearLabelText(controls, spacing);

    const auto isBottomMemo = [&](const QWidget* w) {
        return std::find(bottomMemos.begin(), bottomMemos.end(), w) != bottomMemos.end();
    };
    // The room the controls need, counted from the client area's corner.
    int needWidth = 0;
    int needHeight = 0;
    for (const QWidget* control : controls) {
        const QRect place = control->geometry();
        if (isBottomMemo(control)) {
            needWidth = std::max(needWidth, place.width() - memoShrinkAllowed);
            needHeight = std::max(needHeight, place.y() + place.height() - memoShrinkAllowed);
        } else {
            needWidth = std::max(needWidth, place.x() + place.width());
            needHeight = std::max(needHeight, place.y() + place.height());
        }
    }
    const QRect before = box->contentsRect();
    const QSize growth(std::max(0, needWidth - before.width()), std::max(0, needHeight - before.height()));
    box->resize(box->size() + growth);

    const QRect contents = box->contentsRect();
    for (QWidget* control : controls) {
        if (isBottomMemo(control)) {
            // Full width along the bottom edge; its top stays where it was.
            control->setGeometry(
                contents.left(), contents.top() + control->y(), contents.width(), contents.height() - control->y());
        } else {
            control->move(contents.topLeft() + control->pos());
        }
    }
    return growth;
}

QPoint farCorner(const QList<QWidget*>& controls)
{
    QPoint corner;
    for (const QWidget* control : controls)
        corner = QPoint(
            std::max(corner.x(), control->geometry().right()), std::max(corner.y(), control->geometry().bottom()));
    return corner;
}

} // namespace

QSize fitGroupBoxesToStyle(QWidget* window, std::initializer_list<QWidget*> bottomMemos)
{
    const QList<QWidget*> controls = controlsOf(window);
    const QPoint corner = farCorner(controls);

    QList<QGroupBox*> boxes;
    for (QWidget* control : controls) {
        if (auto* box = qobject_cast<QGroupBox*>(control))
            boxes << box;
    }
    // Top to bottom, left to right, so that a box moved by a growing box
    // above it grows from its new place.
    std::stable_sort(boxes.begin(), boxes.end(),
        [](const QGroupBox* a, const QGroupBox* b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
    for (QGroupBox* box : boxes) {
        const QRect was = box->geometry();
        const QSize growth = fitBox(box, bottomMemos);
        if (growth == QSize(0, 0))
            continue;
        for (QWidget* other : controls) {
            if (other == box)
                continue;
            if (other->y() > was.bottom())
                other->move(other->x(), other->y() + growth.height());
            else if (other->x() > was.right() && shareRow(was, other->geometry()))
                other->move(other->x() + growth.width(), other->y());
        }
    }

    const QPoint grown = farCorner(controls) - corner;
    return QSize(std::max(0, grown.x()), std::max(0, grown.y()));
}

} // namespace tombolix
