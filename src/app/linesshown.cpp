#include "app/linesshown.h"

#include "runtime/showntext.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace tombolix {

namespace {

constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);
constexpr QChar kReplacement(0xFFFD);

// The length of the run of ASCII bytes at the start of `bytes`, read eight
// bytes at a time: most names are ASCII, and a million of them are read for
// a copy.
std::size_t asciiRun(std::string_view bytes, std::size_t from)
{
    // `from` must not be past the end, or the unsigned subtraction below wraps round.
    std::size_t i = from;
    while (bytes.size() - i >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        // A byte is ASCII when its top bit is clear, and the mask tests that bit in eight bytes at
        // once, whatever the byte order. A hit says only that one is among them; the loop below
        // finds which. With ten letters before an "é", one word passes, the byte loop takes two
        // more, and the result is 10.
        if (word & 0x8080808080808080u)
            break;
        i += 8;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i - from;
}

void appendCode(QString& text, char32_t code)
{
    if (code < 0x10000) {
        text.append(QChar(static_cast<char16_t>(code)));
    } else {
        // QChar holds 16 bits, so a higher code becomes a surrogate pair: 0x1F600 is stored as
        // 0xD83D, 0xDE00.
        text.append(QChar::highSurrogate(code));
        text.append(QChar::lowSurrogate(code));
    }
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (true) {
        // ASCII is skipped in bulk, so decodeUtf8 is called only where a longer character should
        // start. An empty text is valid.
        i += asciiRun(bytes, i);
        if (i == bytes.size())
            return true;
        char32_t code = 0;
        const std::size_t length = decodeUtf8(bytes, i, code);
        if (length == 0)
            return false;
        i += length;
    }
}

QString decodedText(std::string_view bytes)
{
    // Valid UTF-8 has one reading, which Qt's conversion makes fastest.
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text;
    // Enough for any input: no byte gives more than one unit, and a four-byte character gives two.
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t code = 0;
        const std::size_t length = decodeUtf8(bytes, i, code);
        appendCode(text, length == 0 ? kReplacement.unicode() : code);
        // A failed read has length 0; going on by one byte keeps the loop moving and gives each
        // bad byte its own U+FFFD.
        i += std::max<std::size_t>(length, 1);
    }
    return text;
}

// Must stay equal to decodedText(bytes).size(), or offsets counted from it drift from the text.
// "a", "é" and a four-byte character, seven bytes, give 1 + 1 + 2 = 4.
qint64 decodedLength(std::string_view bytes)
{
    // Every byte but a continuation byte starts a character of valid UTF-8,
    // and a four-byte one takes two units; a byte that is not UTF-8 takes one.
    qint64 length = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t ascii = asciiRun(bytes, i);
        length += static_cast<qint64>(ascii);
        i += ascii;
        if (i == bytes.size())
            break;
        char32_t code = 0;
        const std::size_t size = decodeUtf8(bytes, i, code);
        length += size == 4 ? 2 : 1;
        i += std::max<std::size_t>(size, 1);
    }
    return length;
}

void appendDecodedUtf8(QByteArray& out, std::string_view bytes)
{
    if (isValidUtf8(bytes))
        out.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    else
        out.append(decodedText(bytes).toUtf8());
}

int ShownLine::toShown(int column) const
{
    if (column < isolatedFrom)
        return column;
    // The 1 is the isolate mark before the name. Take "1 a?b" where the "?" at 3 is drawn as a
    // six-unit code: column 4, the "b", becomes 4 + 1 + (6 - 1) = 10. Column 3 becomes 4, the
    // start of the code, as only codes before the column count. This relies on `codes` being in
    // text order.
    int at = column + 1;
    for (const Code& code : codes) {
        if (code.at >= column)
            break;
        at += code.length - code.textLength;
    }
    return at;
}

int ShownLine::toText(int column) const
{
    if (column <= isolatedFrom)
        return column;
    // The way back in the same example: the code fills 4 to 9, so column 10 has shift 1 + 5 and
    // gives 4. Inside the code, column 7 goes to 3 and column 8 to 4.
    int shift = 1;
    for (const Code& code : codes) {
        if (column < code.shownAt)
            break;
        if (column < code.shownAt + code.length) // inside a code: its nearer edge
            return code.at + (column - code.shownAt > code.length / 2 ? code.textLength : 0);
        shift += code.length - code.textLength;
    }
    // A column after the closing isolate mark would land one past the text, so it is held to the
    // end.
    return std::min(column - shift, static_cast<int>(text.size()));
}

