#include "DigitEdit.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QValidator>
#include <algorithm>
#include <utility>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// QLineEdit undoes any edit its validator finds Invalid, whatever route the text took. It does
// so only while the text before the edit was valid, so the stored text must count as valid too.
class DigitsOnlyValidator : public QValidator
{
public:
    using QValidator::QValidator;

    void setStoredText(const QString &text) { m_stored = text; }

    // Valid when the characters other than digits are, in order, some of the stored text's.
    State validate(QString &input, int &) const override
    {
        auto unused = m_stored.cbegin();
        for (const QChar c : std::as_const(input)) {
            if (isDigit(c))
                continue;
            unused = std::find(unused, m_stored.cend(), c);
            if (unused == m_stored.cend())
                return Invalid;
            ++unused;
        }
        return Acceptable;
    }

private:
    QString m_stored;
};

DigitEdit::DigitEdit(const QString &text, QWidget *parent)
    : QLineEdit(text, parent), m_validator(new DigitsOnlyValidator(this))
{
    setValidator(m_validator);
    // Digits need no input method, and its unfinished text would show what cannot stay.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void DigitEdit::setStoredText(const QString &text)
{
    m_validator->setStoredText(text);
    setText(text);
}

void DigitEdit::dragEnterEvent(QDragEnterEvent *event)
{
    // The drop would be undone; refusing the drag instead keeps a moved text at its source.
    const QString text = event->mimeData()->text();
    if (!std::all_of(text.cbegin(), text.cend(), isDigit)) {
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}
