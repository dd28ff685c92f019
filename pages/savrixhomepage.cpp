#include "pages/savrixhomepage.h"

#include "host/klitestyle.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "pages/ksecureitem.h"
#include "shell/kbackupoptionmgr.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/kgiflabel.h"
#include "widgets/savrixiconbutton.h"
#include "widgets/savrixiconbuttonex.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QString labelStyle(const char* colour, double size)
{
    return QStringLiteral("QLabel {color:%2;font-size:%1px; font-family:'Microsoft YaHei';}")
        .arg(scaledPx(size))
        .arg(QLatin1String(colour));
}

KBackupOptionMgr* optionMgr()
{
    return SavrixManagerInstance::instance()->backupOptionMgr();
}

// Called from the slots for the user's own switching, not from refresh or the change notification,
// so a state that is merely displayed isn't counted as a switch.
void postSwitchEvent(const QString& name, bool on)
{
    postUsageEvent(QStringLiteral("switch"),
                   {{QStringLiteral("name"), name},
                    {QStringLiteral("status"), on ? QStringLiteral("open") : QStringLiteral("close")},
                    {QStringLiteral("position"), QStringLiteral("backup_home")}});
}
}

SavrixHomePage::SavrixHomePage(QWidget* parent) : QWidget(parent)
{
    // Connected before the page is built. A change that arrives early finds no local row and is
    // dropped, and the refresh at the first show reads the state anew.
    connect(optionMgr(), &KBackupOptionMgr::notifyBackupSwitchStateChanged, this,
            &SavrixHomePage::onNotifyBackupSwitchChanged);
}

// Local backup weighs more: without it the level is Low even with roaming on. Local alone gives
// Mid, and both give High.
QString SavrixHomePage::levelText(bool localOn, bool roaming)
{
    if (!localOn)
        return tr("Low");
    return roaming ? tr("High") : tr("Mid");
}

// Follows the same cases as levelText, so a new level has to be added to both.
QString SavrixHomePage::levelColour(bool localOn, bool roaming)
{
    if (!localOn)
        return QStringLiteral("#d94748");
    return roaming ? QStringLiteral("#5087e5") : QStringLiteral("#FC8D45");
}

void SavrixHomePage::showEvent(QShowEvent* e)
{
    if (!initialized) {
        // Made inside the first-show branch, so that later shows don't connect again and refresh
        // several times for one change.
        connect(SavrixManagerInstance::instance(), &SavrixManagerInstance::userInfoChanged, this,
                &SavrixHomePage::onUpdateUserInfo);
        build();
        initialized = true;
    }
    // Runs after build, because it fills labels that build leaves empty.
    refresh();
    QWidget::showEvent(e);
}

