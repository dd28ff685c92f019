#include "widgets/savrixcombobox.h"

#include <QAbstractItemView>

SavrixCombobox::SavrixCombobox(QWidget* parent) : QComboBox(parent) {}

void SavrixCombobox::showPopup()
{
    const bool wasShown = popupShown;
    popupShown = true;
    QComboBox::showPopup();
    // QComboBox shows nothing without rows; the flag must not claim an open popup then.
    popupShown = view() && view()->window()->isVisible();
    if (popupShown != wasShown)
        emit popupShownChanged(popupShown);
}

void SavrixCombobox::hidePopup()
{
    const bool wasShown = popupShown;
    popupShown = false;
    QComboBox::hidePopup();
    if (wasShown)
        emit popupShownChanged(false);
}
