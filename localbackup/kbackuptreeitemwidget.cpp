/*
 * Draws and runs one row of the backup tree: either a document with tick, expand, open-all and
 * delete controls, or a single backup file with an open button. A row starts empty; its parts are
 * made when it is first shown, and refresh then fills them from the record. Tick and hover states
 * are kept in the row itself, so they hold before there are parts to show them. Mouse clicks and
 * screen reader actions meet in the same ask and open methods. Opening is only signalled to
 * others, while deletion is carried out here, on disk and in the catalogue.
 */
#include "localbackup/kbackuptreeitemwidget.h"

#include "host/klitestyle.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/klinklabel.h"
#include "widgets/ktextlabel.h"
#include "widgets/ktipsdialog.h"
#include "widgets/ktwoiconbutton.h"
#include "widgets/savrixlabel.h"
#include "widgets/savrixpicturebox.h"
#include "widgets/savrixpictureboxex.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {

// Whole pixels, also in style sheets: Qt reads a size like "12.5px" as 12 points.
QString textStyle(const char* weight)
{
    return QStringLiteral("QLabel {color:#424242;font-family:'Microsoft YaHei';font-size:%1px;"
                          "font-weight:%2}")
        .arg(scaledPx(12))
        .arg(QLatin1String(weight));
}

// Decoded once: every row shows the same few pictures, and rows are made as they come
// into sight. Keyed by path, which changes with the high-DPI set.
QImage iconImage(const QString& name)
{
    // The table has no lock, so pictures may be asked for from one thread only.
    static QHash<QString, QImage> decoded;
    const QString path = iconPath(name);
    auto found = decoded.constFind(path);
    if (found != decoded.constEnd())
        return found.value();
    const QImage image(path);
    // A picture that failed to load is not kept, so the next call tries the file again.
    if (!image.isNull())
        decoded.insert(path, image);
    return image;
}

// Guards removeHook, which all rows share; both the setter and removeFile take it.
QBasicMutex hookMutex;
std::function<bool(const QString&)> removeHook;

bool removeFile(const QString& path)
{
    // The hook is copied under the lock and called after it is released. A hook that takes long
    // then holds nobody up, and one that calls setRemoveHook does not deadlock on this
    // non-recursive mutex.
    std::function<bool(const QString&)> hook;
    {
        QMutexLocker locker(&hookMutex);
        hook = removeHook;
    }
    // A hook that returns false vetoes the removal: the file stays and the caller sees a failure.
    // With no hook set, the file is removed straight away.
    if (hook && !hook(path))
        return false;
    return QFile::remove(path);
}

// May give null; deleteRecords checks before each use and then still removes the files.
KBackupFileInfoManager* catalogue()
{
    return SavrixManagerInstance::instance()->fileInfoManager();
}

// Turns a dialog's answer into the word the usage event carries: 2, the answer the rows act on,
// gives "confirm", 3 gives "cancel", and anything else counts as closed.
QString popAction(int answer)
{
    if (answer == 2)
        return QStringLiteral("confirm");
    if (answer == 3)
        return QStringLiteral("cancel");
    return QStringLiteral("close");
}

} // namespace

KBackupTreeItemWidget::KBackupTreeItemWidget(QWidget* parent, QTreeWidgetItem* treeItem,
                                             bool document)
    : QWidget(parent), documentRow(document), item(treeItem)
{
    // Signal arguments of these types need a registered name to pass through a queued connection.
    // Registering again with each row does no harm.
    qRegisterMetaType<KBackupTreeItemWidget::OpenWay>("KBackupTreeItemWidget::OpenWay");
    qRegisterMetaType<QVector<KBackupTreeItemWidget*>>("QVector<KBackupTreeItemWidget*>");
}

// Replaces the hook for all rows; an empty function turns it off. A removal already under way goes
// on with the copy it took.
void KBackupTreeItemWidget::setRemoveHook(std::function<bool(const QString&)> hook)
{
    QMutexLocker locker(&hookMutex);
    removeHook = std::move(hook);
}

// An unknown type gives a null image, as does a picture that cannot be loaded.
QImage KBackupTreeItemWidget::fileTypeImage(int fileType)
{
    switch (fileType) {
    case CategoryOvix:
        return iconImage(QStringLiteral("filetype-ovix"));
    case CategoryPrezl:
        return iconImage(QStringLiteral("filetype-prezl"));
    case CategoryGrix:
        return iconImage(QStringLiteral("filetype-grix"));
    case CategoryPdf:
        return iconImage(QStringLiteral("filetype-pdf"));
    default:
        return QImage();
    }
}

