#include "pages/kaccountinfowidget.h"

#include "host/kcloudservice.h"
#include "host/klitestyle.h"
#include "host/ksettings.h"
#include "shell/savrixcommon.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/khoverbackground.h"
#include "widgets/savrixiconbutton.h"
#include "widgets/savrixlabel.h"
#include "window/savrixmenu.h"
#include "window/savrixmenustyle.h"

#include <QAction>
#include <QBitmap>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Stored in each action's "menuItem" property and read back in onMenuTriggered(). A missing
// property reads as 0, which is MenuUserCenter, so a new action needs a number of its own.
enum MenuItem { MenuUserCenter = 0, MenuLogout = 3 };

const char kDefaultUserCenterUrl[] = "https://account.savrix.example/usercenter";

// The menu style shrinks the icon into its slot, so the picture is handed over at twice
// its size to stay sharp.
QIcon menuIcon(const QString& name)
{
    QPixmap pixmap(iconPath(name));
    // Without a picture the action gets an empty icon and still shows its text.
    if (pixmap.isNull())
        return QIcon();
    return QIcon(pixmap.scaled(qRound(pixmap.width() * 2.0), qRound(pixmap.height() * 2.0),
                               Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// Cuts the picture to an ellipse that fills it, then squeezes it into a square, which turns the
// ellipse into a circle. An 80 by 40 picture grows to 320 by 160, is masked, and ends as 20 by 20
// at normal scaling, so one that is not square comes out distorted. An unreadable file gives a
// null pixmap, which paintEvent() skips.
QPixmap circularAvatar(const QString& path)
{
    QPixmap pixmap(path);
    if (pixmap.isNull())
        return pixmap;
    // Masking at four times the size and scaling down smoothly gives a soft round edge.
    pixmap = pixmap.scaled(qRound(pixmap.width() * 4.0), qRound(pixmap.height() * 4.0),
                           Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QBitmap mask(pixmap.size());
    mask.fill(Qt::color0);
    {
        // The inner scope ends the painter before setMask() reads the bitmap. Pixels left at
        // color0 become transparent, those drawn in color1 stay.
        QPainter maskPainter(&mask);
        maskPainter.setPen(Qt::color1);
        maskPainter.setBrush(Qt::color1);
        maskPainter.drawEllipse(0, 0, mask.width(), mask.height());
    }
    pixmap.setMask(mask);
    return pixmap.scaled(KLiteStyle::dpiScaledSize(20, 20), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
}
} // namespace

// The address from the settings wins; one that is missing or only blanks falls back to the
// built-in default.
QString userCenterUrl()
{
    KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("savrix"));
    const QString url = settings.value(QStringLiteral("usercenterurl")).toString().trimmed();
    return url.isEmpty() ? QString::fromLatin1(kDefaultUserCenterUrl) : url;
}

KAccountInfoWidget::KAccountInfoWidget(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);

    auto* layout = new QHBoxLayout(this);
    // The left margin leaves room for the painted avatar.
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(30, 0, 2, 0));
    layout->setSpacing(0);

    nameLabel = new SavrixLabel(this, Qt::AlignLeft);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    // On the inner label: the kit's own label style would otherwise win over the parent's.
    nameLabel->setLabelStyleSheet(QStringLiteral("QLabel {color:#666666;font-family:'Microsoft YaHei';"
                                                 "font-size:%1px;font-weight:normal;}")
                                      .arg(scaledPx(12)));
    layout->addWidget(nameLabel);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch();
    arrowButton = new SavrixIconButton(this);
    arrowButton->setObjectName(QStringLiteral("arrowButton"));
    arrowButton->setIconName(QStringLiteral("down-arrow"));
    // The widget paints the hover look itself; the button's default white would show as a
    // box on the grey title bar.
    arrowButton->setBackgroundColors({QColor(0, 0, 0, 0)});
    arrowButton->setAccessibleName(tr("Account menu"));
    column->addWidget(arrowButton);
    column->addStretch();
    layout->addSpacing(scaledPx(2));
    layout->addLayout(column);
    // There is no login check on this path: onUpdateUserInfo() hides the arrow while nobody is
    // signed in.
    connect(arrowButton, &QAbstractButton::clicked, this, &KAccountInfoWidget::onPopupMenu);

    buildMenu();

    // Not single-shot, so it keeps ticking until it is stopped. Ticks while the menu is open end
    // at the visibility check in onPopupMenu().
    hoverTimer = new QTimer(this);
    hoverTimer->setObjectName(QStringLiteral("hoverTimer"));
    connect(hoverTimer, &QTimer::timeout, this, &KAccountInfoWidget::onTimer);

    // From here on the label, the arrow and the timer exist, which onUpdateUserInfo() relies on;
    // before this it returns at once.
    initialized = true;
    onUpdateUserInfo();

    connect(SavrixManagerInstance::instance(), &SavrixManagerInstance::userInfoChanged, this,
            &KAccountInfoWidget::onUpdateUserInfo);
}

void KAccountInfoWidget::buildMenu()
{
    menu = new SavrixMenu(this);
    menu->setObjectName(QStringLiteral("accountMenu"));
    menu->setFixedWidth(scaledPx(158));
    auto* menuStyle = new SavrixMenuStyle(nullptr, scaledPx(26));
    // setStyle() does not take ownership, so the menu is made the parent and the style is deleted
    // with it.
    menuStyle->setParent(menu);
    menu->setStyle(menuStyle);

    auto* userCenter = new QAction(menuIcon(QStringLiteral("usercenter")), tr("User Center"), menu);
    userCenter->setProperty("menuItem", int(MenuUserCenter));
    menu->addAction(userCenter);
    auto* logoutAction = new QAction(menuIcon(QStringLiteral("logout")), tr("Logout"), menu);
    logoutAction->setProperty("menuItem", int(MenuLogout));
    menu->addAction(logoutAction);

    connect(menu, &QMenu::triggered, this, &KAccountInfoWidget::onMenuTriggered);
    // Lets eventFilter() see the menu hide, which is where the pressed look ends.
    menu->installEventFilter(this);
}

void KAccountInfoWidget::onUpdateUserInfo()
{
    if (!initialized)
        return;
    UserInfo info;
    getUserInfo(info);
    const int maxWidth = scaledPx(55);
    nameLabel->setText(info.isLogin ? info.nickName : tr("Unlogin"), maxWidth);
    arrowButton->setVisible(info.isLogin);
    // The resting pointer opens the menu only for a signed-in user.
    if (!info.isLogin)
        hoverTimer->stop();
    update();
}

void KAccountInfoWidget::onPopupMenu()
{
    if (menu->isVisible())
        return;
    state = 2;
    update();
    // Shifted by the panel's transparent border so that the items line up with our left edge;
    // the items keep their width whether the host leaves that border or not.
    menu->stylize();
    const int panel = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu);
    menu->setFixedWidth(scaledPx(158) - 2 * scaledPx(26) + 2 * panel);
    menu->execAt(mapToGlobal(QPoint(-panel, height() - panel + scaledPx(2))));
}

