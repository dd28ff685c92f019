#include "pages/savrixsetupwidget.h"

#include "host/klitestyle.h"
#include "host/savrixhelper.h"
#include "pages/kbackupmodeitem.h"
#include "shell/kbackupoptionmgr.h"
#include "shell/platform.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/ktipsdialog.h"
#include "widgets/kwrapcheckbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QAbstractItemView>
#include <QHelpEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The drive line: a long drive name gives way, cut in its middle with the whole name as
// tool tip, so that the line never runs past the page.
class KDriveLineLabel : public QLabel
{
public:
    using QLabel::QLabel;

    void setParts(const QString& title, const QString& drive)
    {
        m_title = title;
        m_drive = drive;
        relayout();
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        relayout();
    }

private:
    void relayout()
    {
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(scaledPx(14));
        const QFontMetrics metrics(font);
        const QString caption = SavrixSetupWidget::tr("(current drive:%1)");
        const int room = width() - metrics.horizontalAdvance(m_title)
                         - metrics.horizontalAdvance(caption.arg(QString())) - scaledPx(4);
        const QString shown = metrics.elidedText(m_drive, Qt::ElideMiddle, qMax(0, room));
        setToolTip(shown == m_drive ? QString() : m_drive);
        setText(QStringLiteral("<span style=\"font-size:%1px;font-family:'Microsoft YaHei';color:#333333;"
                               "margin:0px 0px 0px 0px\">%2</span><span style=\"font-size:%1px;"
                               "font-family:'Microsoft YaHei';color:#999999;margin:0px 0px 0px 0px\">%3</span>")
                    .arg(scaledPx(14))
                    .arg(m_title.toHtmlEscaped(), caption.arg(shown).toHtmlEscaped()));
    }

    QString m_title;
    QString m_drive;
};

constexpr int kShownNameRole = SavrixSetupWidget::ShownDriveNameRole;

// The drive box: the closed box shows the current drive's short name, not its whole name
// cut off mid-letter, and its tool tip the whole name.
class KDriveComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

    // The width the closed box has for its text.
    int textWidth()
    {
        // The style sheet's font and borders count only once the widget is polished, and this is
        // called before the box is first shown.
        ensurePolished();
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        // At least 1, so that the eliding code never gets a zero or negative width from a very
        // narrow box.
        return qMax(1, field.width() - 2);
    }

protected:
    // Draws the box as usual but swaps the text in the local style option only. The item itself
    // keeps its whole name, so currentText() and the tool tip are unaffected. An item without a
    // short name has no data under the role and is drawn with its own text.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        const QString shown = currentData(kShownNameRole).toString();
        if (!shown.isEmpty())
            opt.currentText = shown;
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }

    // Answers the tool tip event itself, because the closed box may show a shortened name;
    // returning true keeps the base class from handling it again.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), currentText(), this);
            return true;
        }
        return QComboBox::event(e);
    }
};

bool allDifferent(const QStringList& shown)
{
    return QSet<QString>(shown.cbegin(), shown.cend()).size() == shown.size();
}

// Each drive by its whole name where it fits, else by its last folders whole ("…/a" for
// "/srv/drives/a"), as many as fit: a name cut inside a word ("…ives/a") reads as neither.
// Empty when the forms would not tell the drives apart.
QStringList trailingFolderNames(const QStringList& folders, const QString& pattern,
                                const QFontMetrics& metrics, int width)
{
    const QString dots(QChar(0x2026));
    QStringList shown;
    for (const QString& folder : folders) {
        const QString whole = pattern.arg(folder);
        if (metrics.horizontalAdvance(whole) <= width) {
            shown.append(whole);
            continue;
        }
        const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString best;
        for (int kept = parts.size() - 1; kept >= 1; --kept) {
            const QString candidate = pattern.arg(dots + QLatin1Char('/') + parts.mid(parts.size() - kept).join(QLatin1Char('/')));
            if (metrics.horizontalAdvance(candidate) <= width) {
                best = candidate;
                break;
            }
        }
        // A last folder too long for the box is cut at its start.
        shown.append(best.isEmpty() ? metrics.elidedText(whole, Qt::ElideLeft, width) : best);
    }
    return allDifferent(shown) ? shown : QStringList();
}

