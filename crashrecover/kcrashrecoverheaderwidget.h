#pragma once

#include <QWidget>

class QCheckBox;

// Column header of the crash recovery list, with the box that ticks every row.
class KCrashRecoverHeaderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KCrashRecoverHeaderWidget(QWidget* parent = nullptr);

    QCheckBox* checkBox = nullptr;

    // The check box style shared with the rows.
    static QString checkBoxStyle();

Q_SIGNALS:
    void signalCheckedChanged(int state);

protected:
    void paintEvent(QPaintEvent* e) override;
};
