#include "widgets/savrixbutton.h"

SavrixButton::SavrixButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void SavrixButton::setSelected(bool isSelected, const QString& styleSheet)
{
    selected = isSelected;
    setStyleSheet(styleSheet);
}
