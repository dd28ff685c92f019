#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

// The small frameless window that explains the increment backup while its help button is
// hovered.
class KxIncBackupTipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KxIncBackupTipWidget(QWidget* parent);

    QLabel* textLabel() const { return label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QLabel> label;
};
