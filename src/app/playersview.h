#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

#include <cstddef>

class QTextLayout;

namespace tombolix {

class TPlayers;

// The read-only numbered competitor list. It looks and behaves like a
// read-only memo (long lines wrap, text can be selected and copied), but it
// draws only the lines in sight, straight from the register, so showing a
// million competitors costs no more than showing ten. It scrolls by whole
// list lines, as log viewers do.
class TPlayersView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TPlayersView(QWidget* parent = nullptr);

    // Shows the first players.size() entries of the register as "1 name",
    // "2 name", ... The register must outlive the view or the next call; it
    // may grow meanwhile, and only the entries it held here are shown until
    // the next call.
    void showPlayers(const TPlayers& players);
    // Shows nothing.
    void clear();

    // Number of lines shown.
    std::size_t lineCount() const { return count_; }
    // Line i as shown (number, blank, name).
    QString lineText(std::size_t i) const;
    // The whole list, lines joined by "\n".
    QString toPlainText() const;
    // The selected text, lines joined by "\n".
    QString selectedText() const;
    // The same text as UTF-8, made in one buffer: what a copy hands to the
    // clipboard.
    QByteArray selectedUtf8() const;
    // The first line in sight.
    std::size_t firstVisibleLine() const;
    // Changes whenever the list shows something new.
    unsigned long long generation() const { return generation_; }

public slots:
    void selectAll();
    void copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A place in the list: a line and a character offset in it.
    struct Place {
        std::size_t line = 0;
        int column = 0;
        bool operator<(const Place& other) const
        {
            return line < other.line || (line == other.line && column < other.column);
        }
        bool operator==(const Place& other) const = default;
    };

    int wrapWidth() const;
    // Lays line i out at the wrap width; returns its height.
    qreal layOut(QTextLayout& layout, std::size_t i) const;
    void updateScrollRange();
    Place placeAt(const QPoint& point) const;
    bool hasSelection() const { return !(anchor_ == cursor_); }

    const TPlayers* players_ = nullptr;
    std::size_t count_ = 0;
    Place anchor_;
    Place cursor_;
    bool selecting_ = false;
    unsigned long long generation_ = 0;
};

} // namespace tombolix
