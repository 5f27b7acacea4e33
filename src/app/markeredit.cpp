#include "app/markeredit.h"

#include <QLineEdit>
#include <QValidator>

#include <algorithm>
#include <limits>

namespace tombolix {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

// Cuts what a change put in at its first line break. The field's text before
// the change tells what was put in: all that is not its common start and
// end with the new text.
class SingleLine : public QValidator {
public:
    explicit SingleLine(QLineEdit& edit)
        : QValidator(&edit)
        , before_(edit.text())
    {
        connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
    }

    State validate(QString& input, int& pos) const override
    {
        const qsizetype shorter = std::min(input.size(), before_.size());
        qsizetype head = 0;
        while (head < shorter && input[head] == before_[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && input[input.size() - 1 - tail] == before_[before_.size() - 1 - tail])
            ++tail;
        const qsizetype end = input.size() - tail;
        qsizetype cut = head;
        while (cut < end && !isLineBreak(input[cut]))
            ++cut;
        if (cut < end) {
            input.remove(cut, end - cut);
            if (pos > cut)
                pos = static_cast<int>(std::max(cut, pos - (end - cut)));
        }
        return Acceptable;
    }

private:
    QString before_;
};

} // namespace

void makeMarkerEdit(QLineEdit& edit)
{
    edit.setMaxLength(std::numeric_limits<int>::max());
    edit.setValidator(new SingleLine(edit));
}

} // namespace tombolix
