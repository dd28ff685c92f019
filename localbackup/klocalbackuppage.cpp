#include "localbackup/klocalbackuppage.h"

#include "host/klitestyle.h"
#include "host/ksettings.h"
#include "host/savrixhelper.h"
#include "localbackup/kbackupfileemptywidget.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "localbackup/savrixtipwidget.h"
#include "shell/kbackupoptionmgr.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/kaccessibility.h"
#include "widgets/savrixbutton.h"
#include "widgets/savrixcomboboxex.h"
#include "widgets/savrixlineedit.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Whole pixels, also in style sheets: Qt reads a size like "12.5px" as 12 points.
const QString kGroup = QStringLiteral("savrix");
const QString kCloseTipKey = QStringLiteral("lastclosetipdate");
// The run of the suite's move whose kept backups the window has told of.
const QString kKeptToldKey = QStringLiteral("keptbackupstold");

// Folders the backups of paths lie in, as the user reads them.
QStringList foldersOf(const QStringList& paths)
{
    QStringList folders;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString folder = QDir::toNativeSeparators(info.absolutePath());
        if (info.exists() && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

int existing(const QStringList& paths)
{
    return int(std::count_if(paths.cbegin(), paths.cend(), [](const QString& path) { return QFileInfo::exists(path); }));
}

// The look of an unselected category button; the radius is worked out from the 24 px height that
// build() gives the buttons.
QString whiteStyle()
{
    return QStringLiteral(
               "QPushButton{border:none;color:#333333;font-size:%1px;font-family:'Microsoft YaHei';"
               "border-radius:%2px;}QPushButton{background-color:#ffffff;}"
               "QPushButton:hover{background-color:#dbdbdb;}"
               "QPushButton:pressed{background-color:#5087e5;color:#ffffff}")
        .arg(scaledPx(12))
        .arg(scaledRadius(12, scaledPx(24)));
}

// The look of the selected button. Hover and pressed repeat the normal colour, so it does not
// change under the pointer.
QString blueStyle()
{
    return QStringLiteral(
               "QPushButton{border:none;color:#ffffff;font-size:%1px;font-family:'Microsoft YaHei';"
               "border-radius:%2px;}QPushButton{background-color:#5087e5;}"
               "QPushButton:hover{background-color:#5087e5;}"
               "QPushButton:pressed{background-color:#5087e5;}")
        .arg(scaledPx(12))
        .arg(scaledRadius(12, scaledPx(24)));
}

// Callers test the result for null and then go on without a catalogue.
KBackupFileInfoManager* catalogue()
{
    return SavrixManagerInstance::instance()->fileInfoManager();
}

// Computed anew on each call, so the window moves with the date: a cycle of 7 days gives the 13th
// when today is the 20th.
QDate retentionStart()
{
    return QDate::currentDate().addDays(-saveCycle());
}

} // namespace

// Creates no child widgets; that waits for build(). The type is registered by name so that queued
// signals can carry a category.
KLocalBackupPage::KLocalBackupPage(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<FileInfoCategory>("FileInfoCategory");
}

// Includes the hidden PDF button, so that clearing the selection and reading it cover that one
// too. Call it only after build().
QVector<SavrixButton*> KLocalBackupPage::categoryButtons() const
{
    return {docButton, slideButton, sheetButton, pdfButton, allButton};
}

void KLocalBackupPage::build()
{
    built = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, scaledPx(30), 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(scaledPx(32), 0, scaledPx(32), 0);
    top->setSpacing(scaledPx(2));
    searchBox = new SavrixComboboxEx(this, QImage(iconPath(QStringLiteral("search-normal"))),
                                     QImage(iconPath(QStringLiteral("closetip-normal"))));
    searchBox->setObjectName(QStringLiteral("searchBox"));
    top->addWidget(searchBox);
    top->addStretch();

    auto makeButton = [this, top](const QString& text, const char* name) {
        auto* button = new SavrixButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(scaledPx(52), scaledPx(24));
        button->setSelected(false, whiteStyle());
        connect(button, &QAbstractButton::clicked, this, &KLocalBackupPage::onButtonClicked);
        top->addWidget(button);
        return button;
    };
    docButton = makeButton(tr("doc"), "docButton");
    slideButton = makeButton(tr("slide"), "slideButton");
    sheetButton = makeButton(tr("sheet"), "sheetButton");
    pdfButton = makeButton(tr("PDF"), "pdfButton");
    allButton = makeButton(tr("all"), "allButton");
    pdfButton->hide();
    allButton->setSelected(true, blueStyle());
    layout->addLayout(top);

    connect(this, &KLocalBackupPage::mouseButtonPress, searchBox,
            &SavrixComboboxEx::onLineEditingFinished);
    connect(searchBox, &SavrixComboboxEx::searchFiles, this, &KLocalBackupPage::onSearchBackupFile);

    layout->addSpacing(15);
    moveNotice = new QLabel(this);
    moveNotice->setObjectName(QStringLiteral("moveNotice"));
    moveNotice->setWordWrap(true);
    moveNotice->setContentsMargins(scaledPx(32), 0, scaledPx(32), scaledPx(6));
    moveNotice->setStyleSheet(QStringLiteral("color:#E5533D;font-size:%1px;").arg(scaledPx(12)));
    moveNotice->hide();
    layout->addWidget(moveNotice);
    // Nothing went wrong: the move has not run yet.
    movePendingNotice = new QLabel(this);
    movePendingNotice->setObjectName(QStringLiteral("movePendingNotice"));
    movePendingNotice->setWordWrap(true);
    movePendingNotice->setContentsMargins(scaledPx(32), 0, scaledPx(32), scaledPx(6));
    movePendingNotice->setStyleSheet(QStringLiteral("color:#666666;font-size:%1px;").arg(scaledPx(12)));
    movePendingNotice->hide();
    layout->addWidget(movePendingNotice);
    keptNotice = new QLabel(this);
    keptNotice->setObjectName(QStringLiteral("keptNotice"));
    keptNotice->setWordWrap(true);
    keptNotice->setContentsMargins(scaledPx(32), 0, scaledPx(32), scaledPx(6));
    keptNotice->setStyleSheet(QStringLiteral("color:#E5533D;font-size:%1px;").arg(scaledPx(12)));
    keptNotice->hide();
    layout->addWidget(keptNotice);
    contentStack = new QStackedWidget(this);
    contentStack->setObjectName(QStringLiteral("contentStack"));
    emptyWidget = new KBackupFileEmptyWidget(contentStack);
    emptyWidget->setObjectName(QStringLiteral("emptyWidget"));
    connect(emptyWidget, &KBackupFileEmptyWidget::openSettingPage, this,
            &KLocalBackupPage::onOpenSettingPage);
    contentStack->addWidget(emptyWidget);
    listWidget = new KBackupFileInfoWidget(contentStack);
    listWidget->setObjectName(QStringLiteral("fileList"));
    contentStack->addWidget(listWidget);
    connect(this, &KLocalBackupPage::filterBackupFiles, listWidget,
            &KBackupFileInfoWidget::onFilterBackupFiles);
    connect(listWidget, &KBackupFileInfoWidget::openSettingPage, this,
            &KLocalBackupPage::onOpenSettingPage);
    connect(listWidget, &KBackupFileInfoWidget::deleteFileNotify, this,
            &KLocalBackupPage::onUpdateContentWidget);
    connect(listWidget, &KBackupFileInfoWidget::treeItemPress, searchBox,
            &SavrixComboboxEx::onLineEditingFinished);
    layout->addWidget(contentStack);
    layout->addStretch();

    tipWidget = new SavrixTipWidget(this);
    tipWidget->setObjectName(QStringLiteral("tipWidget"));
    // The width comes from the layout: the page may not have been laid out yet.
    tipWidget->setFixedHeight(scaledPx(27));
    tipWidget->hide();
    connect(tipWidget, &SavrixTipWidget::linkActivated, this, &KLocalBackupPage::onOpenSettingPage);
    connect(tipWidget, &SavrixTipWidget::closeTip, this, &KLocalBackupPage::onTipClose);
    connect(this, &KLocalBackupPage::updateUserInfo, tipWidget, &SavrixTipWidget::onUpdateUserInfo);
    layout->addWidget(tipWidget);

    searchBox->setText(tr("input filename to search"), true);

    KPluginsSettings settings;
    settings.beginGroup(kGroup);
    // Closed today, it stays closed for today. A day still to come is no close but a clock
    // set back since: waiting for that day could hide the bar for years.
    const QDate closed = settings.value(kCloseTipKey).toDate();
    if (closed != QDate::currentDate())
        tipWidget->show();

    connect(SavrixManagerInstance::instance(), &SavrixManagerInstance::userInfoChanged, this,
            &KLocalBackupPage::onUpdateUserInfo);
    if (KBackupFileInfoManager* files = catalogue())
        connect(files, &KBackupFileInfoManager::backupFilesReloaded, this,
                &KLocalBackupPage::onBackupFilesReloaded);
}

// Building and filling come before the base class call. Later shows query again only if the save
// cycle changed or a reload reset shownDays.
void KLocalBackupPage::showEvent(QShowEvent* e)
{
    if (!built)
        build();
    refreshForRetention();
    QWidget::showEvent(e);
}

// Does nothing while the cycle equals the one last shown, which keeps repeated shows cheap. It
// touches the search box, so the page must be built.
void KLocalBackupPage::refreshForRetention()
{
    const int days = saveCycle();
    if (days == shownDays)
        return;
    shownDays = days;
    updateSearchItems();
    onUpdateContentWidget();
}

// The one place where this page queries entries, so the list, the search and the suggestions all
// keep to the same retention window. Without a catalogue the result is empty.
QVector<KBakcupFileInfoStorage> KLocalBackupPage::recentEntries(FileInfoCategory category) const
{
    KBackupFileInfoManager* files = catalogue();
    if (!files)
        return {};
    return files->getBackupFiles(category, retentionStart(), KBackupFileInfoManager::SortByTime);
}

// Filters the recent entries of the category, ignoring case; an empty text keeps them all. For
// "plan.docx", "LAN" matches the bare name, while "n.do" matches only the name joined with its
// suffix.
QVector<KBakcupFileInfoStorage> KLocalBackupPage::searchEntries(const QString& text,
                                                                FileInfoCategory category) const
{
    QVector<KBakcupFileInfoStorage> entries = recentEntries(category);
    if (text.isEmpty())
        return entries;
    QVector<KBakcupFileInfoStorage> found;
    // qAsConst keeps the loop from detaching, and so copying, a vector whose data may be shared.
    for (const KBakcupFileInfoStorage& entry : qAsConst(entries)) {
        // Other pages name a document with its extension ("plan.docx"): that finds it too.
        if (entry.name.contains(text, Qt::CaseInsensitive)
            || (entry.name + entry.latest.docSuffix).contains(text, Qt::CaseInsensitive))
            found.append(entry);
    }
    return found;
}

// Takes a non-const reference, so callers pass a named vector. The move notice is brought up to
// date whichever page follows.
void KLocalBackupPage::showEntries(QVector<KBakcupFileInfoStorage>& entries)
{
    showMoveNotice();
    if (!entries.isEmpty()) {
        // The list lives in the same thread, so its slot has run by the time emit returns: the
        // list is filled before the stack turns to it.
        emit filterBackupFiles(entries);
        contentStack->setCurrentIndex(1);
    } else {
        // The empty page also learns which folders could not be read, as these may be why nothing
        // is listed.
        if (KBackupFileInfoManager* files = catalogue())
            emptyWidget->setUnreadableFolders(files->unreadableFolders());
        contentStack->setCurrentIndex(0);
    }
}

void KLocalBackupPage::showMoveNotice()
{
    // Old folders that still hold backups: the user must learn that they are not in the
    // backup folder yet, and whether the suite's start-up move failed with them or has
    // simply not run since the drive changed.
    if (!moveNotice)
        return;
    KCommonSettings settings;
    settings.beginGroup(QStringLiteral("Backup"));
    QStringList leftByMove = settings.value(QStringLiteral("MoveBackupLeft")).toStringList();
    for (QString& folder : leftByMove)
        folder = QDir::cleanPath(folder);
    const QStringList unstorable = settings.value(QStringLiteral("MoveBackupUnstorable")).toStringList();
    const QStringList tooLarge = settings.value(QStringLiteral("MoveBackupTooLarge")).toStringList();
    // What the drive cannot hold waits for no start.
    QSet<QString> stays;
    if (QDir::cleanPath(settings.value(QStringLiteral("MoveBackupKeptTarget")).toString())
        == QDir::cleanPath(SavrixHelper::backupPath())) {
        const QStringList kept = unstorable + tooLarge;
        for (const QString& path : kept)
            stays.insert(QDir::cleanPath(path));
    }
    QStringList failed;
    QStringList pending;
    const QStringList folders = KBackupOptionMgr::foldersWaitingToMove();
    for (const QString& folder : folders) {
        const QStringList names = QDir(folder).entryList(QDir::Files);
        if (std::none_of(names.cbegin(), names.cend(), [&folder, &stays](const QString& name) {
                const QString path = folder + QLatin1Char('/') + name;
                return KBackupFileInfoManager::isBackupFileName(path) && !stays.contains(QDir::cleanPath(path));
            }))
            continue;
        (leftByMove.contains(QDir::cleanPath(folder)) ? failed : pending).append(QDir::toNativeSeparators(folder));
    }
    const QString separator = QStringLiteral(", ");
    setNotice(moveNotice, failed.isEmpty()
                  ? QString()
                  : tr("Backups in %1 could not be moved into the backup folder yet; they are listed from "
                       "there, and the next start moves them.")
                        .arg(failed.join(separator)));
    setNotice(movePendingNotice, pending.isEmpty()
                  ? QString()
                  : tr("Backups in %1 will be moved into the backup folder at the next start; until then "
                       "they are listed from there.")
                        .arg(pending.join(separator)));

    // Backups the backup folder's drive cannot hold stay where they are for good: told
    // once, in the first window after the move that found them.
    const QString run = settings.value(QStringLiteral("MoveBackupKeptRun")).toString();
    KPluginsSettings own;
    own.beginGroup(kGroup);
    if (!run.isEmpty() && run != keptToldRun && own.value(kKeptToldKey).toString() != run) {
        keptToldRun = run;
        own.setValue(kKeptToldKey, run);
    }
    QStringList kept;
    if (!run.isEmpty() && run == keptToldRun) {
        if (const int count = existing(unstorable))
            kept.append(tr("%1 backup(s) in %2 stay there: the drive of the backup folder cannot store their "
                           "names.")
                            .arg(count)
                            .arg(foldersOf(unstorable).join(separator)));
        if (const int count = existing(tooLarge))
            kept.append(tr("%1 backup(s) in %2 stay there: they are too large for the drive of the backup "
                           "folder.")
                            .arg(count)
                            .arg(foldersOf(tooLarge).join(separator)));
    }
    setNotice(keptNotice, kept.join(QLatin1Char('\n')));
}

void KLocalBackupPage::setNotice(QLabel* notice, const QString& text)
{
    if (text != notice->text() && !text.isEmpty())
        KAccessibility::announce(this, text);
    notice->setText(text);
    notice->setVisible(!text.isEmpty());
}

// Rebuilds the suggestions from all categories, one for each pair of name and suffix, then puts
// the box's own text back.
void KLocalBackupPage::updateSearchItems()
{
    searchBox->clearItems();
    QSet<QPair<QString, QString>> seen;
    // The entries of one document share their name's storage: most repeats are told by
    // that alone, without hashing the text.
    QSet<QPair<const QChar*, const QChar*>> seenStorage;
    // One picture per kind, shared by every suggestion of that kind.
    QHash<int, QImage> pictures;
    const QVector<KBakcupFileInfoStorage> entries = recentEntries(CategoryAll);
    for (const KBakcupFileInfoStorage& entry : entries) {
        // An entry without files has nothing to open, so it gives no suggestion.
        if (entry.files.isEmpty())
            continue;
        // The pointers serve as keys only while entries keeps the strings alive, which it does for
        // the whole loop. If three entries share the storage of "plan", the first goes on to the
        // text check and the other two stop here; an equal name in other storage is caught by
        // seen.
        const QPair<const QChar*, const QChar*> storage(entry.name.constData(), entry.suffix.constData());
        if (seenStorage.contains(storage))
            continue;
        seenStorage.insert(storage);
        const QPair<QString, QString> pair(entry.name, entry.suffix);
        if (seen.contains(pair))
            continue;
        seen.insert(pair);
        const int category = fileType(entry.suffix);
        auto picture = pictures.find(category);
        if (picture == pictures.end())
            picture = pictures.insert(category, KBackupTreeItemWidget::fileTypeImage(category));
        searchBox->addItem(entry.name, picture.value(), category);
    }
    // The hint goes in first; a running search then gets its text back, so the box still agrees
    // with the list.
    searchBox->setText(tr("input filename to search"), true);
    if (searching)
        searchBox->setText(searchText, false);
}

// Queries again for what the page shows now. A running search goes before the buttons, none of
// which is selected then; without a search, no match among the four kinds means the whole list.
void KLocalBackupPage::onUpdateContentWidget()
{
    if (!built)
        return;
    if (searching) {
        QVector<KBakcupFileInfoStorage> found = searchEntries(searchText, searchCategory);
        showEntries(found);
        return;
    }
    FileInfoCategory category = CategoryAll;
    if (docButton->isSelected())
        category = CategoryOvix;
    else if (slideButton->isSelected())
        category = CategoryPrezl;
    else if (sheetButton->isSelected())
        category = CategoryGrix;
    else if (pdfButton->isSelected())
        category = CategoryPdf;
    QVector<KBakcupFileInfoStorage> entries = recentEntries(category);
    showEntries(entries);
}

// Callers select at most one button afterwards, which keeps the choice exclusive.
void KLocalBackupPage::unselectCategoryButtons()
{
    const auto buttonList = categoryButtons();
    for (SavrixButton* button : buttonList)
        button->setSelected(false, whiteStyle());
}

// Returns null for a category that has no button, so the caller must test the result.
SavrixButton* KLocalBackupPage::categoryButton(FileInfoCategory category) const
{
    switch (category) {
    case CategoryOvix:
        return docButton;
    case CategoryPrezl:
        return slideButton;
    case CategoryGrix:
        return sheetButton;
    case CategoryPdf:
        return pdfButton;
    case CategoryAll:
        return allButton;
    default:
        return nullptr;
    }
}

void KLocalBackupPage::onSearchBackupFile(const QString& text, FileInfoCategory category)
{
    if (!built) {
        // A search that comes before the first show: build now, so that the show does
        // not replace the result with the whole list.
        build();
        // Recording the cycle makes the coming showEvent() skip its refresh, which would otherwise
        // fill the page a second time.
        shownDays = saveCycle();
        updateSearchItems();
    }
    QVector<KBakcupFileInfoStorage> entries = searchEntries(text, category);
    // Counted first, because showEntries() gets the vector by non-const reference.
    const int found = entries.size();
    showEntries(entries);
    unselectCategoryButtons();
    // Without a text the list shows a whole category, and its button says so.
    searching = !text.isEmpty();
    searchText = text;
    searchCategory = category;
    if (!searching) {
        if (SavrixButton* button = categoryButton(category))
            button->setSelected(true, blueStyle());
    }
    // The text is written only if the box differs, so a search typed there leaves it alone. An
    // empty search while the hint shows counts as equal, and the hint stays.
    const QString boxText = searchBox->text();
    const bool boxShowsHint = searchBox->editor() && boxText == searchBox->editor()->hintText;
    if (boxText != text && !(text.isEmpty() && boxShowsHint))
        searchBox->setText(text, false);
    postUsageEvent(QStringLiteral("backupfile"),
                   {{QStringLiteral("action"), QStringLiteral("backup_search")}});
    KAccessibility::announce(this, tr("%1 documents found").arg(found));
}

// Works only as a slot of a category button: with another sender, or none, it returns without a
// change.
void KLocalBackupPage::onButtonClicked()
{
    auto* button = qobject_cast<SavrixButton*>(sender());
    const QVector<SavrixButton*> buttons = categoryButtons();
    if (!button || !buttons.contains(button))
        return;
    unselectCategoryButtons();
    button->setSelected(true, blueStyle());
    // The list no longer shows the search: the box gives up its text for the hint.
    searching = false;
    searchText.clear();
    searchBox->setText(tr("input filename to search"), true);
    // Must follow the reset of searching and the new selection, as it reads both; with searching
    // still set it would list the old search again.
    onUpdateContentWidget();

    QString type = QStringLiteral("all");
    if (button == docButton)
        type = QStringLiteral("ovix");
    else if (button == slideButton)
        type = QStringLiteral("prezl");
    else if (button == sheetButton)
        type = QStringLiteral("grix");
    else if (button == pdfButton)
        type = QStringLiteral("pdf");
    postUsageEvent(QStringLiteral("backupfile"),
                   {{QStringLiteral("action"), QStringLiteral("backup_filtering")},
                    {QStringLiteral("document_type"), type}});
}

// An unbuilt page needs no refresh here, since its first show reads the cycle itself. The signal
// goes out in either case.
void KLocalBackupPage::onChangeSaveCycle()
{
    if (built)
        refreshForRetention();
    emit updateUserInfo();
}

// Takes the same path as a changed cycle: saveCycle() is read again, and the tip is told through
// updateUserInfo.
void KLocalBackupPage::onUpdateUserInfo()
{
    onChangeSaveCycle();
}

// The reset makes the comparison in refreshForRetention() fail, so a cycle of 7 days is loaded
// again though it has not changed. On an unbuilt page the first show does the loading.
void KLocalBackupPage::onBackupFilesReloaded()
{
    shownDays = 0;
    if (built)
        refreshForRetention();
}

// The tip, the empty page and the list share this slot; sender() only decides which position the
// usage event reports.
void KLocalBackupPage::onOpenSettingPage()
{
    const bool fromTips = tipWidget && sender() == tipWidget;
    postUsageEvent(QStringLiteral("page"),
                   {{QStringLiteral("pagetype"), QStringLiteral("setting_page")},
                    {QStringLiteral("position"), fromTips ? QStringLiteral("tips")
                                                          : QStringLiteral("file_item")},
                    {QStringLiteral("role"), userTypeText()}});
    emit openSetup();
}

void KLocalBackupPage::onTipClose()
{
    KPluginsSettings settings;
    settings.beginGroup(kGroup);
    // Stores the date without a time, so the tip stays away for the rest of this calendar day, not
    // for 24 hours.
    settings.setValue(kCloseTipKey, QDate::currentDate());
    if (tipWidget)
        tipWidget->hide();
    postUsageEvent(QStringLiteral("pop"), {{QStringLiteral("type"), QStringLiteral("close_backup_tips")},
                                           {QStringLiteral("action"), QStringLiteral("close")},
                                           {QStringLiteral("role"), userTypeText()}});
}

void KLocalBackupPage::onTitleMousePress()
{
    emit mouseButtonPress();
}

// Releases reach the page only where no child widget accepts them; the list reports its own
// presses to the search box through treeItemPress.
void KLocalBackupPage::mouseReleaseEvent(QMouseEvent* e)
{
    emit mouseButtonPress();
    QWidget::mouseReleaseEvent(e);
}
