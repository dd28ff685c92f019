#include "window/savrixmenustyle.h"
#include "shell/savrixcommon.h"

#include "host/kdrawhelper.h"
#include "host/klitestyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QSysInfo>
#include <QWidget>

// QProxyStyle takes ownership of baseStyle. The width is used exactly as passed, without scaledPx,
// so the caller has to scale it.
SavrixMenuStyle::SavrixMenuStyle(QStyle* baseStyle, int width)
    : QProxyStyle(baseStyle), desktopFrameWidth(scaledPx(35)), panelWidth(width)
{
}

int SavrixMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                 const QWidget* widget) const
{
    switch (metric) {
    case PM_MenuPanelWidth:
        // The border is there for the host's shadow; a menu the host made opaque (no
        // compositing manager) would show it as a grey block around its items.
        if (widget && widget->isWindow() && !widget->testAttribute(Qt::WA_TranslucentBackground))
            return 0;
        return panelWidth;
    case PM_MenuDesktopFrameWidth:
        return desktopFrameWidth;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void SavrixMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const
{
    // Both menu cases below inset by this width, so frame and panel share one edge and the border
    // around them stays unpainted.
    const int m = pixelMetric(PM_MenuPanelWidth, option, widget);
    switch (element) {
    case PE_FrameMenu: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QColor(QStringLiteral("#ededed")));
        painter->setBrush(Qt::NoBrush);
        const int round = scaledPx(4);
        painter->drawRoundedRect(option->rect.adjusted(m, m, -m, -m), round, round,
                                 Qt::RelativeSize);
        painter->restore();
        return;
    }
    case PE_PanelMenu:
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->fillPath(KDrawHelper::getBoundPath(option->rect.adjusted(m, m, -m, -m),
                                                    scaledPx(4), 15),
                          Qt::white);
        painter->restore();
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void SavrixMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case CE_MenuItem:
        // The type and version check must pass before the static_cast. A CE_MenuItem option that
        // fails it paints nothing and does not reach the base style.
        if (option && option->type == QStyleOption::SO_MenuItem && option->version >= 1)
            drawMenuItem(*static_cast<const QStyleOptionMenuItem*>(option), painter, widget);
        return;
    case CE_MenuEmptyArea:
        painter->fillRect(option->rect, Qt::white);
        return;
    default:
        QProxyStyle::drawControl(element, option, painter, widget);
    }
}

QSize SavrixMenuStyle::itemIconSize(const QStyleOptionMenuItem& opt) const
{
    // An item without an icon still gets a 16 by 16 place, so its text does not start at the
    // margin.
    if (opt.icon.availableSizes(QIcon::Normal, QIcon::Off).isEmpty())
        return KLiteStyle::dpiScaledSize(16, 16);
    const int limit = scaledPx(20);
    const int w = opt.maxIconWidth != 0 ? opt.maxIconWidth : limit;
    // With scaledPx(20) equal to 20, a maxIconWidth of 0 asks for 20 - 4 = 16 pixels, and one of
    // 32 asks for 32 - 8 = 24. actualSize may return less than asked, but not more.
    const int shrink = opt.maxIconWidth > limit ? 8 : 4;
    return opt.icon.actualSize(QSize(w - shrink, w - shrink), QIcon::Normal, QIcon::Off);
}

QRect SavrixMenuStyle::itemTextRect(const QStyleOptionMenuItem& opt) const
{
    QRect textRect = opt.rect;
    // setLeft keeps the right edge, so the rectangle gets narrower. At scale 1 a 16 pixel icon
    // puts the text at 8 + 16 + 8 = 32.
    textRect.setLeft(opt.rect.left() + itemIconSize(opt).width() + 2 * scaledPx(8));
    return textRect;
}

void SavrixMenuStyle::drawMenuItem(const QStyleOptionMenuItem& opt, QPainter* p,
                                   const QWidget* widget) const
{
    const QSize iconSize = itemIconSize(opt);
    const int margin = scaledPx(8);
    const bool enabled = opt.state & State_Enabled;
    p->save();
    // A disabled item gets no hover even when selected.
    if (enabled && (opt.state & State_Selected)) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        const int inset = scaledPx(2);
        p->fillPath(KDrawHelper::getBoundPath(opt.rect.adjusted(inset, inset, -inset, -inset),
                                              scaledPx(2), 15),
                    QColor(0, 0, 0, 25));
    }

    const QRect iconRect(opt.rect.left() + margin, opt.rect.top(), iconSize.width(),
                         opt.rect.height());
    if (!opt.icon.isNull())
        opt.icon.paint(p, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled,
                       QIcon::Off);

    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(scaledPx(12));
    p->setFont(font);
    p->setPen(QColor(QStringLiteral("#666666")));
    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip
                | Qt::TextShowMnemonic;
    // TextHideMnemonic drops the underline but still removes the ampersand from the text.
    if (!styleHint(SH_UnderlineShortcut, &opt, widget))
        flags |= Qt::TextHideMnemonic;
    p->drawText(itemTextRect(opt), flags, opt.text);
    p->restore();
}

QSize SavrixMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                        const QSize& size, const QWidget* widget) const
{
    if (type != CT_MenuItem)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // The cast gives null for a null option or one of another type, and the result is then an
    // invalid size.
    const auto* opt = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!opt)
        return QSize();
    switch (opt->menuItemType) {
    case QStyleOptionMenuItem::Normal:
    case QStyleOptionMenuItem::DefaultItem: {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        // A menu 200 wide with a panel width of 10 caps its items at 180. The height only has a
        // lower bound.
        s.setWidth(qMin(s.width(), opt->rect.width() - 2 * pixelMetric(PM_MenuPanelWidth)));
        s.setHeight(qMax(s.height(), scaledPx(28)));
#ifdef Q_OS_WIN
        // Added after the cap, so qMin does not cut this extra width.
        if (QSysInfo::WindowsVersion < 0x0080)
            s.rwidth() += scaledPx(22);
#endif
        return s;
    }
    case QStyleOptionMenuItem::Separator:
        return KLiteStyle::dpiScaledSize(5, 5);
    default:
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
}