void KBackupTreeItemWidget::setVisible(bool visible)
{
    // Built and filled just before it turns visible, its parts show with it: one layout
    // and one paint, instead of a show, a layout and a paint for each part a moment later.
    if (visible && !isVisible() && (isWindow() || (parentWidget() && parentWidget()->isVisible()))) {
        // The parts must exist before refresh, which passes over those that are still null.
        ensureBuilt();
        refresh();
        // Tells the showEvent that comes from within the call below that the texts are fresh, so
        // they are not worked out twice.
        refreshedForShow = true;
    }
    QWidget::setVisible(visible);
    // Cleared at once, so that a later show, for instance together with the parent, refreshes
    // again.
    refreshedForShow = false;
}

// Makes the parts once. The flag matters: a second run would double every part, and the widget
// would refuse another layout.
void KBackupTreeItemWidget::ensureBuilt()
{
    if (built)
        return;
    if (documentRow)
        buildDocumentRow();
    else
        buildFileRow();
    built = true;
}

void KBackupTreeItemWidget::showEvent(QShowEvent* e)
{
    if (!built) {
        // Shown with its parent: the parts made now show at once, as they would have
        // with the row, rather than a moment later one by one.
        ensureBuilt();
        const auto parts = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Qt has already shown the row's children by the time this event arrives, so new ones need
        // their own show. Those with an explicit show or hide behind them, such as the hover
        // buttons, are left as they are.
        for (QWidget* part : parts) {
            if (!part->testAttribute(Qt::WA_WState_ExplicitShowHide))
                part->show();
        }
    }
    if (!refreshedForShow)
        refresh();
    QWidget::showEvent(e);
}