void KAccountInfoWidget::onTimer()
{
    onPopupMenu();
}

void KAccountInfoWidget::onMenuTriggered(QAction* action)
{
    if (!action)
        return;
    switch (action->property("menuItem").toInt()) {
    case MenuUserCenter:
        openUrlSignedIn(userCenterUrl());
        break;
    case MenuLogout:
        logout();
        break;
    default:
        break;
    }
}

bool KAccountInfoWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only look at the hide: the menu's own handling of it ends its modal run.
    if (watched == menu && event->type() == QEvent::Hide) {
        state = 0;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void KAccountInfoWidget::enterEvent(QEvent* e)
{
    // While the menu is open the state has to stay 2, so entering changes nothing then. Otherwise
    // the hover look starts at once, and the menu follows after a second's rest if the user is
    // signed in.
    if (!menu->isVisible()) {
        if (isLoggedIn())
            hoverTimer->start(1000);
        state = 1;
        update();
    }
    QWidget::enterEvent(e);
}

void KAccountInfoWidget::leaveEvent(QEvent* e)
{
    // Stopped in either case, so a pointer that only passes over does not open the menu later. The
    // look is reset here only if the menu is closed; otherwise eventFilter() does it on hide.
    hoverTimer->stop();
    if (!menu->isVisible()) {
        state = 0;
        update();
    }
    QWidget::leaveEvent(e);
}

void KAccountInfoWidget::mousePressEvent(QMouseEvent* e)
{
    state = 2;
    update();
    QWidget::mousePressEvent(e);
}

void KAccountInfoWidget::mouseReleaseEvent(QMouseEvent* e)
{
    // The position is relative to the widget, and the far edges are outside: at a height of 30, y
    // = 29 still counts and y = 30 does not.
    const bool inside = rect().contains(e->pos());
    state = inside ? 1 : 0;
    update();
    // A press that is dragged off the widget and released is no click.
    if (!inside)
        return;
    activate();
}

void KAccountInfoWidget::activate()
{
    if (!isLoggedIn()) {
        showLogin();
        return;
    }
    onPopupMenu();
}

QString KAccountInfoWidget::actorName() const
{
    // The full text rather than what the label has room for, and an empty string while there is no
    // label.
    return nameLabel ? nameLabel->fullText() : QString();
}

QStringList KAccountInfoWidget::actorActions() const
{
    return {QAccessibleActionInterface::pressAction()};
}

// The action name can be ignored because actorActions() offers just one.
void KAccountInfoWidget::actorDo(const QString&)
{
    activate();
}

void KAccountInfoWidget::keyPressEvent(QKeyEvent* e)
{
    // Auto-repeat is left out so that a held key activates once. Other keys go on to the base
    // class.
    if (KAccessibility::isPressKey(e->key()) && !e->isAutoRepeat()) {
        activate();
        return;
    }
    QWidget::keyPressEvent(e);
}

void KAccountInfoWidget::paintEvent(QPaintEvent*)
{
    UserInfo info;
    getUserInfo(info);
    // The backup path is used when the first one is empty. A signed-out user gets the "unloggin"
    // icon even if a path is still set.
    QString path = info.avatarPath.isEmpty() ? info.avatarPathBackup : info.avatarPath;
    if (!info.isLogin || path.isEmpty())
        path = iconPath(QStringLiteral("unloggin"));

    QPainter painter(this);
    painter.save();
    khoverbackground::paint(painter, rect(), state);
    const QPixmap avatar = circularAvatar(path);
    // Centred vertically: a height of 30 and an avatar of 20 give y = 5. At normal scaling it
    // spans x = 5 to 25, inside the left margin of 30 that the constructor reserves.
    if (!avatar.isNull())
        painter.drawPixmap(scaledPx(5), (height() - avatar.height()) / 2, avatar);
    painter.restore();
}
