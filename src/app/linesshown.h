#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <string_view>
#include <vector>

class QFont;
class QPalette;

namespace tombolix {

// What a line of the line list shows, and the text it holds, from its bytes.
// Decoding and the choice of what is shown as a code follow showntext.h, as
// in the draw record and on the command line.

// True when decodeUtf8 reads all of `bytes`.
bool isValidUtf8(std::string_view bytes);
// The bytes as text: each character decodeUtf8 reads, and U+FFFD for each
// byte it does not.
QString decodedText(std::string_view bytes);
// decodedText(bytes).size(), without making the text when it can.
qint64 decodedLength(std::string_view bytes);
// decodedText(bytes) as UTF-8: the bytes themselves when they are valid.
void appendDecodedUtf8(QByteArray& out, std::string_view bytes);

// A line as the list draws it. `text` is the line itself; `shown` is what is
// laid out: the part after the number isolated between FSI and PDI, and
// each character that shownAsCode picks, and each byte that is not UTF-8,
// replaced by its code.
struct ShownLine {
    struct Code {
        int at; // where the character stands in `text`
        int shownAt; // where its code starts in `shown`
        int length; // the code's length
        int textLength; // the character's length in `text`
    };
    QString text;
    QString shown;
    int isolatedFrom = 0;
    std::vector<Code> codes;

    // A column of `text` as a column of `shown`, and back.
    int toShown(int column) const;
    int toText(int column) const;
};

ShownLine makeShownLine(std::string_view bytes);

// A line laid out, as far down as it was asked for.
struct LaidLine {
    ShownLine line;
    QTextLayout layout;
    qreal height = 0;
    bool whole = false;
};

// Lays `laid.line` out at `width` pixels, down to at least `room` pixels
// when the line is taller (all of it for an infinite room), in `font`, its
// codes in the palette's colours.
void layOutLine(LaidLine& laid, int width, qreal room, const QFont& font, const QPalette& palette);

} // namespace tombolix
