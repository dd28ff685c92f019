#include "widgets/kpreviewcard.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

KPreviewCard::KPreviewCard(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("previewCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const int margin = scaledPx(10);
    layout->setContentsMargins(margin, margin, margin, margin);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("previewText"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFixedWidth(scaledPx(360));
    // The palette alone loses to any style sheet an ancestor of the owner carries, and so
    // would the card's own background.
    label->setStyleSheet(QStringLiteral("QLabel{color:#ffffff;background:transparent;font-family:'Microsoft YaHei';font-size:%1px;}")
                             .arg(scaledPx(12)));
    layout->addWidget(label);
}

void KPreviewCard::setContent(const QString& plain, const QString& rich)
{
    plainText = plain;
    label->setText(rich);
    setAccessibleDescription(plain);
    adjustSize();
}

void KPreviewCard::showBeside(const QRect& globalRow)
{
    adjustSize();
    const QScreen* screen = QGuiApplication::screenAt(globalRow.center());
    const QRect room = screen ? screen->availableGeometry() : QRect(globalRow.topLeft(), QSize(4096, 4096));
    const int gap = scaledPx(6);
    QPoint at(globalRow.right() + gap, globalRow.top());
    if (at.x() + width() > room.right())
        at = QPoint(globalRow.left() + globalRow.width() / 3, globalRow.bottom() + gap);
    if (at.y() + height() > room.bottom())
        at.setY(globalRow.top() - height() - gap);
    at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - width())));
    at.setY(qMax(room.top(), at.y()));
    move(at);
    show();
    raise();
}

void KPreviewCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A little darker than the tips: the card stands over the list's text.
    p.setBrush(QColor(0, 0, 0, 180));
    const qreal radius = KLiteStyle::dpiScaled(3);
    p.drawRoundedRect(rect(), radius, radius);
}
