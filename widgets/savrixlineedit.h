#pragma once

#include <QLineEdit>
#include <QString>

// A line edit with a home-made hint: the hint is set as real text, and a text equal to
// hintText counts as empty.
class SavrixLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit SavrixLineEdit(QWidget* parent = nullptr);

    QString hintText;
    QString currentText;

Q_SIGNALS:
    void mouseRelease();

public Q_SLOTS:
    void onTextEdited(QString text);
    void onTextChanged(QString text);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};