// Short forms of names that stay as different as the names: the drives' folders often
// differ only near their ends ("/media/a drive", "/media/b drive"), sometimes elsewhere.
QStringList distinctShortNames(const QStringList& names, const QFontMetrics& metrics, int width)
{
    const auto distinct = allDifferent;
    for (const Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight}) {
        QStringList shown;
        for (const QString& name : names)
            shown.append(metrics.elidedText(name, mode, width));
        if (distinct(shown))
            return shown;
    }
    // Around the first character in which each name differs from the one most like it.
    const QString dots(QChar(0x2026));
    QStringList shown;
    for (const QString& name : names) {
        int common = 0;
        for (const QString& other : names) {
            if (&other == &name)
                continue;
            int same = 0;
            while (same < name.size() && same < other.size() && name.at(same) == other.at(same))
                ++same;
            common = qMax(common, same);
        }
        const int start = qMax(0, common - 3);
        if (start == 0) {
            shown.append(metrics.elidedText(name, Qt::ElideRight, width));
            continue;
        }
        const int rest = qMax(0, width - metrics.horizontalAdvance(dots));
        shown.append(dots + metrics.elidedText(name.mid(start), Qt::ElideRight, rest));
    }
    return shown;
}


KBackupOptionMgr* optionMgr()
{
    return SavrixManagerInstance::instance()->backupOptionMgr();
}

// The title is placed at the top left over a zero margin, so it takes no room of its own. A group
// with a title must leave space through its layout's top margin, as the save cycle group does with
// 30.
QString groupStyle(const char* colour)
{
    return QStringLiteral("QGroupBox{border:none;margin-top:0px;font-size:%1px;color:%2;"
                          "font-family:'Microsoft YaHei';}"
                          "QGroupBox::title{subcontrol-origin:margin;subcontrol-position:top left;}")
        .arg(scaledPx(14))
        .arg(QLatin1String(colour));
}

// arg() fills the lowest placeholder first, so the size is passed before the colour although the
// colour stands first in the text.
QString labelStyle(const char* colour)
{
    return QStringLiteral("QLabel {color:%2;font-family:'Microsoft YaHei';font-size:%1px;}")
        .arg(scaledPx(14))
        .arg(QLatin1String(colour));
}

// Creating the layout with the group as parent installs it there and gives the group ownership.
// The top margin is passed unscaled, since the scaling is done here.
QVBoxLayout* groupLayout(QGroupBox* group, int top)
{
    auto* layout = new QVBoxLayout(group);
    layout->setAlignment(Qt::AlignLeft);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(2, top, 0, 0));
    layout->setSpacing(scaledPx(10));
    return layout;
}

// Reports a setting's new state; the position is fixed to this page, with the same text that the
// roaming switch is given in build.
void postSwitch(const QString& name, const QString& status)
{
    postUsageEvent(QStringLiteral("switch"), {{QStringLiteral("name"), name},
                                              {QStringLiteral("status"), status},
                                              {QStringLiteral("position"), QStringLiteral("backup_setting")}});
}
}

// Only the manager's signal is connected here, so the slot can run before the page is built.
// updateSwitch copes with that by returning while there is no switch.
SavrixSetupWidget::SavrixSetupWidget(QWidget* parent) : QWidget(parent)
{
    connect(optionMgr(), &KBackupOptionMgr::notifyBackupSwitchStateChanged, this,
            &SavrixSetupWidget::onNotifyBackupSwitchChanged);
}

SavrixSetupWidget::~SavrixSetupWidget()
{
    // Closing a window takes the focus from its boxes, which ends their editing: nothing
    // may be stored for it by a page that is half gone.
    if (timedItem)
        disconnect(timedItem, nullptr, this, nullptr);
}

void SavrixSetupWidget::showEvent(QShowEvent* e)
{
    // Runs once. The current drive must be known before build, because the drive list picks its
    // selected entry by it, and user changes are connected only when there are controls to
    // refresh.
    if (!initialized) {
        initialized = true;
        currentDrive = savrix::platform::driveOfPath(SavrixHelper::backupPath());
        build();
        connect(SavrixManagerInstance::instance(), &SavrixManagerInstance::userInfoChanged, this,
                &SavrixSetupWidget::onUpdateUserInfo);
    }
    // Done on every show, not just the first, so settings changed elsewhere while the page was
    // hidden are picked up.
    refresh();
    QWidget::showEvent(e);
}

