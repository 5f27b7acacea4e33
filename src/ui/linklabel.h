#pragma once

#include <QLabel>

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace tombolix {

// A label that opens something: a text link or a clickable picture. A click
// (press and release on it), Enter or Space while it has the focus, and a
// screen reader's press action all emit activated(), so each reaches the
// one handler connected to it. Tab reaches it, and a dotted frame shows
// where the focus is; screen readers see a link named by its text, or by
// its accessible name when it shows a picture.
class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLinkLabel(QWidget* parent = nullptr);

    // What a click does.
    void activate() { emit activated(); }

signals:
    void activated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
};

} // namespace tombolix
