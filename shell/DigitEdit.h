#pragma once

#include <QLineEdit>

class DigitsOnlyValidator;

// A box for a whole number: the user can add the digits 0-9 and nothing else, whichever way the
// text comes (typing, pasting, dropping, an input method). A text the program shows with
// setStoredText() may hold other characters: editing can take them out, and undo can bring them
// back, but besides digits the box only ever holds those characters, in their order.
class DigitEdit : public QLineEdit
{
    Q_OBJECT

public:
    DigitEdit(const QString &text, QWidget *parent);

    // Plain setText() is checked as an edit; this shows any text, e.g. from the settings file.
    void setStoredText(const QString &text);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;

private:
    DigitsOnlyValidator *m_validator;
};
