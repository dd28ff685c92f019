#pragma once

#include <QPushButton>

// A push button whose look is entirely the style sheet its owner hands over with the
// selected state (the page keeps a selected and an unselected template).
class SavrixButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SavrixButton(const QString& text, QWidget* parent = nullptr);

    void setSelected(bool selected, const QString& styleSheet);
    bool isSelected() const { return selected; }

protected:
    void nextCheckState() override;

private:
    bool selected = false;
};
