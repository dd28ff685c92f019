#pragma once

#include <QCheckBox>

// A check box whose text wraps to the width it is given instead of running past its window;
// text() stays the whole text.
class KWrapCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit KWrapCheckBox(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRect textRect(const QRect& whole) const;
};
