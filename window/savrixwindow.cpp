#include "savrixwindow.h"

#include "crashrecover/kcrashrecoverwidget.h"
#include "host/kcloudservice.h"
#include "host/kdrawhelper.h"
#include "host/klitestyle.h"
#include "host/klitewidgets.h"
#include "host/vorn.h"
#include "kplaceholderpage.h"
#include "cloudbackup/kcloudbackupwidget.h"
#include "localbackup/klocalbackuppage.h"
#include "pages/savrixhomepage.h"
#include "pages/savrixsetupwidget.h"
#include "repair/krepairdochomewidget.h"
#include "klistitemwidget.h"
#include "ksetupwidget.h"
#include "savrixtitlewidget.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/kaccessibility.h"
#include "widgets/kfocusring.h"
#include "widgets/savrixpictextbutton.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Describes one navigation row before buildNavigation turns it into a list item and its widget.
struct NavEntry
{
    int pageType;
    // Large rows are 98 by 98 before scaling, the others 98 by 42.
    bool large;
    QString text;
    QString iconNames;
};

const char* kBackImages = "back-normal;back-hover;back-click";
}

SavrixWindow::SavrixWindow(QWidget* parent) : QWidget(parent)
{
    // Registering the types by name lets signals that carry them be delivered through queued
    // connections.
    qRegisterMetaType<FileInfoCategory>("FileInfoCategory");
    qRegisterMetaType<BackupCenterPageType>("BackupCenterPageType");
    // The shadow has to exist first: the window size below and the layout margins in buildContent
    // are both taken from it.
    shadow = new KLiteBoxShadow(this, 0, scaledPx(4), scaledPx(30), QColor(0, 0, 0, 76), 0);
    setWindowFlags(Qt::FramelessWindowHint);
    shadow->initFrame(this);
    setFixedSize(shadow->caculateSize(KLiteStyle::dpiScaledSize(812, 520)));
    setWindowTitle(tr("Backup Center"));
    // The destructor undoes this call and the next one, so the two places must be kept in step.
    KAccessibility::install();
    KFocusRing::instance();
    buildContent();
    // Needs the navList that buildContent creates. It leaves no row selected; showPage rebuilds
    // the rows and switchPage then picks one.
    buildNavigation(PageHome);
    setProperty("qtspyName", QVariant(QLatin1String("BackupCenterWindow")));
    // Publishes the window as a plain pointer that other code can read from the application
    // object.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty("pBackupCenterWindow",
                         QVariant::fromValue(static_cast<void*>(this)));
}

SavrixWindow::~SavrixWindow()
{
    // Nothing of the add-on's code may stay registered with the application.
    KFocusRing::release();
    KAccessibility::uninstall();
    // Clears the published pointer, so the property does not keep the address of a destroyed
    // window.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty("pBackupCenterWindow", QVariant::fromValue(static_cast<void*>(nullptr)));
}

