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

Q_SIGNALS:
    // The popup opened or closed (not emitted when a shown popup is only refitted).
    void popupShownChanged(bool shown);

private:
    bool popupShown = false;
};
