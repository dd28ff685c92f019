#pragma once

#include <QComboBox>

// A combo box that remembers whether its popup is open.
class SavrixCombobox : public QComboBox
{
    Q_OBJECT
public:
    explicit SavrixCombobox(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;
    bool isPopupShown() const { return popupShown; }

private:
    bool popupShown = false;
};