void SavrixWindow::buildContent()
{
    auto* outer = new QHBoxLayout(this);
    // The margins keep all content off the area where the shadow is drawn.
    outer->setContentsMargins(shadow ? shadow->shadowMargins() : QMargins());
    outer->setSpacing(0);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    navList = new QListWidget(this);
    navList->setObjectName(QStringLiteral("navList"));
    navList->setContentsMargins(0, 0, 0, 0);
    navList->setStyleSheet(
        QStringLiteral("QListWidget{ background: #5087e5; border:0px; border-top-left-radius:%1px}")
            .arg(scaledPx(6)));
    navList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    navList->setFixedWidth(scaledPx(98));
    // Uses itemClicked rather than a change of the current row, so arrow keys and the
    // setCurrentRow calls in this class do not switch pages.
    connect(navList, &QListWidget::itemClicked, this, &SavrixWindow::onSwitchContentWidget);
    navList->setAccessibleName(tr("Pages"));
    // The focus ring is white on the blue column.
    navList->setProperty("savrixDarkBackground", true);
    // The filter lets the keyboard open the highlighted row and restores the highlight when the
    // list loses focus.
    navList->installEventFilter(this);
    left->addWidget(navList);

    setupWidget = new KSetupWidget(this, true);
    setupWidget->setObjectName(QStringLiteral("setupWidget"));
    setupWidget->setCursor(Qt::PointingHandCursor);
    setupWidget->setFixedSize(KLiteStyle::dpiScaledSize(98, 76));
    setupWidget->setProperty("savrixDarkBackground", true);
    connect(setupWidget, &KSetupWidget::setupBtnClicked, this, &SavrixWindow::onOpenSetupPage);
    left->addWidget(setupWidget);
    outer->addLayout(left);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    titleWidget = new SavrixTitleWidget(this);
    titleWidget->setObjectName(QStringLiteral("titleWidget"));
    titleWidget->setFixedHeight(scaledPx(42));
    connect(titleWidget, &SavrixTitleWidget::titleMousePress, this, &SavrixWindow::onMousePress);
    connect(titleWidget, &SavrixTitleWidget::titleMouseRelease, this,
            &SavrixWindow::onMouseRelease);
    connect(titleWidget, &SavrixTitleWidget::titleMouseMove, this, &SavrixWindow::onMouseMove);
    right->addWidget(titleWidget);

    pageStack = new QStackedWidget(this);
    pageStack->setObjectName(QStringLiteral("pageStack"));
    // Tooltips of the pages are the white box of the increment backup's help, not the
    // platform's yellow.
    pageStack->setStyleSheet(
        QStringLiteral("QListWidget{border-bottom-right-radius:%1px}"
                       "QToolTip{background-color:#ffffff;color:#333333;border:1px solid #cccccc;"
                       "padding:%2px;font-family:'Microsoft YaHei';font-size:%3px;}")
            .arg(scaledPx(6))
            .arg(scaledPx(4))
            .arg(scaledPx(12)));
    right->addWidget(pageStack);
    outer->addLayout(right);

    // The pages come with their own subsystems; until then each place holds a stand-in.
    const char* pageNames[] = {"home", "local", "cloud", "repair", "crashRecover", "setup"};
    KLocalBackupPage* localPage = nullptr;
    // Each page goes in at the index equal to its type, which is what lets switchPage use a type
    // as a stack index. The order also matters for the setup page: its signal is connected only if
    // the local page was built earlier in the loop.
    for (int type = PageHome; type <= PageSetup; ++type) {
        QWidget* page = nullptr;
        if (type == PageHome) {
            page = new SavrixHomePage(this);
            page->setObjectName(QStringLiteral("homePage"));
        } else if (type == PageSetup) {
            auto* setup = new SavrixSetupWidget(this);
            setup->setObjectName(QStringLiteral("setupPage"));
            if (localPage)
                connect(setup, &SavrixSetupWidget::changeSaveCycle, localPage,
                        &KLocalBackupPage::onChangeSaveCycle);
            page = setup;
        } else if (type == PageLocal) {
            auto* local = new KLocalBackupPage(this);
            // A press on the title bar reaches the local page in two steps: onMousePress handles
            // it and then emits this signal.
            connect(this, &SavrixWindow::titleMousePress, local, &KLocalBackupPage::onTitleMousePress);
            connect(local, &KLocalBackupPage::openSetup, this, &SavrixWindow::onOpenSetupPage);
            connect(this, &SavrixWindow::searchBackupFile, local,
                    &KLocalBackupPage::onSearchBackupFile);
            page = local;
            localPage = local;
        } else if (type == PageCloud) {
            page = new KCloudBackupWidget(this);
        } else if (type == PageRepair) {
            page = new KRepairDocHomeWidget(this);
        } else if (type == PageCrashRecover) {
            auto* crash = new KCrashRecoverWidget(this);
            // onUpdateTitle has two overloads, so the one with the back flag is picked explicitly.
            connect(crash, &KCrashRecoverWidget::updateTitle, this,
                    QOverload<const QString&, const bool>::of(&SavrixWindow::onUpdateTitle));
            connect(crash, &KCrashRecoverWidget::pageTypeChanged, this,
                    &SavrixWindow::onPageTypeChanged);
            connect(crash, &KCrashRecoverWidget::setPrePage, this, &SavrixWindow::onSetPrePage);
            connect(crash, &KCrashRecoverWidget::viewEarlierBakcups, this,
                    &SavrixWindow::onViewEarlierBackups);
            // Before the window's own close, so the page still reports as built.
            connect(titleWidget, &SavrixTitleWidget::closeWindow, crash, &KCrashRecoverWidget::onClose);
            page = crash;
        } else {
            page = new KPlaceholderPage(QString::fromLatin1(pageNames[type]), this);
        }
        pageStack->insertWidget(type, page);
    }

    // Qt calls slots in the order they were connected, so the crash page's onClose from the loop
    // above runs before this close.
    connect(titleWidget, &SavrixTitleWidget::closeWindow, this, &QWidget::close);
    connect(titleWidget, &SavrixTitleWidget::minisizeWindow, this, &SavrixWindow::onMinisize);
    connect(titleWidget, &SavrixTitleWidget::backBtnClicked, this, &SavrixWindow::onBackPrePage);

    // Alt+Left (or the Back key) is the title bar's back button, wherever the focus is.
    auto* back = new QShortcut(QKeySequence::Back, this);
    // Emitting the title bar's own signal takes the same path as a click. The check keeps the
    // shortcut without effect while the button only shows a title.
    connect(back, &QShortcut::activated, this, [this] {
        if (titleWidget->backBtn->isActive())
            emit titleWidget->backBtnClicked();
    });

    // The starting state is set directly, because navTypes is still empty at this point and there
    // are no rows to look up.
    resetBackButton();
    setupWidget->setSetupEnabled(true);
    pageStack->setCurrentIndex(0);
    navList->setCurrentRow(0);
    pageType = PageHome;
}

