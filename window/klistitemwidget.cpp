#include "window/klistitemwidget.h"

#include "host/kdrawhelper.h"
#include "host/klitestyle.h"
#include "shell/savrixcommon.h"

#include <QListWidget>
#include <QPainter>

namespace {
QFont rowFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(scaledPx(12));
    return font;
}
} // namespace

KListItemWidget::KListItemWidget(const QString& text, const QIcon& icon, QListWidgetItem* item,
                                 bool large, QWidget* parent)
    : QWidget(parent), text(text), icon(icon), item(item), large(large)
{
}

QStringList KListItemWidget::actorActions() const
{
    return {QAccessibleActionInterface::pressAction()};
}

void KListItemWidget::actorDo(const QString&)
{
    QListWidget* list = item ? item->listWidget() : nullptr;
    if (!list)
        return;
    list->setCurrentItem(item);
    emit list->itemClicked(item);
}

bool KListItemWidget::isSelected() const
{
    return item && item->listWidget() && item->isSelected();
}

void KListItemWidget::enterEvent(QEvent* e)
{
    hovered = 1;
    update();
    QWidget::enterEvent(e);
}

void KListItemWidget::leaveEvent(QEvent* e)
{
    hovered = 0;
    update();
    QWidget::leaveEvent(e);
}

void KListItemWidget::paintEvent(QPaintEvent*)
{
    if (large)
        paintPageRow();
    else
        paintHeaderRow();
}

void KListItemWidget::paintPageRow()
{
    QColor background(0x50, 0x87, 0xe5);
    QColor textColor(Qt::white);
    QIcon::Mode mode = QIcon::Normal;
    if (isSelected()) {
        background = QColor(0x39, 0x66, 0xbf);
        mode = QIcon::Selected;
    } else if (hovered) {
        background = QColor(0x7c, 0xab, 0xf2);
        textColor = QColor(0xbe, 0xd1, 0xf1);
        mode = QIcon::Active;
    }

    QPainter painter(this);
    painter.fillRect(rect(), background);

    const QList<QSize> sizes = icon.availableSizes(mode, QIcon::Off);
    // A mode without an image gives an invalid size, so its height of -1 enters the sum.
    const QSize iconSize = sizes.isEmpty() ? QSize() : sizes.first();
    const QFont font = rowFont();
    // A text wider than the column ("recover from backup") goes on two lines, not cut.
    const QRect textArea(scaledPx(4), 0, width() - 2 * scaledPx(4), height());
    const bool wraps = QFontMetrics(font).horizontalAdvance(text) > textArea.width();
    const int lines = wraps ? 2 : 1;
    const int textHeight = textRect(font, text).height() * lines;
    int top = int(((height() - textHeight - iconSize.height()) + scaledPx(2)) * 0.5);
    if (top < 0)
        top = 0;
    const QRect iconRect(0, top, width(), iconSize.height());
    icon.paint(&painter, iconRect, Qt::AlignCenter, mode, QIcon::Off);

    painter.setFont(font);
    painter.setPen(textColor);
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | (wraps ? Qt::TextWordWrap : 0);
    painter.drawText(QRect(textArea.left(), iconRect.bottom() + scaledPx(4), textArea.width(),
                           scaledPx(16) * lines),
                     flags, text);
}

void KListItemWidget::paintHeaderRow()
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(KDrawHelper::getBoundPath(rect(), scaledPx(6), KDrawHelper::TopLeft),
                     QColor(0x50, 0x87, 0xe5));

    if (isSelected() || hovered) {
        painter.setBrush(isSelected() ? QColor(0x39, 0x66, 0xbf) : QColor(0x7c, 0xab, 0xf2));
        painter.drawRoundedRect(rect().adjusted(5, 5, -5, -5), 5, 5);
    }

    icon.paint(&painter, QRect(rect().left() + scaledPx(10), rect().top(), scaledPx(26), height()),
               Qt::AlignCenter, QIcon::Normal, QIcon::Off);

    const QFont font = rowFont();
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Right edge kept clear of the rounded selection's inset.
    const QRect textArea = rect().adjusted(scaledPx(36), 0, -5, 0);
    int flags = Qt::AlignLeft | Qt::AlignVCenter;
    // A translation longer than the Chinese title goes on two lines instead of being cut.
    if (QFontMetrics(font).horizontalAdvance(text) > textArea.width())
        flags |= Qt::TextWordWrap;
    painter.drawText(textArea, flags, text);
}