void SavrixSetupWidget::build()
{
    const bool independent = isIndependentMode();
    auto* page = new QVBoxLayout(this);
    // Wrapped texts keep a margin from the window's right edge.
    page->setContentsMargins(KLiteStyle::dpiScaledMargins(33, 0, 24, 0));
    page->setSpacing(scaledPx(35));

    localGroup = new QGroupBox(this);
    localGroup->setObjectName(QStringLiteral("localGroup"));
    localGroup->setStyleSheet(groupStyle("#333333"));
    QVBoxLayout* local = groupLayout(localGroup, 30);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(scaledPx(10));
    auto* localTitle = new QLabel(tr("Backup to local"), localGroup);
    localTitle->setStyleSheet(labelStyle("#333333"));
    header->addWidget(localTitle);
    if (!independent) {
        // Its recommendation is long: it wraps within the page.
        backupSwitch = new KWrapCheckBox(localGroup);
        backupSwitch->setObjectName(QStringLiteral("backupSwitch"));
        backupSwitch->setAccessibleName(tr("Backup to local"));
        backupSwitch->setMinimumHeight(scaledPx(20));
        backupSwitch->setCursor(Qt::PointingHandCursor);
        backupSwitch->setStyleSheet(KRoamingSwitch::switchStyle(QStringLiteral("#999999"), 14));
        connect(backupSwitch, &QCheckBox::stateChanged, this, &SavrixSetupWidget::onBackupSwitchChanged);
        header->addWidget(backupSwitch);
    }
    // The switch shrinks towards it and wraps its text; no wider than its text otherwise,
    // so its focus ring hugs it.
    header->addStretch();
    local->addLayout(header);
    smartItem = new KBackupModeItem(localGroup, KBackupModeItem::SmartKind);
    smartItem->setObjectName(QStringLiteral("smartItem"));
    timedItem = new KBackupModeItem(localGroup, KBackupModeItem::TimedKind);
    timedItem->setObjectName(QStringLiteral("timedItem"));
    incrementItem = new KBackupModeItem(localGroup, KBackupModeItem::IncrementKind);
    incrementItem->setObjectName(QStringLiteral("incrementItem"));
    for (KBackupModeItem* item : {smartItem, timedItem, incrementItem}) {
        connect(item, &KBackupModeItem::radioButtonClicked, this, &SavrixSetupWidget::onBackupModeSwitch);
        local->addWidget(item);
    }
    connect(timedItem, &KBackupModeItem::editingFinished, this, &SavrixSetupWidget::onTimeIntervalChange);
    page->addWidget(localGroup);

    auto* cycleGroup = new QGroupBox(tr("Backup save cycle"), this);
    cycleGroup->setObjectName(QStringLiteral("cycleGroup"));
    cycleGroup->setStyleSheet(groupStyle("#424242"));
    auto* cycles = new QHBoxLayout(cycleGroup);
    cycles->setAlignment(Qt::AlignLeft);
    cycles->setContentsMargins(KLiteStyle::dpiScaledMargins(2, 30, 0, 0));
    cycles->setSpacing(0);
    cycle30Radio = new QRadioButton(tr("30 days"), cycleGroup);
    cycle30Radio->setObjectName(QStringLiteral("cycle30Radio"));
    cycle90Radio = new QRadioButton(tr("90 days"), cycleGroup);
    cycle90Radio->setObjectName(QStringLiteral("cycle90Radio"));
    cycles->addWidget(cycle30Radio);
    cycles->addSpacing(scaledPx(28));
    cycles->addWidget(cycle90Radio);
    cycles->addStretch();
    for (QRadioButton* radio : {cycle30Radio, cycle90Radio}) {
        radio->setStyleSheet(KBackupModeItem::radioStyle(QStringLiteral("#333333")));
        connect(radio, &QRadioButton::clicked, this, &SavrixSetupWidget::onBackupSaveCycleChange);
    }
    page->addWidget(cycleGroup);

    auto* roamingGroup = new QGroupBox(this);
    roamingGroup->setObjectName(QStringLiteral("roamingGroup"));
    roamingGroup->setStyleSheet(groupStyle("#333333"));
    QVBoxLayout* roaming = groupLayout(roamingGroup, 0);
    auto* roamingHeader = new QHBoxLayout;
    roamingHeader->setContentsMargins(0, 0, 0, 0);
    roamingHeader->setSpacing(0);
    auto* roamingTitle = new QLabel(tr("%1:").arg(roamingFeatureName()), roamingGroup);
    roamingTitle->setStyleSheet(labelStyle("#333333"));
    auto* roamingHint = new QLabel(tr("(%1)").arg(roamingDescription()), roamingGroup);
    roamingHint->setStyleSheet(labelStyle("#999999"));
    roamingHint->setWordWrap(true);
    roamingHeader->addWidget(roamingTitle);
    roamingHeader->addWidget(roamingHint, 1);
    roaming->addLayout(roamingHeader);
    roamingCheckBox = new KRoamingSwitch(QStringLiteral("backup_setting"), this);
    roamingCheckBox->setObjectName(QStringLiteral("roamingCheckBox"));
    roamingCheckBox->setStyleSheet(KRoamingSwitch::switchStyle(QStringLiteral("#333333"), 12));
    roamingCheckBox->setTextFollowsBox(false);
    connect(roamingCheckBox, &QCheckBox::stateChanged, this, &SavrixSetupWidget::onAutoRoamingChanged);
    roaming->addWidget(roamingCheckBox);
    page->addWidget(roamingGroup);

    if (!independent)
        buildDrives(page);
    page->addStretch();
}