// Rebuilds all the rows. The type matters only for the crash recovery row, which exists just while
// that page is asked for. No row is selected at the end, so the caller has to select one, as
// switchPage does.
void SavrixWindow::buildNavigation(int type)
{
    QVector<NavEntry> entries;
    entries.append({PageHome, false, tr("Backup Center"),
                    QStringLiteral("backupcenter;backupcenter;backupcenter")});
    entries.append({PageLocal, true, tr("local backup"),
                    QStringLiteral("localbackup-normal;localbackup-normal;localbackup-normal")});
    entries.append({PageCloud, true, tr("cloud backup"),
                    QStringLiteral("cloudbackup-normal;cloudbackup-normal;cloudbackup-normal")});
    // The repair row is left out only when both conditions hold. The crash recovery row is then
    // row 3 instead of row 4, which is why a row number must go through navTypes and cannot serve
    // as a page type.
    if (!(vorn::product::versionID() == 0
          && vorn::product::isSupported(QStringLiteral("OvixPlusVersion"))))
        entries.append({PageRepair, true, tr("repairDoc"),
                        QStringLiteral("repairdoc-normal;repairdoc-normal;repairdoc-normal")});
    if (type == PageCrashRecover)
        entries.append({PageCrashRecover, true, tr("recover from backup"),
                        QStringLiteral("recover-normal;recover-normal;recover-normal")});

    navList->clear();
    navTypes.clear();
    for (const NavEntry& entry : entries) {
        auto* item = new QListWidgetItem(navList);
        // The row paints its text itself; screen readers read it from the item.
        item->setData(Qt::AccessibleTextRole, entry.text);
        // The list takes the row height from this hint and not from the widget placed on the item.
        item->setSizeHint(entry.large ? KLiteStyle::dpiScaledSize(98, 98)
                                      : KLiteStyle::dpiScaledSize(98, 42));
        auto* row = new KListItemWidget(entry.text, makeIcon(entry.iconNames), item, entry.large,
                                        navList);
        row->setMouseTracking(true);
        row->setContentsMargins(0, 0, 0, 0);
        row->setCursor(Qt::PointingHandCursor);
        if (entry.pageType == PageCrashRecover)
            row->setVisible(true);
        navList->setItemWidget(item, row);
        // Appended once per item in the same loop, so that index and row stay equal.
        navTypes.append(entry.pageType);
    }
    navList->setCurrentRow(-1);
    navList->clearSelection();
}

