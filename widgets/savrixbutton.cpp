#include "widgets/savrixbutton.h"

SavrixButton::SavrixButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // Checkable only so that screen readers hear the selected state; the owner decides it.
    setCheckable(true);
}

void SavrixButton::setSelected(bool isSelected, const QString& styleSheet)
{
    selected = isSelected;
    setChecked(isSelected);
    setStyleSheet(styleSheet);
}

void SavrixButton::nextCheckState()
{
    // A click leaves the mark alone: the owner's setSelected sets it.
}