void SavrixSetupWidget::buildDrives(QLayout* pageLayout)
{
    auto* section = new QVBoxLayout;
    section->setContentsMargins(KLiteStyle::dpiScaledMargins(3, 0, 0, 0));
    section->setSpacing(scaledPx(15));
    driveLabel = new KDriveLineLabel(this);
    driveLabel->setObjectName(QStringLiteral("driveLabel"));
    // The page's width decides, not the drive name's length.
    driveLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    driveLabel->setTextFormat(Qt::RichText);
    section->addWidget(driveLabel);

    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignLeft);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* box = new KDriveComboBox(this);
    driveComboBox = box;
    driveComboBox->setObjectName(QStringLiteral("driveComboBox"));
    driveComboBox->setAccessibleName(tr("Set up local backup stored disk:"));
    driveComboBox->setStyleSheet(
        QStringLiteral("QComboBox {width:%1px;font-size:%2px; font-family:'Microsoft YaHei';"
                       "color:#333333;border:1px solid %5;border-radius:%3px}"
                       "QComboBox::drop-down {border-top-right-radius: %3px;"
                       "border-bottom-right-radius: %3px;}"
                       "QComboBox::down-arrow {image: url(%4);}"
                       "QComboBox QAbstractItemView {border:1px solid %5;border-radius:%3px;"
                       "selection-color:#333333;selection-background-color:rgba(00, 00, 00, 6%);"
                       "outline:0px;}")
            .arg(scaledPx(108))
            .arg(scaledPx(12))
            .arg(scaledPx(2))
            .arg(iconPath(QStringLiteral("down-arrow")), QStringLiteral("rgba(00,00,00,20%)")));
    {
        const QSignalBlocker blocker(driveComboBox);
        int index = 0;
        int selected = 0;
        QStringList roots = savrix::platform::fixedDrives();
        const bool listed = std::any_of(roots.cbegin(), roots.cend(), [this](const QString& root) {
            return savrix::platform::sameDrive(root, currentDrive);
        });
        // A folder on no offered drive: its own drive is offered first, so that the box
        // and the line above name the same drive, and a refused change has a place to
        // return to.
        if (!listed && !currentDrive.isEmpty())
            roots.prepend(currentDrive);
        QStringList names;
        QStringList folders;
        for (const QString& root : qAsConst(roots)) {
            folders.append(savrix::platform::driveName(root));
            names.append(tr("%1 drive").arg(folders.constLast()));
        }
        // The width first: it polishes the box, whose style sheet sets the font measured.
        const int room = box->textWidth();
        const QFontMetrics metrics(box->font());
        // Whole names where they fit; else the drives' last folders, whole; else cut names.
        QStringList shortNames = trailingFolderNames(folders, tr("%1 drive"), metrics, room);
        if (shortNames.isEmpty())
            shortNames = distinctShortNames(names, metrics, room);
        int widest = 0;
        for (const QString& root : qAsConst(roots)) {
            if (savrix::platform::sameDrive(root, currentDrive))
                selected = index;
            driveLetters.insert(index, root);
            const QString& name = names.at(index);
            driveComboBox->insertItem(index, name);
            driveComboBox->setItemData(index, name, Qt::ToolTipRole);
            if (shortNames.at(index) != name)
                driveComboBox->setItemData(index, shortNames.at(index), kShownNameRole);
            // The list may draw in its own font or in the box's.
            widest = std::max({widest, QFontMetrics(box->font()).horizontalAdvance(name),
                               box->view()->fontMetrics().horizontalAdvance(name)});
            ++index;
        }
        driveComboBox->setCurrentIndex(selected);
        // The open list shows whole names, so that drives alike in the closed box are told
        // apart there.
        driveComboBox->view()->setTextElideMode(Qt::ElideLeft);
        driveComboBox->view()->setMinimumWidth(widest + scaledPx(24));
    }
    connect(driveComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SavrixSetupWidget::oncomboBoxDriveIndexChange);
    row->addWidget(driveComboBox);
    row->addStretch();
    section->addLayout(row);
    if (auto* box = qobject_cast<QBoxLayout*>(pageLayout))
        box->addLayout(section);
}