// Takes the width in unscaled pixels. The width is fixed so that the columns stay in line from row
// to row, whatever the text.
QLabel* KBackupTreeItemWidget::addTextLabel(QHBoxLayout* layout, const QString& name, int width)
{
    auto* label = new KTextLabel(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(scaledPx(width));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(textStyle("normal"));
    layout->addWidget(label);
    return label;
}

// The open and delete controls: one picture for every state, shown only on hover.
SavrixPictureBoxEx* KBackupTreeItemWidget::addHoverButton(QHBoxLayout* layout, const QString& name,
                                                          const QString& icon)
{
    auto* button = new SavrixPictureBoxEx(this);
    button->setObjectName(name);
    const QImage image = iconImage(icon);
    button->setNormalImage(image);
    button->setHoverImage(image);
    button->setClickImage(image);
    // The explicit hide also keeps the button hidden when the row is shown; setHovered is what
    // brings it out.
    button->hide();
    layout->addWidget(button);
    return button;
}

// In unscaled pixels the time begins 255 + 138 = 393 after the left edge of the name here, and 255
// + 42 + 55 + 40 = 392 in a file row. Change a width or a gap in one kind of row and the other has
// to follow, or the columns drift apart.
void KBackupTreeItemWidget::buildDocumentRow()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(scaledPx(12), 0, 0, 0);
    layout->setSpacing(0);

    checkBox = new QCheckBox(this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    checkBox->setFixedSize(scaledPx(16), scaledPx(16));
    checkBox->setStyleSheet(
        QStringLiteral("QCheckBox::indicator:unchecked{image:url(%1)}"
                       "QCheckBox::indicator:checked{image:url(%2)}")
            .arg(iconPath(QStringLiteral("checkbox-square-uncheck")),
                 iconPath(QStringLiteral("checkbox-square-check"))));
    // Takes over a tick set before the box existed. This comes before the connect, so restoring
    // the state does not emit checkStateChanged.
    checkBox->setChecked(checked);
    connect(checkBox, &QCheckBox::stateChanged, this, &KBackupTreeItemWidget::onCheckStateChanged);
    // The list is the one Tab stop of its rows: Space ticks the current one.
    checkBox->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(checkBox);

    layout->addSpacing(scaledPx(9));
    expandButton = new KTwoIconButton(this);
    expandButton->setObjectName(QStringLiteral("expandButton"));
    expandButton->setFixedSize(scaledPx(16), scaledPx(16));
    expandButton->setFirstIcon(QStringLiteral("expand"));
    expandButton->setSecondIcon(QStringLiteral("collapse"));
    expandButton->firstName = tr("Expand");
    expandButton->secondName = tr("Collapse");
    connect(expandButton, &KTwoIconButton::iconClick, this,
            &KBackupTreeItemWidget::onExpandBtnClicked);
    layout->addWidget(expandButton);

    layout->addSpacing(scaledPx(5));
    typePicture = new SavrixPictureBox(this);
    typePicture->setObjectName(QStringLiteral("typePicture"));
    layout->addWidget(typePicture);

    layout->addSpacing(scaledPx(4));
    nameLabel = new SavrixLabel(this, Qt::AlignLeft);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLabel->setFixedWidth(scaledPx(255));
    nameLabel->setLabelStyleSheet(textStyle("bold"));
    layout->addWidget(nameLabel);

    layout->addSpacing(scaledPx(138));
    timeLabel = addTextLabel(layout, QStringLiteral("timeLabel"), 70);

    layout->addSpacing(scaledPx(42));
    auto* openAll = new KLinkLabel(this);
    // Shown only on hover; a screen reader finds the link at all times.
    openAll->setLink(QStringLiteral("previewFile"));
    openAll->setAccessibleName(tr("Open All"));
    openAllLabel = openAll;
    openAllLabel->setObjectName(QStringLiteral("openAllLabel"));
    openAllLabel->setFixedWidth(scaledPx(50));
    openAllLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    openAllLabel->setTextFormat(Qt::RichText);
    // The link's markup is prepared here and kept as a property; setHovered puts it into the label
    // and empties the label again. The translated text is escaped because it lands inside rich
    // text.
    openAllLabel->setProperty(
        "hoverText",
        QStringLiteral("<a href='previewFile' style=\"color:#2C66C6;font-size:%1px;"
                       "font-family:'Microsoft YaHei';text-decoration: none;\">%2</a>")
            .arg(scaledPx(12))
            .arg(tr("Open All").toHtmlEscaped()));
    connect(openAllLabel, &QLabel::linkActivated, this,
            &KBackupTreeItemWidget::onPreviewFileClicked);
    layout->addWidget(openAllLabel);

    layout->addSpacing(scaledPx(8));
    deleteButton = addHoverButton(layout, QStringLiteral("deleteButton"), QStringLiteral("delete"));
    deleteButton->setAccessibleName(tr("Delete"));
    connect(deleteButton, &SavrixPictureBoxEx::clicked, this, &KBackupTreeItemWidget::onDeleteFile);
    layout->addStretch();
}

// The tick box, expand button, type picture, link and delete button are not made here and stay
// null, which is why the shared methods test each part before using it.
void KBackupTreeItemWidget::buildFileRow()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, scaledPx(39), 0);
    layout->setSpacing(0);

    layout->addSpacing(scaledPx(78));
    nameLabel = new SavrixLabel(this, Qt::AlignLeft);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLabel->setFixedWidth(scaledPx(255));
    layout->addWidget(nameLabel);

    layout->addSpacing(scaledPx(42));
    sizeLabel = addTextLabel(layout, QStringLiteral("sizeLabel"), 55);

    layout->addSpacing(scaledPx(40));
    timeLabel = addTextLabel(layout, QStringLiteral("timeLabel"), 70);

    layout->addSpacing(scaledPx(45));
    openButton = addHoverButton(layout, QStringLiteral("openButton"), QStringLiteral("opendoc"));
    openButton->setAccessibleName(tr("Open"));
    connect(openButton, &SavrixPictureBoxEx::clicked, this,
            &KBackupTreeItemWidget::onPreviewFileClicked);
    layout->addStretch();
}

// The suffix is joined on as it is, so any dot has to be part of docSuffix.
QString KBackupTreeItemWidget::shownName() const
{
    return documentRow ? record.fileName : record.fileName + record.docSuffix;
}

