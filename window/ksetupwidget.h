#pragma once

#include <QWidget>

class SavrixButton;

// The "Setup" button area below the navigation rows; shown selected (and inert) while the
// settings page is open.
class KSetupWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KSetupWidget(QWidget* parent, bool setupEnabled = true);

    void setSetupEnabled(bool enable);
    bool isSetupEnabled() const { return setupEnabled; }

Q_SIGNALS:
    void setupBtnClicked();

public Q_SLOTS:
    void onSetupBtnClicked();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    SavrixButton* button = nullptr;
    bool setupEnabled = true;
};
