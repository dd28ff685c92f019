#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class KxIncBackupTipWidget;

// One line of the backup-mode choice on the settings page: the mode's radio button and,
// by kind, the interval boxes of the timed backup or the help button of the increment one.
class KBackupModeItem : public QWidget
{
    Q_OBJECT
public:
    enum Kind { SmartKind = 0, TimedKind = 1, IncrementKind = 2 };

    KBackupModeItem(QWidget* parent, int kind);

    void setChecked(bool checked);
    bool isChecked() const;
    int itemKind() const { return kind; }

    QRadioButton* radio() const { return radioButton; }
    QLineEdit* hoursBox() const { return hoursEdit; }
    QLineEdit* minutesBox() const { return minutesEdit; }
    QPushButton* help() const { return helpButton; }
    KxIncBackupTipWidget* tip() const { return tipWidget; }

    // The clean-up of an interval box: empty or a leading "0" gives the value in decimal
    // ("" → "0", "07" → "7"); anything else is left as typed.
    static QString normalizeInterval(const QString& text);
    // The interval in minutes that the two box texts give, or -1 when either is not what
    // its validator accepts (0 to 11 hours, 0 to 59 minutes, digits only). Empty is 0.
    static int parseInterval(const QString& hours, const QString& minutes);
    // The style of the settings page's radio buttons, with the text in colour.
    static QString radioStyle(const QString& colour);

Q_SIGNALS:
    void radioButtonClicked(bool checked);
    void editingFinished();

public Q_SLOTS:
    void onEditTextChanged(const QString& text);
    void onRadioButtonClicked(bool checked);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLineEdit* makeBox(int top, const QString& accessibleName);
    void applyEnabledLook();
    void showTip();

    QRadioButton* radioButton = nullptr;
    QLabel* hoursLabel = nullptr;
    QLabel* minutesLabel = nullptr;
    QLabel* hintLabel = nullptr;
    QLineEdit* hoursEdit = nullptr;
    QLineEdit* minutesEdit = nullptr;
    KxIncBackupTipWidget* tipWidget = nullptr;
    QPushButton* helpButton = nullptr;
    bool initialized = false;
    int kind = SmartKind;
};