void SavrixHomePage::build()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(KLiteStyle::dpiScaledMargins(50, 60, 0, 0));
    top->setSpacing(scaledPx(17));
    animationLabel = new KGifLabel(this, gifPath(QStringLiteral("localbackup")));
    animationLabel->setObjectName(QStringLiteral("animationLabel"));
    animationLabel->setAutoPlay(false);
    top->addWidget(animationLabel, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(KLiteStyle::dpiScaledMargins(0, 70, 0, 0));
    texts->setSpacing(scaledPx(22));
    modeLabel = new QLabel(this);
    modeLabel->setObjectName(QStringLiteral("modeLabel"));
    modeLabel->setFixedHeight(scaledPx(30));
    modeLabel->setStyleSheet(labelStyle("#424242", 28));
    texts->addWidget(modeLabel);
    texts->addSpacing(scaledPx(14));

    auto* count = new QHBoxLayout;
    count->setContentsMargins(0, 0, 0, 0);
    count->setSpacing(0);
    auto* before = new QLabel(tr("Have been backed up "), this);
    before->setStyleSheet(labelStyle("#424242", 28));
    fileCountLabel = new QLabel(this);
    fileCountLabel->setObjectName(QStringLiteral("fileCountLabel"));
    fileCountLabel->setStyleSheet(labelStyle("#3a8cd8", 28));
    auto* after = new QLabel(tr(" Files"), this);
    after->setStyleSheet(labelStyle("#424242", 28));
    for (QLabel* label : {before, fileCountLabel, after}) {
        label->setFixedHeight(scaledPx(30));
        count->addWidget(label);
    }
    count->addStretch();
    texts->addLayout(count);

    retentionButton = new SavrixIconButtonEx(this, false, 0);
    retentionButton->setObjectName(QStringLiteral("retentionButton"));
    retentionButton->setTitleStyleSheet(labelStyle("#666666", 14));
    // The line has no icon: its empty icon button is no stop for the keyboard.
    if (auto* icon = retentionButton->findChild<SavrixIconButton*>())
        icon->setFocusPolicy(Qt::NoFocus);
    texts->addWidget(retentionButton);
    texts->addStretch();
    top->addLayout(texts);
    top->addStretch();
    page->addLayout(top);

    page->addSpacing(scaledPx(60));

    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(KLiteStyle::dpiScaledMargins(32, 0, 32, 0));
    dividerRow->setSpacing(0);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("QWidget{background-color:#ededed}"));
    dividerRow->addWidget(divider);
    page->addLayout(dividerRow);

    auto* protection = new QHBoxLayout;
    // The last row's text keeps a margin from the window's edge.
    protection->setContentsMargins(KLiteStyle::dpiScaledMargins(50, 24, 24, 0));
    protection->setSpacing(0);
    // The gaps give way before the rows' texts do: longer translations still fit.
    const auto addGap = [protection] {
        protection->addSpacerItem(new QSpacerItem(scaledPx(115), 0, QSizePolicy::Preferred));
    };
    auto* levelColumn = new QVBoxLayout;
    levelColumn->setContentsMargins(0, 0, 0, 0);
    levelColumn->setSpacing(scaledPx(3));
    auto* levelHeading = new QLabel(tr("document insurance level"), this);
    levelHeading->setFixedWidth(scaledPx(80));
    levelHeading->setAlignment(Qt::AlignCenter);
    levelHeading->setWordWrap(true);
    levelHeading->setStyleSheet(labelStyle("#b3b3b3", 12));
    levelColumn->addWidget(levelHeading);
    levelLabel = new QLabel(this);
    levelLabel->setObjectName(QStringLiteral("levelLabel"));
    levelLabel->setFixedWidth(scaledPx(80));
    levelLabel->setAlignment(Qt::AlignCenter);
    levelColumn->addWidget(levelLabel);
    levelColumn->addStretch();
    protection->addLayout(levelColumn);
    addGap();

    independent = isIndependentMode();
    if (!independent) {
        localItem = new KSecureItem(
            this, SecureItemInfo{tr("Backup to local"), tr("Open backup"), tr("Opened"),
                                 tr("It is recommended to turn on automatic backup and retrieve "
                                    "backup documents when power failure, shutdown or unexpected "
                                    "shutdown of Ovix occurs"),
                                 QStringLiteral("autobackup"), QStringLiteral("checkbox-uncheck"),
                                 QStringLiteral("tick")});
        localItem->setObjectName(QStringLiteral("localItem"));
        localItem->setBaseWidth(scaledPx(155));
        connect(localItem, &KSecureItem::buttonClicked, this, &SavrixHomePage::onTurnOnLocalBackup);
        protection->addWidget(localItem);
        addGap();
    }
    roamingItem = new KSecureItem(
        this, SecureItemInfo{roamingFeatureName(), tr("Turn on synchronization"), tr("Opened"),
                             roamingDescription(), QStringLiteral("cloudsync"),
                             QStringLiteral("checkbox-uncheck"), QStringLiteral("tick")});
    roamingItem->setObjectName(QStringLiteral("roamingItem"));
    roamingItem->setBaseWidth(scaledPx(155));
    connect(roamingItem, &KSecureItem::buttonClicked, this, &SavrixHomePage::onTurnOnAutoRoaming);
    protection->addWidget(roamingItem);
    protection->addStretch(1);
    page->addLayout(protection);
    page->addStretch();
}

// Independent mode counts as local protection even with the option off, so the level there is Mid
// or High.
bool SavrixHomePage::localProtectionOn() const
{
    // Known since the page was built: the local row exists, or it does not.
    return optionMgr()->isBackupEnabled() || (initialized ? independent : isIndependentMode());
}

void SavrixHomePage::refresh()
{
    if (roamingItem) {
        if (!isLoggedIn()) {
            // Comes before the display is set to off, so that a reply still on its way for the
            // earlier sign-in isn't taken up afterwards.
            m_roaming.forget();
            setRoamingShown(false);
        } else {
            // The row keeps its last state until the reply reaches onGetRoamingMode.
            m_roaming.send(this);
        }
    }
    // Read once for both the retention line and the file count, so the two speak of the same
    // period.
    const int days = saveCycle();
    updateRetention(days);
    KBackupOptionMgr* options = optionMgr();
    if (modeLabel) {
        // The order matters if both tests are true: increment wins over smart. Timed backup has no
        // test of its own and is what remains.
        if (options->isIncrementMode())
            modeLabel->setText(tr("Increment backup"));
        else if (options->isSmartMode())
            modeLabel->setText(tr("Smart backup"));
        else
            modeLabel->setText(tr("Time backup"));
    }
    if (fileCountLabel) {
        // With 30 days, the files are counted from the date 30 days before today.
        const QDate since = QDate::currentDate().addDays(-days);
        fileCountLabel->setText(QString::number(
            SavrixManagerInstance::instance()->fileInfoManager()->backupFileCount(since)));
    }
    // Absent in independent mode, where there is no local switch to show.
    if (localItem) {
        localItem->setProtectionOn(options->isBackupEnabled());
        localItem->updateButton();
        updateLevel();
    }
}