void SavrixSetupWidget::refresh()
{
    if (!initialized || !smartItem)
        return;
    KBackupOptionMgr* options = optionMgr();
    KBackupModeItem* current = options->isIncrementMode() ? incrementItem
                               : options->isSmartMode()   ? smartItem
                                                          : timedItem;
    current->setChecked(true);
    updateSwitch();
    showInterval();
    {
        const bool ninety = saveCycle() != 30;
        const QSignalBlocker block30(cycle30Radio);
        const QSignalBlocker block90(cycle90Radio);
        (ninety ? cycle90Radio : cycle30Radio)->setChecked(true);
    }
    roamingCheckBox->requestMode(this);
    updateDriveLine();
}

void SavrixSetupWidget::setModeItemsEnabled(bool enabled)
{
    for (KBackupModeItem* item : {smartItem, timedItem, incrementItem}) {
        if (item)
            item->setEnabled(enabled);
    }
}

// Makes the switch match the manager's stored state, along with its hint, tool tip and the mode
// items. Slots call it after storing, after a declined question and on outside changes, so the
// display is always derived from the stored value. Without a switch it returns early and leaves
// the mode items as they are.
void SavrixSetupWidget::updateSwitch()
{
    if (!backupSwitch)
        return;
    KBackupOptionMgr* options = optionMgr();
    const bool on = options ? options->isBackupEnabled() : true;
    {
        // Both ways: the switch also goes off when it was turned off elsewhere.
        const QSignalBlocker blocker(backupSwitch);
        // Not setChecked: set back inside the box's own click (a declined question), that
        // leaves QCheckBox thinking it last reported "off", so the next off-click would
        // report nothing. setCheckState keeps its record of the reported state right.
        backupSwitch->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    backupSwitch->setText(on ? QString()
                             : tr("(It is recommended to turn on automatic backup and retrieve "
                                  "backup documents when power failure, shutdown or unexpected "
                                  "shutdown of Ovix occurs)"));
    backupSwitch->setToolTip(on ? tr("Close local backup") : QString());
    // The modes can be chosen only while local backup is on.
    setModeItemsEnabled(backupSwitch->isChecked());
}

// The interval is stored in minutes and split over two boxes: 135 gives 135 / 60 = 2 hours and 135
// % 60 = 15 minutes. Both boxes are blocked so that filling them does not look like an edit.
void SavrixSetupWidget::showInterval()
{
    if (!timedItem || !timedItem->hoursBox() || !timedItem->minutesBox())
        return;
    const int interval = optionMgr()->interval();
    const QSignalBlocker blockHours(timedItem->hoursBox());
    const QSignalBlocker blockMinutes(timedItem->minutesBox());
    timedItem->hoursBox()->setText(QString::number(interval / 60));
    timedItem->minutesBox()->setText(QString::number(interval % 60));
}

void SavrixSetupWidget::updateDriveLine()
{
    if (!driveLabel)
        return;
    static_cast<KDriveLineLabel*>(driveLabel)->setParts(tr("Set up local backup stored disk:"),
                                                      savrix::platform::driveName(currentDrive));
}

// The signal's value is ignored; updateSwitch reads the stored state itself.
void SavrixSetupWidget::onNotifyBackupSwitchChanged(bool)
{
    updateSwitch();
}

void SavrixSetupWidget::onUpdateUserInfo()
{
    refresh();
}

// Turning on is stored at once, turning off only after the user confirms. While the question is
// open the box already shows "off" though the manager has not been told, so every answer but
// confirmation has to set the box back.
void SavrixSetupWidget::onBackupSwitchChanged(int state)
{
    const bool on = state == Qt::Checked;
    if (!on) {
        KTipsDialog dialog(this);
        dialog.setTitle(tr("Determine to close the backup?"));
        dialog.setText(tr("After shutting down the backup, when power failure, shutdown or unexpected "
                          "shutdown of Ovix occurs, the unsaved documents will have the risk of losing "
                          "data. It is recommended to open the backup."));
        dialog.addButton(tr("keep open"), 4, 1, false);
        dialog.addButton(tr("take risks and confirm closure"), 5, 0, false);
        const int result = dialog.exec();
        // The answers are reported as 5 "confirm", 0 "close" and anything else, such as 4 for
        // "keep open", "cancel". The event is posted before the early return, so refusals are
        // counted too.
        QString action = QStringLiteral("confirm");
        if (result != 5)
            action = result == 0 ? QStringLiteral("close") : QStringLiteral("cancel");
        postUsageEvent(QStringLiteral("pop"), {{QStringLiteral("type"), QStringLiteral("close_backup_switch")},
                                               {QStringLiteral("action"), action},
                                               {QStringLiteral("role"), userTypeText()}});
        if (result != 5) {
            // Whatever happened while the dialog was up, the box shows the real switch.
            updateSwitch();
            return;
        }
    }
    // Stored first, because updateSwitch reads the value back to set the hint and enable or
    // disable the modes.
    optionMgr()->setBackupEnabled(on);
    updateSwitch();
    postSwitch(QStringLiteral("backup_enable"), on ? QStringLiteral("open") : QStringLiteral("close"));
}

// Only the item being checked is handled; an item being unchecked is ignored. It relies on
// sender(), so it works only as a slot: called directly, no branch would match and just the event
// would be posted.
void SavrixSetupWidget::onBackupModeSwitch(bool checked)
{
    if (!checked)
        return;
    auto* item = qobject_cast<KBackupModeItem*>(sender());
    KBackupOptionMgr* options = optionMgr();
    if (item && item == incrementItem) {
        // Increment mode is set on top of smart mode, in this order. The smart branch below calls
        // setSmartMode alone, so leaving increment mode depends on that call.
        options->setSmartMode();
        options->setIncrementMode(true);
        timedItem->setChecked(false);
        smartItem->setChecked(false);
    } else if (item && item == smartItem) {
        options->setSmartMode();
        timedItem->setChecked(false);
        incrementItem->setChecked(false);
    } else if (item && item == timedItem) {
        // Stores timed mode together with the interval now in the boxes.
        applyInterval(true);
        smartItem->setChecked(false);
        incrementItem->setChecked(false);
    }
    // Posted last, because the event's status is read from the radios and the other two must be
    // cleared by then.
    postSettingEvent(QStringLiteral("mode"));
}

void SavrixSetupWidget::onTimeIntervalChange()
{
    applyInterval(timedItem && timedItem->isChecked());
}

// Stores the boxes' interval and timed mode with it. Without force it does nothing, so editing the
// boxes under another mode cannot switch the mode.
void SavrixSetupWidget::applyInterval(bool force)
{
    if (!initialized || !timedItem || !force || !timedItem->hoursBox() || !timedItem->minutesBox())
        return;
    KBackupOptionMgr* options = optionMgr();
    const int old = options->interval();
    int minutes = KBackupModeItem::parseInterval(timedItem->hoursBox()->text(),
                                                 timedItem->minutesBox()->text());
    // Nothing, or what the boxes' validators refuse: the stored interval stands.
    bool restored = false;
    if (minutes <= 0) {
        minutes = old;
        // Remembers that the boxes hold refused text, so they are rewritten even if there is
        // nothing to store.
        restored = true;
    }
    // An interval stored elsewhere may exceed what the boxes can hold (the host takes up to a
    // week); it stays stored as it is until the user types another.
    if (!(timedItem->isChecked() && !options->isTimedMode()) && minutes == old) {
        if (restored)
            showInterval();
        return;
    }
    // Also reached with unchanged minutes when the timed radio is checked but another mode is
    // stored: going from smart mode to timed with 90 minutes stores 90 again to change the mode.
    // The event below is then skipped, as the interval itself did not change.
    options->setTimedMode(minutes);
    // Reads the interval back from the manager, so the boxes show what is stored and not just what
    // was typed.
    showInterval();
    if (minutes != old)
        postUsageEvent(QStringLiteral("settingchanged"),
                       {{QStringLiteral("name"), QStringLiteral("backup_timer_interval")},
                        {QStringLiteral("old_value"), QString::number(old)},
                        {QStringLiteral("new_value"), QString::number(minutes)}});
}

void SavrixSetupWidget::onBackupSaveCycleChange()
{
    if (!cycle90Radio)
        return;
    setSaveCycle(cycle90Radio->isChecked() ? 90 : 30);
    emit changeSaveCycle();
    postSettingEvent(QStringLiteral("cycle"));
}

// The page keeps no roaming state of its own; the check box sent the request in refresh and
// decides here what to do with the reply.
void SavrixSetupWidget::onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse)
{
    if (roamingCheckBox)
        roamingCheckBox->takeReply(bOk, taskId, reponse);
}

