#pragma once

#include "widgets/kaccessibility.h"

#include "widgets/savrixpicturebox.h"

// A picture with hover and clicked looks; once clicked it keeps the clicked look.
class SavrixPictureBoxEx : public SavrixPictureBox, public KAccessibleActor
{
    Q_OBJECT
public:
    explicit SavrixPictureBoxEx(QWidget* parent = nullptr);

    void setNormalImage(const QImage& image);
    void setHoverImage(const QImage& image);
    void setClickImage(const QImage& image);

    bool wasClicked() const { return clickedOnce; }

    // A picture that acts: its owner names it (setAccessibleName), the tool tip else.
    QAccessible::Role actorRole() const override;
    QString actorName() const override { return toolTip(); }
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void showImage(const QImage& shown);

    QImage normalImage;
    QImage hoverImage;
    QImage clickImage;
    bool clickedOnce = false;
};
