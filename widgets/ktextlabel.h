#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QTextLayout>

#include <memory>

// A QLabel for one line of plain text that lays the text out once: its size and every
// paint reuse that layout while the text, font and alignment stay the same. Any other
// use (rich text, wrapping, a pixmap, a frame, margins) is left to QLabel.
class KTextLabel : public QLabel
{
    Q_OBJECT
public:
    explicit KTextLabel(QWidget* parent = nullptr);
    ~KTextLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool isPlainLine() const;
    // The laid-out text for the current text and font; null when isPlainLine() fails.
    const QTextLayout* line() const;

    mutable std::unique_ptr<QTextLayout> layout;
    mutable QString layoutText;
    mutable QFont layoutFont;
    mutable qreal textWidth = 0;
    mutable qreal textHeight = 0;
};
