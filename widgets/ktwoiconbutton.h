#pragma once

#include "widgets/savrixiconbutton.h"

#include <QString>

// A button that flips between two pictures on every click (the tree's expand arrow).
class KTwoIconButton : public SavrixIconButton
{
    Q_OBJECT
public:
    explicit KTwoIconButton(QWidget* parent = nullptr);

    void setFirstIcon(const QString& name);
    // A string literal would otherwise pick the bool overload below.
    void setFirstIcon(const char* name) { setFirstIcon(QString::fromUtf8(name)); }
    void setSecondIcon(const QString& name);
    // Shows the first (true) or second picture without a signal.
    void setFirstIcon(bool first);
    bool isFirstIcon() const { return firstIcon; }

    QSize sizeHint() const override;

    // Tool tips for while the first or the second picture shows; set by the owner.
    QString firstToolTip;
    QString secondToolTip;
    // Names for screen readers while the first or the second picture shows.
    QString firstName;
    QString secondName;

Q_SIGNALS:
    // Whether the first picture was showing when the user clicked.
    void iconClick(bool bFirstIcon);

public Q_SLOTS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void updateToolTip();

    bool firstIcon = true;
    QString firstIconPath;
    QString secondIconPath;
};