// Brings the window to the front on the pointer's screen. The page changes only if the window was
// hidden; one that is visible or minimised keeps its current page.
void SavrixWindow::showPage(int type)
{
    buildNavigation(type);
    if (isHidden())
        switchPage(type);
    centreOnPointerScreen();
    // Changing the flags hides a visible window, so this comes before show(), and wasVisible has
    // to be read after it.
    if (type == PageOnTop)
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // show() alone leaves a minimised window minimised; a window just shown is on top.
    const bool wasVisible = isVisible();
    if (isMinimized())
        showNormal();
    else
        show();
    if (wasVisible)
        raise();
    activateWindow();
    // Sent on the first call only. The answer is handled in onGetRoamingMode.
    if (!roamingRequested) {
        roamingRequest.send(this);
        roamingRequested = true;
    }
}

void SavrixWindow::centreOnPointerScreen()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a screen the window stays where it is.
    if (!primary)
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* pointerScreen = QGuiApplication::screenAt(QCursor::pos());
    QScreen* screen = pointerScreen;
    QPoint target;
    // This branch adds no screen origin, so it relies on the primary screen starting at (0, 0).
    if (screens.size() < 2 || !pointerScreen || pointerScreen == primary) {
        screen = primary;
        const QRect area = primary->geometry();
        target = QPoint((area.width() - width()) / 2, (area.height() - height()) / 2);
    } else {
        const QRect area = pointerScreen->geometry();
        // On a second screen that starts at x = 1920 and is 1920 wide, a window 872 wide goes to
        // 1920 + 524 = 2444.
        target = QPoint(area.x() + (area.width() - width()) / 2,
                        area.y() + (area.height() - height()) / 2);
    }
    // A window larger than its screen would start with its title bar out of reach; one
    // wider than it keeps the right end of its body (the close button) on the screen, and
    // the title bar runs on from there.
    const QRect available = screen->availableGeometry();
    // With an available right edge of 799 and a body whose right edge is at 870 inside the window,
    // x becomes -71, and the body then ends exactly at 799.
    if (width() > available.width())
        target.setX(available.right() - clientRect().right());
    else
        target.setX(qMax(target.x(), available.left()));
    // A window 900 high on a screen 800 high would be centred at -50. With an available top of 0
    // it is moved to 0 and runs off at the bottom instead.
    target.setY(qMax(target.y(), available.top()));
    move(target);
}

// The type and the stack index can differ: PageRecoverFinished shows the PageCrashRecover page
// with another of its views, while pageType keeps the requested type.
void SavrixWindow::switchPage(int type)
{
    int index = type;
    const char* slot = nullptr;
    if (type == PageCloud || type == PageCrashRecover) {
        slot = "onShowMainContent";
    } else if (type == PageRecoverFinished) {
        index = PageCrashRecover;
        slot = "onShowRecoverFinished";
    }
    // Done before the page's slot runs at the end, so a title that the page sets from there is not
    // wiped.
    resetBackButton();
    setupWidget->setSetupEnabled(true);
    const bool hasPage = index >= PageHome && index <= PageSetup;
    // A type outside the range leaves the shown page in place, but pageType still changes below.
    if (hasPage)
        pageStack->setCurrentIndex(index);
    // Rows stand for page types; a page without a row selects nothing.
    navList->setCurrentRow(hasPage ? int(navTypes.indexOf(index)) : -1);
    pageType = type;
    QWidget* page = pageStack->currentWidget();
    // The slot is looked up by its full signature first, so a page that lacks it is skipped. The
    // direct call finishes before switchPage returns.
    if (hasPage && slot && page
        && page->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0)
        QMetaObject::invokeMethod(page, slot, Qt::DirectConnection);
}