// Can be called at any time: it fills the parts that exist and skips the rest. A row not built yet
// gets its texts when it is shown.
void KBackupTreeItemWidget::refresh()
{
    if (typePicture)
        typePicture->setImage(fileTypeImage(record.fileType));

    const QString name = shownName();
    if (timeLabel) {
        // The document row gives the day and its file rows the time on a 24-hour clock: a backup
        // made at five past two in the afternoon reads 14:05.
        timeLabel->setText(documentRow ? record.backupTime.date().toString(QStringLiteral("yyyy/MM/dd"))
                                       : record.backupTime.time().toString(QStringLiteral("hh:mm")));
    }
    if (checkBox)
        checkBox->setAccessibleName(spokenName());
    if (nameLabel) {
        // Measured with the inner label's font: its style sheet sets size and weight.
        QFont font = nameLabel->font();
        if (auto* inner = nameLabel->findChild<QLabel*>()) {
            // Until it is polished, the label still reports the font it had before its style
            // sheet, and the name would be measured with the wrong size or weight.
            inner->ensurePolished();
            font = inner->font();
        }
        // The label is 255 px at 100 %; the width for shortening scales with it.
        const int width = scaledPx(255) - scaledPx(5);
        // At 100 % this leaves 255 - 5 = 250 pixels. A longer name loses its middle, so its
        // beginning and end stay readable, and the tooltip has it in full.
        nameLabel->setText(QFontMetrics(font).elidedText(name, Qt::ElideMiddle, width));
        nameLabel->setToolTip(SavrixLabel::plainToolTip(name));
    }
    if (sizeLabel)
        sizeLabel->setText(fileSizeText(record.filePath));
    if (openButton)
        openButton->setToolTip(SavrixLabel::plainToolTip(name));
    if (expandButton) {
        // The state is read from the tree each time, not remembered here, so the icon is also
        // right after the item was expanded by other means.
        const bool expanded = item && item->treeWidget() && item->isExpanded();
        expandButton->setFirstIcon(!expanded);
    }
}

bool KBackupTreeItemWidget::event(QEvent* e)
{
    // Handled before the base class passes the event on, so the hover parts are already switched
    // when leaveEvent runs.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        setHovered(e->type() == QEvent::Enter);
    return QWidget::event(e);
}

void KBackupTreeItemWidget::setHovered(bool on)
{
    // Kept even when there are no parts yet; onCheckStateChanged needs it to decide on the delete
    // button.
    hovered = on;
    if (documentRow) {
        if (openAllLabel)
            openAllLabel->setText(on ? openAllLabel->property("hoverText").toString() : QString());
        // A ticked document does not offer its own delete button, even under the pointer.
        if (deleteButton)
            deleteButton->setVisible(on && !(checkBox && checkBox->isChecked()));
    } else if (openButton) {
        openButton->setVisible(on);
    }
}

void KBackupTreeItemWidget::leaveEvent(QEvent* e)
{
    update();
    QWidget::leaveEvent(e);
}

// Sets the tick from code without emitting checkStateChanged, unlike a click. An unbuilt row just
// remembers the value, and buildDocumentRow hands it to the box.
void KBackupTreeItemWidget::setChecked(bool check)
{
    checked = check;
    if (checkBox) {
        const bool blocked = checkBox->blockSignals(true);
        checkBox->setChecked(check);
        // Puts back the earlier blocking state instead of plain false, so signals somebody else
        // had blocked stay blocked.
        checkBox->blockSignals(blocked);
    }
}

void KBackupTreeItemWidget::onCheckStateChanged(int state)
{
    // Stored before the signal goes out, so a receiver that asks the row gets the new state. A
    // partly checked box counts as not ticked.
    checked = state == Qt::Checked;
    emit checkStateChanged(state);
    if (deleteButton)
        deleteButton->setVisible(hovered && !checked);
}

void KBackupTreeItemWidget::onExpandBtnClicked(bool bExpand)
{
    if (item && item->treeWidget())
        item->setExpanded(bExpand);
}

// Starts over with one empty slot for each record, at the same index. Row widgets set earlier are
// forgotten and have to be given again through setFileRow.
void KBackupTreeItemWidget::setFileRecords(const QVector<KBackupFileRecord>& files)
{
    fileRecords = files;
    fileRows = QVector<KBackupTreeItemWidget*>(files.size(), nullptr);
}

void KBackupTreeItemWidget::setFileRow(int index, KBackupTreeItemWidget* row)
{
    // An index outside the current records is ignored.
    if (index >= 0 && index < fileRows.size())
        fileRows[index] = row;
}