void SavrixSetupWidget::onAutoRoamingChanged()
{
    if (roamingCheckBox)
        roamingCheckBox->applyUserChange();
}

// Returns the box to the drive in use after a refused or cancelled change. It must run while
// currentDrive still holds the old drive. Signals are blocked, so the return does not start
// another change. If no entry matches, the selection stays as it is.
void SavrixSetupWidget::putDriveBack()
{
    if (!driveComboBox)
        return;
    for (auto it = driveLetters.constBegin(); it != driveLetters.constEnd(); ++it) {
        if (savrix::platform::sameDrive(it.value(), currentDrive)) {
            const QSignalBlocker blocker(driveComboBox);
            driveComboBox->setCurrentIndex(it.key());
            return;
        }
    }
}

// Creates the folder with any missing parents and proves it writable by writing and deleting a
// small file. An existing folder is fine for mkpath. On failure, folders already made stay behind;
// the caller removes them.
bool SavrixSetupWidget::prepareFolder(const QString& folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // A folder can exist and still refuse new files (permissions, a read-only mount).
    QFile probe(QDir(folder).filePath(
        QStringLiteral(".savrix-write-check-%1").arg(QCoreApplication::applicationPid())));
    // Both bytes must be accepted. The process id in the file's name keeps two running instances
    // from using the same probe.
    const bool written = probe.open(QIODevice::WriteOnly) && probe.write("ok", 2) == 2;
    probe.close();
    // If opening failed there may be no file to remove, which counts as removed. A probe that
    // cannot be deleted fails the check, even if writing worked.
    const bool removed = !probe.exists() || probe.remove();
    return written && removed;
}

