/*
 * Measures, paints and hit-tests a check box whose label wraps. The style says where the contents
 * go, and the minimum size, height, painting and hit test take that rectangle from one helper,
 * with the same text flags for measuring and drawing, so that they agree.
 */
#include "widgets/kwrapcheckbox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
}

KWrapCheckBox::KWrapCheckBox(QWidget* parent) : QCheckBox(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect KWrapCheckBox::textRect(const QRect& whole) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = whole;
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
}

QSize KWrapCheckBox::minimumSizeHint() const
{
    // The indicator and the longest word: the rest wraps.
    QStyleOptionButton option;
    initStyleOption(&option);
    int word = 0;
    const QStringList words = text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : words)
        word = qMax(word, fontMetrics().horizontalAdvance(part));
    const QSize full = QCheckBox::sizeHint();
    const int textWidth = textRect(QRect(QPoint(0, 0), full)).width();
    // With a hint 200 wide, 180 of it text, and a longest word of 60, this gives 200 - 180 + 60 =
    // 80.
    return QSize(full.width() - textWidth + qMin(word, textWidth), full.height());
}

bool KWrapCheckBox::hasHeightForWidth() const
{
    return !text().isEmpty();
}

int KWrapCheckBox::heightForWidth(int width) const
{
    const QSize full = QCheckBox::sizeHint();
    const QRect room = textRect(QRect(0, 0, width, full.height()));
    const int textHeight =
        fontMetrics().boundingRect(QRect(0, 0, qMax(1, room.width()), 100000), kTextFlags, text()).height();
    // Keeps the hint's spare height around the text: with a font height of 16 and a hint of 20,
    // three lines of 48 need 48 + 20 - 16 = 52.
    return qMax(full.height(), textHeight + full.height() - fontMetrics().height());
}

void KWrapCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString shown = option.text;
    option.text.clear(); // the indicator alone; the text is drawn wrapped below
    painter.drawControl(QStyle::CE_CheckBox, option);
    option.text = shown;
    painter.drawItemText(textRect(rect()), kTextFlags, palette(), isEnabled(), shown, QPalette::WindowText);
}

// The indicator and the text as drawn, not the room right of a short text.
bool KWrapCheckBox::hitButton(const QPoint& pos) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // A null rectangle adds nothing to the union, so without text the indicator alone takes
    // clicks.
    const QRect drawn = text().isEmpty() ? QRect() : fontMetrics().boundingRect(textRect(rect()), kTextFlags, text());
    return indicator.united(drawn).contains(pos);
}