ShownLine makeShownLine(std::string_view bytes)
{
    ShownLine line;
    std::size_t digits = 0;
    while (digits < bytes.size() && bytes[digits] >= '0' && bytes[digits] <= '9')
        ++digits;
    const std::size_t isolatedFrom = digits > 0 && digits < bytes.size() && bytes[digits] == ' ' ? digits + 1 : 0;
    line.isolatedFrom = static_cast<int>(isolatedFrom);
    line.text.reserve(static_cast<qsizetype>(bytes.size()));
    line.shown.reserve(static_cast<qsizetype>(bytes.size()) + 2);
    line.text.append(QLatin1StringView(bytes.data(), static_cast<qsizetype>(isolatedFrom)));
    line.shown.append(line.text);
    line.shown.append(kFirstStrongIsolate);
    std::string code;
    for (std::size_t i = isolatedFrom; i < bytes.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(bytes, i, c);
        const std::size_t next = i + std::max<std::size_t>(length, 1);
        // The name's first and last characters are its edges: a blank there
        // makes "Bob" and "Bob " look alike, so it is shown as its code, as
        // the draw record escapes it.
        const bool atEdge = i == isolatedFrom || next == bytes.size();
        const auto at = static_cast<int>(line.text.size());
        code.clear();
        if (length == 0) {
            line.text.append(kReplacement);
            code = escapedText(bytes.substr(i, 1));
        } else {
            appendCode(line.text, c);
            if (shownAsCode(c, atEdge) || (atEdge && c == U' '))
                code = characterCode(c);
        }
        if (code.empty()) {
            line.shown.append(QStringView(line.text).mid(at));
        } else {
            line.codes.push_back({at, static_cast<int>(line.shown.size()), static_cast<int>(code.size()),
                static_cast<int>(line.text.size()) - at});
            line.shown.append(QLatin1StringView(code.data(), static_cast<qsizetype>(code.size())));
        }
        i = next;
    }
    line.shown.append(kPopDirectionalIsolate);
    return line;
}

void layOutLine(LaidLine& laid, int width, qreal room, const QFont& font, const QPalette& palette)
{
    const ShownLine& line = laid.line;
    QTextLayout& layout = laid.layout;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setFont(font);
    layout.setTextOption(option);
    // A long line is laid out only as far down as `room`: a part of it that
    // surely fills that much, and a larger part when it did not. Rows that
    // end before the part does are the rows of the whole line.
    const auto total = static_cast<int>(line.shown.size());
    const QFontMetricsF metrics(font);
    const qreal rows = std::max<qreal>(room, 0) / std::max<qreal>(metrics.lineSpacing(), 1) + 2;
    const qreal perRow = width / std::max<qreal>(metrics.averageCharWidth(), 1) + 1;
    const int part = rows * perRow >= total ? total : static_cast<int>(rows * perRow);
    QTextCharFormat codeFormat;
    {
        QFont small = font;
        if (small.pixelSize() > 0)
            small.setPixelSize(std::max(1, small.pixelSize() * 4 / 5));
        else
            small.setPointSizeF(small.pointSizeF() * 0.8);
        codeFormat.setFont(small);
        codeFormat.setForeground(palette.brush(QPalette::Base));
        codeFormat.setBackground(palette.brush(QPalette::Text));
    }
    // A wrapped line's later rows start past its number, so that no row
    // but a line's first starts at the left edge, where a name's text
    // ("Bob", blanks, "2 Zoe") could pass for a line of its own.
    const qreal indent = std::min<qreal>(width / 2.0,
        line.isolatedFrom > 0 ? metrics.horizontalAdvance(line.shown.left(line.isolatedFrom))
                              : metrics.horizontalAdvance(QStringLiteral("  ")));
    for (int shown = part;; shown = shown > total / 2 ? total : shown * 2) {
        laid.whole = shown >= total;
        layout.setText(laid.whole ? line.shown : line.shown.left(shown));
        QList<QTextLayout::FormatRange> codes;
        for (const ShownLine::Code& code : line.codes) {
            if (code.shownAt + code.length <= shown)
                codes.append({code.shownAt, code.length, codeFormat});
        }
        layout.setFormats(codes);
        layout.beginLayout();
        qreal height = 0;
        for (;;) {
            QTextLine row = layout.createLine();
            if (!row.isValid())
                break;
            const bool first = layout.lineCount() == 1;
            row.setLineWidth(first ? width : width - indent);
            row.setPosition(QPointF(first ? 0 : indent, height));
            height += row.height();
            if (!laid.whole && height >= room)
                break;
        }
        layout.endLayout();
        laid.height = height;
        if (laid.whole)
            return;
        if (height >= room && layout.lineCount() > 0) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            if (last.textStart() + last.textLength() < shown)
                return;
        }
    }
}

} // namespace tombolix