// Changes what is shown and not the user's setting, so it also suits replies and sign-out.
// roamingOn is set first because updateLevel reads it.
void SavrixHomePage::setRoamingShown(bool on)
{
    roamingOn = on;
    if (roamingItem) {
        roamingItem->setProtectionOn(on);
        roamingItem->updateButton();
    }
    updateLevel();
}

// Works out the level from the option manager and roamingOn, not from the rows, so it is right
// even before the local row has been updated.
void SavrixHomePage::updateLevel()
{
    if (!levelLabel)
        return;
    const bool local = localProtectionOn();
    const QString style =
        QStringLiteral("QLabel {color:%2;font-size:%1px; font-family:'Microsoft YaHei';}")
            .arg(scaledPx(24))
            .arg(levelColour(local, roamingOn));
    // Setting a style sheet polishes the label anew: only when the colour changes.
    if (levelLabel->styleSheet() != style)
        levelLabel->setStyleSheet(style);
    levelLabel->setText(levelText(local, roamingOn));
}

// Puts the number of days into the line and its tool tip; 30 gives "The backup file is saved for
// 30 days".
void SavrixHomePage::updateRetention(int days)
{
    if (!retentionButton)
        return;
    const QString title = QStringLiteral("%1%2%3").arg(tr("The backup file is saved for "),
                                                       QString::number(days), tr(" days"));
    retentionButton->setTitle(title);
    retentionButton->setToolTip(
        QStringLiteral("<p>%1%2%3</p><p>%4</p>")
            .arg(tr("Your current backup documents keep a "), QString::number(days),
                 tr(" day save cycle."),
                 days == 90 ? QString() : tr("You can select more time periods in the settings page")));
    retentionButton->setLinkText(QString());
    retentionButton->setLinkClickable(false);
    retentionButton->setAccessibleName(title);
}

void SavrixHomePage::onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse)
{
    // A reply to a request older than the user's own change would undo it.
    if (!m_roaming.accept(taskId))
        return;
    // A failed request is passed on as well: isOn gets bOk and decides what the row shows.
    if (roamingItem)
        setRoamingShown(KRoamingModeRequest::isOn(bOk, reponse));
}

void SavrixHomePage::onUpdateUserInfo()
{
    // Covers signing in and signing out alike, since refresh asks for the login state itself.
    refresh();
}

void SavrixHomePage::onChangeSaveCycle()
{
    // The cycle affects the retention line and the start date of the file count, so both are
    // worked out again.
    refresh();
}

void SavrixHomePage::onEnableAutoRoaming(bool bEnable)
{
    // Signed out, the click leads to the sign-in and changes nothing. The wish isn't remembered
    // here, so the user has to click again afterwards.
    if (!isLoggedIn()) {
        showLogin();
        return;
    }
    // Drops the request under way before the mode changes; its reply could carry the old mode and
    // turn the row back.
    m_roaming.forget();
    setRoamingMode(bEnable);
    if (roamingItem)
        setRoamingShown(bEnable);
    postSwitchEvent(QStringLiteral("sync_auto"), bEnable);
}

void SavrixHomePage::onTurnOnAutoRoaming()
{
    onEnableAutoRoaming(true);
}

void SavrixHomePage::onTurnOnLocalBackup()
{
    if (!localItem)
        return;
    // If the manager answers with its change signal, onNotifyBackupSwitchChanged updates the row
    // too. The update below then finds the state already shown and leaves the button alone.
    optionMgr()->setBackupEnabled(true);
    localItem->setProtectionOn(true);
    localItem->updateButton();
    updateLevel();
    // Stands after the test for the row, so nothing is reported in independent mode.
    postSwitchEvent(QStringLiteral("backup_enable"), true);
}

void SavrixHomePage::onNotifyBackupSwitchChanged(bool)
{
    if (!localItem)
        return;
    // Asks the manager for the state instead of using the signal's argument, so the row and the
    // level rest on the same source.
    localItem->setProtectionOn(optionMgr()->isBackupEnabled());
    localItem->updateButton();
    updateLevel();
}
