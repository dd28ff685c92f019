#include "widgets/savrixcombobox.h"

#include <QAbstractItemView>

SavrixCombobox::SavrixCombobox(QWidget* parent) : QComboBox(parent) {}

void SavrixCombobox::showPopup()
{
    popupShown = true;
    QComboBox::showPopup();
    // QComboBox shows nothing without rows; the flag must not claim an open popup then.
    popupShown = view() && view()->window()->isVisible();
}

void SavrixCombobox::hidePopup()
{
    popupShown = false;
    QComboBox::hidePopup();
}