// The button also serves as the title text, so text and images are emptied along with the active
// state.
void SavrixWindow::resetBackButton()
{
    titleWidget->backBtn->setActive(false);
    titleWidget->backBtn->setText(QString());
    titleWidget->backBtn->setImages(QString());
}

// The position tells what led to the local page: a navigation row, going back from another page,
// or the crash page's link to earlier backups.
void SavrixWindow::postLocalPageEvent(const QString& position)
{
    QHash<QString, QString> fields;
    fields.insert(QStringLiteral("pagetype"), QStringLiteral("local_backup"));
    fields.insert(QStringLiteral("position"), position);
    fields.insert(QStringLiteral("role"), userTypeText());
    postUsageEvent(QStringLiteral("page"), fields);
}

// Runs for a click and for a press key from eventFilter; in both cases the current row is already
// the chosen one.
void SavrixWindow::onSwitchContentWidget()
{
    const int row = navList->currentRow();
    if (row < 0 || row >= navTypes.size())
        return;
    const int type = navTypes.at(row);
    // Choosing the page that is already open changes nothing and posts no event. From the setup
    // page, pageType is PageSetup, so the row of the page the user came from works again.
    if (type == pageType)
        return;
    switchPage(type);
    if (type == PageLocal)
        postLocalPageEvent(QStringLiteral("switch_page"));
}

// Opens the local page without posting a usage event or adding to the history.
void SavrixWindow::onOpenBackupManager()
{
    switchPage(PageLocal);
}

void SavrixWindow::onOpenSetupPage()
{
    // Saved first because switchPage overwrites pageType. Coming from PageCloud, the history ends
    // with PageCloud and the back button returns there.
    prePages.append(pageType);
    switchPage(PageSetup);
    // Has to follow switchPage, which clears the button.
    titleWidget->backBtn->setActive(true);
    titleWidget->backBtn->setText(tr("Back"));
    titleWidget->backBtn->setImages(QString::fromLatin1(kBackImages));
    // While the setup page is open its entry is disabled, so clicking it cannot add PageSetup to
    // the history.
    setupWidget->setSetupEnabled(false);
}

// Has the same effect as the overload below with bEnableBack false.
void SavrixWindow::onUpdateTitle(const QString& title)
{
    titleWidget->backBtn->setActive(false);
    titleWidget->backBtn->setText(title);
    titleWidget->backBtn->setImages(QString());
    setupWidget->setSetupEnabled(true);
}

// With the back flag the title becomes a clickable back button with arrow images; without it,
// plain text.
void SavrixWindow::onUpdateTitle(const QString& title, const bool bEnableBack)
{
    titleWidget->backBtn->setActive(bEnableBack);
    titleWidget->backBtn->setText(title);
    titleWidget->backBtn->setImages(bEnableBack ? QString::fromLatin1(kBackImages) : QString());
    setupWidget->setSetupEnabled(true);
}

void SavrixWindow::onBackPrePage()
{
    if (prePages.isEmpty())
        return;
    // The entry is removed as it is used, so each press goes back one step. An empty history does
    // nothing.
    const int type = prePages.takeLast();
    switchPage(type);
    if (type == PageLocal)
        postLocalPageEvent(QStringLiteral("backup_setting"));
    resetBackButton();
    setupWidget->setSetupEnabled(true);
}

void SavrixWindow::onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse)
{
    // Reported once, however often the host answers.
    if (!roamingRequest.accept(taskId))
        return;
    const QString mode = reponse.value(QStringLiteral("roamingmode"));
    if (!isLoggedIn())
        return;
    QHash<QString, QString> fields;
    fields.insert(QStringLiteral("name"), QStringLiteral("sync_auto"));
    // A failed request counts as closed, just like a mode other than auto.
    fields.insert(QStringLiteral("status"), bOk && mode == QLatin1String("auto")
                                                ? QStringLiteral("open")
                                                : QStringLiteral("close"));
    fields.insert(QStringLiteral("position"), QStringLiteral("backup_start"));
    postUsageEvent(QStringLiteral("switch"), fields);
}

