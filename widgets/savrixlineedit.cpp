#include "widgets/savrixlineedit.h"

SavrixLineEdit::SavrixLineEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &SavrixLineEdit::onTextEdited);
    connect(this, &QLineEdit::textChanged, this, &SavrixLineEdit::onTextChanged);
}

void SavrixLineEdit::onTextEdited(QString text)
{
    currentText = text;
}

void SavrixLineEdit::onTextChanged(QString text)
{
    currentText = text;
}

void SavrixLineEdit::mouseReleaseEvent(QMouseEvent*)
{
    // The owner decides what a click means (clearing the hint, opening suggestions).
    emit mouseRelease();
}
