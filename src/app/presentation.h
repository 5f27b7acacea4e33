#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QScreen;

namespace tombolix {

class TLinesView;

// "Present the draw": the winners list in large type, full screen, for a
// stream or a projector. It follows the list as it is drawn, line by line
// and through the flash of the visual effect, and shows each line as the
// list does (the same view, with a larger font). It takes the draw's keys,
// since it covers the main window, and the main window says what they do:
// Enter or Space makes the extractions, B draws a backup, Escape skips the
// pauses of a draw under way, or else closes this window. Its one setting,
// the reveal, is an extra pause between one winner and the next, which the
// main window reads at the start of each draw while this window is open.
class TFormPresentation : public QWidget {
    Q_OBJECT

public:
    struct Keys {
        std::function<void()> extract; // Enter, Space
        std::function<void()> backup; // B
        // Escape: true when it skipped the pauses of a draw under way; the
        // window closes when it did not.
        std::function<bool()> skipPauses;
    };

    // Follows `winners` (its own lines), which must outlive it.
    TFormPresentation(const TLinesView& winners, Keys keys, QWidget* parent = nullptr);

    // Full screen on `screen` (none: where it stands), in front, with the
    // keys.
    void present(QScreen* screen);
    // The reveal setting: the pause after each winner's line but the last,
    // in milliseconds (0: none, the default).
    unsigned revealPauseMs() const;
    // One colour of the flash: red, or the list's standard background.
    void showFlash(bool red);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Acts on a draw key; false for any other key.
    bool takeKey(const QKeyEvent& event);
    void applyColours();
    void fitFonts();

    const TLinesView& winners_;
    Keys keys_;
    TLinesView* lines_ = nullptr;
    QComboBox* reveal_ = nullptr;
    QLabel* keysLabel_ = nullptr;
    QLabel* revealLabel_ = nullptr;
    bool red_ = false;
};

} // namespace tombolix