// Only records the type. The crash page changes its own view, so neither the stack nor the
// highlighted row is touched.
void SavrixWindow::onPageTypeChanged(BackupCenterPageType type)
{
    pageType = type;
}

// Sets where the back button will lead but does not activate it; the page does that through
// updateTitle.
void SavrixWindow::onSetPrePage(BackupCenterPageType type)
{
    prePages.append(type);
}

void SavrixWindow::onViewEarlierBackups(const QString& fileName)
{
    // The page is switched first, so the search runs in the local page once it is the current one.
    switchPage(PageLocal);
    emit searchBackupFile(fileName, CategoryAll);
    postLocalPageEvent(QStringLiteral("crash_recover_page"));
}

void SavrixWindow::onMousePress(QMouseEvent* e)
{
    dragging = true;
    // The pointer's distance from the window's corner: a press at (500, 300) on a window at (400,
    // 280) gives (100, 20).
    dragOffset = e->globalPos() - pos();
    emit titleMousePress();
}

void SavrixWindow::onMouseMove(QMouseEvent* e)
{
    // The left button must be the only one held, although a press of another button also sets
    // dragging.
    if (!dragging || e->buttons() != Qt::LeftButton)
        return;
    const QPoint target = e->globalPos() - dragOffset;
    // Small moves are held back. With a drag distance of 10, going from (500, 300) to (506, 304)
    // gives a length of 10 and moves nothing, while (508, 304) gives 12 and moves the window.
    if ((target - pos()).manhattanLength() > QApplication::startDragDistance()) {
        move(target);
        dragOffset = e->globalPos() - pos();
    }
}

void SavrixWindow::onMouseRelease(QMouseEvent*)
{
    // Further moves are ignored until the next press on the title bar.
    dragging = false;
}

void SavrixWindow::onMinisize()
{
    if (windowState() != Qt::WindowMinimized)
        setWindowState(Qt::WindowMinimized);
}

// The visible body without the shadow, in the window's own coordinates. Painting, centring and
// getGeometry share it.
QRect SavrixWindow::clientRect() const
{
    return shadow ? shadow->caculateClientRect(rect()) : rect();
}

QRect SavrixWindow::getGeometry()
{
    const QRect client = clientRect();
    // Gives the body in screen coordinates, so it is smaller than geometry() when there is a
    // shadow.
    return QRect(mapToGlobal(client.topLeft()), client.size());
}

void SavrixWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The radius matches the corners of the navigation list, title bar and page list, which lie on
    // top of this body.
    painter.drawPath(KDrawHelper::getBoundPath(clientRect(), scaledPx(6), 15));
}

bool SavrixWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == navList) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (KAccessibility::isPressKey(key->key()) && key->modifiers() == Qt::NoModifier) {
                onSwitchContentWidget();
                return true;
            }
            // The arrows move the highlight, which the focus ring shows; the selected look
            // stays on the row of the page shown until Return or Space switches to it.
            int row = navList->currentRow();
            const int last = navList->count() - 1;
            switch (key->key()) {
            case Qt::Key_Up:
                row = row < 0 ? last : qMax(0, row - 1);
                break;
            case Qt::Key_Down:
                row = row < 0 ? 0 : qMin(last, row + 1);
                break;
            case Qt::Key_Home:
            case Qt::Key_PageUp:
                row = 0;
                break;
            case Qt::Key_End:
            case Qt::Key_PageDown:
                row = last;
                break;
            default:
                return QWidget::eventFilter(watched, event);
            }
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                if (row >= 0)
                    navList->selectionModel()->setCurrentIndex(navList->model()->index(row, 0),
                                                               QItemSelectionModel::NoUpdate);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Arrows only move the highlight: leaving the list shows the page's row again.
            const int row = navTypes.indexOf(pageType);
            navList->setCurrentRow(pageStack->currentIndex() == pageType ? row : -1);
            if (navList->currentRow() < 0)
                navList->clearSelection();
        }
    }
    return QWidget::eventFilter(watched, event);
}