// Walks up from the folder to the first existing one and returns the last missing path seen. With
// only "/mnt/d" present, "/mnt/d/a/b" gives "/mnt/d/a". The result is empty if the folder exists.
QString SavrixSetupWidget::firstMissingFolder(const QString& folder)
{
    QString missing;
    QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        missing = path;
        const QString parent = QFileInfo(path).path();
        // A root is its own parent; without this stop a missing root would loop forever.
        if (parent == path)
            break;
        path = parent;
    }
    return missing;
}

// Undoes prepareFolder for the folders that firstMissingFolder found absent. With folder
// "/mnt/d/a/b" and firstMade "/mnt/d/a" it removes "b", then "a", and leaves "/mnt/d". An empty
// firstMade means that nothing was created.
void SavrixSetupWidget::removeMadeFolders(const QString& folder, const QString& firstMade)
{
    if (firstMade.isEmpty())
        return;
    // Only empty folders, from the deepest up to the first one made here.
    QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    while (path.size() >= firstMade.size() && path.startsWith(firstMade)) {
        // rmdir refuses a folder that is not empty, so the walk ends there and files put in
        // meanwhile are kept.
        if (!QDir().rmdir(path))
            return;
        if (path == firstMade)
            return;
        path = QFileInfo(path).path();
    }
}