// False both for a document without records and for one whose file rows have no widgets yet.
bool KBackupTreeItemWidget::hasFileRows() const
{
    return std::any_of(fileRows.cbegin(), fileRows.cend(),
                       [](const KBackupTreeItemWidget* row) { return row != nullptr; });
}

void KBackupTreeItemWidget::onPreviewFileClicked()
{
    // The link and the open button share this slot, and the sender tells them apart. In a file row
    // the link is null, so the file is opened.
    if (openAllLabel && sender() == openAllLabel)
        askOpenAll();
    else
        openFile();
}

void KBackupTreeItemWidget::askOpenAll()
{
    if (!documentRow)
        return;
    const int answer = KTipsDialog::showTips(
        this, tr("recover tips"),
        tr("About to open all backup files of %1,click yes to continue").arg(record.fileName),
        KTipsDialog::TipsConfirm | KTipsDialog::TipsCancel, QIcon(), KTipsDialog::AffirmativeAnswer);
    // Anything but 2, closing the dialog included, opens nothing.
    if (answer != 2)
        return;
    // A document row stands for all of its files: most of their rows have no widget.
    emit previewFileClicked({this}, OpenAll);
}

void KBackupTreeItemWidget::openFile()
{
    // The screen reader's Open comes through here too, and so counts as a press of the button.
    emit previewFileClicked({this}, OpenByButton);
}

// The name in full, never shortened as on the label. A file row adds the day to the time, since
// heard on its own it lacks the document row above it.
QString KBackupTreeItemWidget::spokenName() const
{
    // Both values go into one arg call, which fills the places in a single pass. With two chained
    // calls, a file name containing "%2" would have the date put into it.
    if (documentRow)
        return QStringLiteral("%1, %2").arg(
            shownName(), record.backupTime.date().toString(QStringLiteral("yyyy/MM/dd")));
    return QStringLiteral("%1, %2").arg(
        shownName(), record.backupTime.toString(QStringLiteral("yyyy/MM/dd hh:mm")));
}

// A file row prefers the accessible text set on its item, so widget and cell read alike; without
// such text it falls back on the spoken name.
QString KBackupTreeItemWidget::actorName() const
{
    if (!documentRow && item) {
        const QString cell = item->data(0, Qt::AccessibleTextRole).toString();
        if (!cell.isEmpty())
            return cell;
    }
    return spokenName();
}

// The names are translated and actorDo compares against the same translations, so a name changed
// here must be changed there as well. Only the opposite of the current state is offered: Collapse
// when expanded, Expand otherwise.
QStringList KBackupTreeItemWidget::actionNames(bool documentRow, bool expanded)
{
    if (!documentRow)
        return {tr("Open")};
    return {tr("Open All"), tr("Delete"), expanded ? tr("Collapse") : tr("Expand"),
            QAccessibleActionInterface::toggleAction()};
}

QStringList KBackupTreeItemWidget::actorActions() const
{
    return actionNames(documentRow, item && item->treeWidget() && item->isExpanded());
}

// Runs an action by its translated name. A file row knows only Open, and a name that matches
// nothing does nothing.
void KBackupTreeItemWidget::actorDo(const QString& action)
{
    if (!documentRow) {
        if (action == tr("Open"))
            openFile();
        return;
    }
    if (action == tr("Open All")) {
        askOpenAll();
    } else if (action == tr("Delete")) {
        askDelete();
    } else if (action == tr("Expand") || action == tr("Collapse")) {
        if (item && item->treeWidget())
            item->setExpanded(action == tr("Expand"));
    } else if (action == QAccessibleActionInterface::toggleAction()) {
        if (checkBox)
            checkBox->toggle();
        else
            setChecked(!checked);
    }
}

void KBackupTreeItemWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The base class is called after this signal, so a receiver must not delete the row while
    // handling it.
    if (!documentRow && e->button() == Qt::LeftButton)
        emit previewFileClicked({this}, OpenByDoubleClick);
    QWidget::mouseDoubleClickEvent(e);
}

void KBackupTreeItemWidget::onDeleteFile()
{
    // Accepts only the click of this row's own button; code that wants the question calls
    // askDelete.
    if (!documentRow || !deleteButton || sender() != deleteButton)
        return;
    askDelete();
}

