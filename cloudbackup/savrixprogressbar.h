#pragma once

#include <QWidget>

class QLabel;
class KGifLabel;

// The upload animation with the overall percentage drawn on it.
class SavrixProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit SavrixProgressBar(QWidget* parent = nullptr);

    void setValue(double percent);
    double value() const { return currentValue; }
    QString percentText() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();

    bool initialized = false;
    QLabel* percentLabel = nullptr;
    double currentValue = 0;
};