void SavrixSetupWidget::oncomboBoxDriveIndexChange(int index)
{
    if (!driveComboBox)
        return;
    const QString drive = driveLetters.value(index);
    if (drive.isEmpty()) {
        putDriveBack();
        return;
    }
    if (savrix::platform::sameDrive(drive, currentDrive))
        return;
    const QString name = savrix::platform::driveName(drive);
    // The folder is made and tried before the question: a drive that cannot take it is
    // refused at once, not after the user agreed. A "cancel" takes back what was made.
    const QString defaultFolder = QDir::toNativeSeparators(SavrixHelper::defaultBackupPath());
    const bool toDefault =
        savrix::platform::sameDrive(savrix::platform::driveOfPath(defaultFolder), drive);
    const QString folder = toDefault
                               ? defaultFolder
                               : QDir::toNativeSeparators(savrix::platform::backupFolderOnDrive(drive));
    const QString firstMade = firstMissingFolder(folder);
    if (!prepareFolder(folder)) {
        removeMadeFolders(folder, firstMade);
        putDriveBack();
        KTipsDialog::showTips(this, tr("important tips"), tr("failed to create path: %1").arg(folder),
                              KTipsDialog::TipsConfirm, QIcon());
        return;
    }
    KTipsDialog dialog(this);
    dialog.setTitle(tr("important tips"));
    dialog.setText(tr("Confirm stored in %1 disk? The new data will be backed up to the %1 disk.\n "
                      "Old data is migrated next time Ovix is started.")
                       .arg(name));
    // A move of the backups: Return keeps them where they are.
    dialog.addButton(tr("confirm"), 4, 0, false);
    dialog.addButton(tr("cancel"), 5, 1, false);
    if (dialog.exec() != 4) {
        removeMadeFolders(folder, firstMade);
        putDriveBack();
        return;
    }
    if (!toDefault)
        savrix::platform::setHidden(savrix::platform::hiddenFolderOnDrive(drive), true);

    optionMgr()->setBackupDir(folder);
    postUsageEvent(QStringLiteral("settingchanged"),
                   {{QStringLiteral("name"), QStringLiteral("backup_path")},
                    {QStringLiteral("old_value"), savrix::platform::driveName(currentDrive)},
                    {QStringLiteral("new_value"), name}});
    currentDrive = drive;
    updateDriveLine();
}

// Reads the status from the radios, not from the stored settings, so call it when they are in
// their final state. A kind other than "cycle" or "mode" posts nothing.
void SavrixSetupWidget::postSettingEvent(const QString& kind)
{
    if (kind == QLatin1String("cycle")) {
        postSwitch(QStringLiteral("backup_cycle"), cycle30Radio && cycle30Radio->isChecked()
                                                       ? QStringLiteral("thirtydays")
                                                       : QStringLiteral("ninetydays"));
    } else if (kind == QLatin1String("mode")) {
        // Timed mode is the fallback, reported when neither of the other two items is checked.
        QString status = QStringLiteral("timer_backup");
        if (smartItem && smartItem->isChecked())
            status = QStringLiteral("smart_backup");
        else if (incrementItem && incrementItem->isChecked())
            status = QStringLiteral("inc_backup");
        postSwitch(QStringLiteral("backup_mode"), status);
    }
}