void KBackupTreeItemWidget::askDelete()
{
    if (!documentRow)
        return;
    const int answer = KTipsDialog::showTips(
        this, tr("delete tips"),
        tr("About to delete all backup files of \"%1\",click yes to continue").arg(record.fileName),
        KTipsDialog::TipsConfirm | KTipsDialog::TipsCancel);
    if (answer == 2) {
        // The records, not the file rows: most of those have no widget.
        deleteRecords(fileRecords);
        // Sent after the attempt, whether or not every file could be removed.
        emit deleteFile();
    }
    // Reported for every answer, not just for a confirmed deletion.
    postUsageEvent(QStringLiteral("pop"),
                   {{QStringLiteral("type"), QStringLiteral("backup_delete")},
                    {QStringLiteral("action"), popAction(answer)},
                    {QStringLiteral("remark"), QStringLiteral("backup_delete:del_all:1")},
                    {QStringLiteral("role"), userTypeText()}});
}

// Null rows are skipped. The records are copied out first, so the deletion itself does not depend
// on the row widgets.
void KBackupTreeItemWidget::deleteRows(QVector<KBackupTreeItemWidget*> rows)
{
    QVector<KBackupFileRecord> records;
    for (KBackupTreeItemWidget* row : qAsConst(rows)) {
        if (row)
            records.append(row->record);
    }
    deleteRecords(records);
}

// Expects the records of one document: the first name found and the day key of the first file
// removed stand for them all. Say the second of three files is in use: the first and third leave
// the disk and the catalogue, the second keeps its record, the entry stays, and one message is
// shown at the end.
void KBackupTreeItemWidget::deleteRecords(const QVector<KBackupFileRecord>& records)
{
    QString dayKey;
    QString name;
    bool success = true;
    bool unwritable = false;
    bool unheld = false;
    KBackupFileInfoManager* files = catalogue();
    for (const KBackupFileRecord& backup : records) {
        if (name.isEmpty())
            name = backup.fileName;
        const QFileInfo info(backup.filePath);
        // A file that is already gone is as good as removed: otherwise an entry whose
        // files all vanished could never be deleted.
        const bool gone = !info.exists() && !info.isSymLink()
            && !KBackupFileInfoManager::hasUnheldName(backup.filePath);
        if (!gone && !info.isFile()) {
            // Such a file can look absent, so it counts as a failure and keeps its record instead
            // of passing for gone.
            if (KBackupFileInfoManager::hasUnheldName(backup.filePath)) {
                success = false;
                unheld = true;
            }
            continue;
        }
        // For a file already gone, neither the hook nor the disk is asked; just its record is
        // dropped.
        if (gone || removeFile(info.absoluteFilePath())) {
            if (files)
                files->removeBackupFile(backup);
            if (dayKey.isEmpty())
                dayKey = backup.dayKey;
        } else {
            success = false;
            // One failure caused by the folder is enough to choose the folder message for the
            // whole batch.
            unwritable = unwritable || KBackupFileInfoManager::isInUnwritableFolder(backup.filePath);
        }
    }
    if (success) {
        // The entry goes only when nothing failed and at least one record was dropped. An empty
        // list gets here too, but with no day key and no name it changes and announces nothing.
        if (files && !dayKey.isEmpty())
            files->removeBackupStorage(dayKey);
        if (!name.isEmpty())
            KAccessibility::announce(this, tr("The backups of \"%1\" were deleted").arg(name));
        return;
    }
    // One message covers all failures, and an unreadable name comes first, ahead of the folder and
    // the file in use.
    if (unheld) {
        KTipsDialog::showTips(this, tr("delete tips"),
                              tr("failed to delete backup file, the name of \"%1\" cannot be read "
                                 "on this system, please delete or rename the file in its folder.")
                                  .arg(name),
                              KTipsDialog::TipsConfirm);
        return;
    }
    // "In use" is what remains when the folder is not to blame, so a removal refused by the hook
    // is reported this way as well.
    KTipsDialog::showTips(this, tr("delete tips"),
                          unwritable ? tr("failed to delete backup file, the folder of \"%1\" cannot "
                                          "be written, please check that it is not read-only and try "
                                          "again.")
                                           .arg(name)
                                     : tr("failed to delete backup file, the file \"%1\" is in use,please "
                                          "close the file and try again.")
                                           .arg(name),
                          KTipsDialog::TipsConfirm);
}
