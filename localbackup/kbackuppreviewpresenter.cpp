#include "localbackup/kbackuppreviewpresenter.h"

#include "host/ksettings.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "preview/kpreviewservice.h"
#include "shell/savrixmanagerinstance.h"
#include "preview/kpreviewsummary.h"
#include "widgets/kpreviewcard.h"
#include "widgets/ktipsdialog.h"

#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QToolTip>
#include <QTreeWidget>

namespace {

// The check's results live in the profile, beside the add-on's settings.
QString cacheFile()
{
    const KPluginsSettings settings;
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/savrix/preview-cache.tsv");
}

QString shownName(const KBackupFileRecord& record)
{
    return record.fileName + record.docSuffix;
}

} // namespace

KBackupPreviewPresenter::KBackupPreviewPresenter(QTreeWidget* tree, RecordOf recordOf, QObject* parent)
    : QObject(parent), tree(tree), recordOf(std::move(recordOf))
{
    previews = new KPreviewService(cacheFile(), this);
    connect(previews, &KPreviewService::updated, this, &KBackupPreviewPresenter::onUpdated);
    restTimer.setSingleShot(true);
    restTimer.setInterval(kRestMillis);
    connect(&restTimer, &QTimer::timeout, this, &KBackupPreviewPresenter::onRested);
    connect(previews, &KPreviewService::verified, this, &KBackupPreviewPresenter::onVerified);
    checkTimer.setSingleShot(true);
    checkTimer.setInterval(kCheckMillis);
    // A check that takes too long is given up: the backups open as they are.
    connect(&checkTimer, &QTimer::timeout, this, [this] { endPending(true); });
    viewport = tree->viewport();
    viewport->installEventFilter(this);
    const QList<QWidget*> rows = tree->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* row : rows)
        row->installEventFilter(this);
}

KBackupPreviewPresenter::~KBackupPreviewPresenter()
{
    if (pending.ticket)
        QApplication::restoreOverrideCursor();
    if (watchingKeys)
        qApp->removeEventFilter(this);
    delete previewCard;
    delete checkCard;
}

void KBackupPreviewPresenter::setEntries(const QVector<KBakcupFileInfoStorage>& shown)
{
    hideCard();
    restTimer.stop();
    restingItem = nullptr;
    // The worker walks its own copy of the entries; nothing is copied per backup.
    int entry = 0;
    int file = 0;
    previews->check([copy = shown, entry, file](QString* path) mutable {
        while (entry < copy.size() && file >= copy.at(entry).files.size()) {
            ++entry;
            file = 0;
        }
        if (entry >= copy.size())
            return false;
        *path = copy.at(entry).files.at(file++).filePath.toString();
        return true;
    });
}

bool KBackupPreviewPresenter::previousOf(const KBackupFileRecord& record, KBackupFileRecord* before) const
{
    const KBackupFileInfoManager* files = SavrixManagerInstance::instance()->fileInfoManager();
    return files && files->previousBackup(record, before);
}

QString KBackupPreviewPresenter::texts(const KBackupFileRecord& record, QString* rich)
{
    const QString path = record.filePath.toString();
    const KBackupPreview* preview = previews->preview(path);
    KBackupFileRecord before;
    const bool hasBefore = previousOf(record, &before);
    const QString beforePath = hasBefore ? before.filePath.toString() : QString();
    const KBackupPreview* previous = hasBefore ? previews->preview(beforePath) : nullptr;
    if (!preview)
        previews->request(path);
    if (hasBefore && !previous)
        previews->request(beforePath);
    if (!preview || (hasBefore && !previous)) {
        QString text = tr("Reading %1...").arg(shownName(record));
        QString detail;
        const KBackupPreview::Problem problem = previews->problem(path, &detail);
        if (KBackupPreview::isDamage(problem))
            text += QLatin1Char('\n') + KBackupPreview::problemText(problem, detail);
        if (rich)
            *rich = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        return text;
    }
    const QDateTime when = hasBefore ? before.backupTime.toDateTime() : QDateTime();
    if (rich)
        *rich = KPreviewSummary::richText(*preview, previous, when);
    return KPreviewSummary::plainText(*preview, previous, when);
}

QString KBackupPreviewPresenter::cardText(const KBackupFileRecord& record)
{
    return texts(record, nullptr);
}

bool KBackupPreviewPresenter::isDamaged(const QString& path) const
{
    return previews->isDamaged(path);
}

bool KBackupPreviewPresenter::isCardShown() const
{
    return previewCard && previewCard->isVisible();
}

void KBackupPreviewPresenter::showCard(QTreeWidgetItem* item)
{
    const KBackupFileRecord* record = item ? recordOf(item) : nullptr;
    // While an opening waits for its check, its card is the one that shows.
    if (!record || !tree || pending.ticket)
        return;
    if (!previewCard)
        previewCard = new KPreviewCard(tree->window());
    QString rich;
    const QString plain = texts(*record, &rich);
    previewCard->setContent(plain, rich);
    previewCard->showBeside(rowOnScreen(item));
    // The card says more than the name's tip, and would lie under it.
    QToolTip::hideText();
    shownItem = item;
    // Escape closes the card wherever the focus is in the window, and only closes it.
    watchKeys(true);
}

QRect KBackupPreviewPresenter::rowOnScreen(QTreeWidgetItem* item) const
{
    // The row as far as the list's right edge, past its scroll bar: a card beside it
    // leaves the scroll bar free.
    const QRect local = tree->visualItemRect(item);
    const QPoint topLeft = tree->viewport()->mapToGlobal(local.topLeft());
    const int right = tree->mapToGlobal(QPoint(tree->width() - 1, 0)).x();
    return QRect(topLeft, QPoint(right, topLeft.y() + local.height() - 1));
}

void KBackupPreviewPresenter::watchKeys(bool on)
{
    if (on == watchingKeys)
        return;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    watchingKeys = on;
}

void KBackupPreviewPresenter::toggleCard(QTreeWidgetItem* item)
{
    if (isCardShown() && shownItem == item)
        hideCard();
    else
        showCard(item);
}

void KBackupPreviewPresenter::hideCard()
{
    if (previewCard)
        previewCard->hide();
    shownItem = nullptr;
    watchKeys(pending.ticket != 0);
}

bool KBackupPreviewPresenter::takesEscape(QObject* watched, QEvent* e)
{
    if ((e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
        || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape || (!isCardShown() && !pending.ticket) || !tree)
        return false;
    // Keys of other windows (a dialog over this one) are theirs.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != tree->window())
        return false;
    // Accepting the override keeps any shortcut on Escape from firing.
    e->accept();
    if (e->type() == QEvent::KeyPress) {
        // While an opening waits for its check, Escape gives it up.
        if (pending.ticket)
            endPending(false);
        hideCard();
    }
    return true;
}

void KBackupPreviewPresenter::openChecked(QWidget* parent, QTreeWidgetItem* anchor,
                                          const QVector<KBackupFileRecord>& records, std::function<void()> open)
{
    if (pending.ticket)
        return;
    QStringList paths;
    paths.reserve(records.size());
    for (const KBackupFileRecord& r : records)
        paths.append(r.filePath.toString());
    const int ticket = previews->verify(paths);
    // Most checks end within a moment, mostly in the cache: the opening goes on at once.
    if (previews->waitForVerify(ticket, kQuietMillis)) {
        if (confirmOpen(parent, records))
            open();
        return;
    }
    pending = {ticket, parent, records, std::move(open)};
    hideCard();
    if (!checkCard)
        checkCard = new KPreviewCard(tree ? tree->window() : parent);
    checkCard->setObjectName(QStringLiteral("checkingCard"));
    const QString text = records.size() == 1
        ? tr("Checking \"%1\" before it opens...").arg(shownName(records.first()))
        : tr("Checking %1 backups before they open...").arg(records.size());
    const QString keys = tr("Press Esc to cancel");
    checkCard->setContent(text + QLatin1Char('\n') + keys,
                          text.toHtmlEscaped() + QStringLiteral("<br>") + keys.toHtmlEscaped());
    if (tree && anchor && anchor->treeWidget() == tree) {
        checkCard->showBeside(rowOnScreen(anchor));
    } else if (parent) {
        checkCard->showBeside(QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size()));
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    checkTimer.start();
    watchKeys(true);
}

void KBackupPreviewPresenter::onVerified(int ticket)
{
    if (ticket && ticket == pending.ticket)
        endPending(true);
}

void KBackupPreviewPresenter::endPending(bool open)
{
    if (!pending.ticket)
        return;
    const Pending ended = std::move(pending);
    pending = Pending();
    checkTimer.stop();
    previews->cancelVerify(ended.ticket);
    if (checkCard)
        checkCard->hide();
    QApplication::restoreOverrideCursor();
    watchKeys(isCardShown());
    if (open && ended.parent && confirmOpen(ended.parent, ended.records))
        ended.open();
}

void KBackupPreviewPresenter::onRested()
{
    if (restingItem && tree && tree->isVisible())
        showCard(restingItem);
}

void KBackupPreviewPresenter::onUpdated(const QStringList& paths)
{
    if (!isCardShown() || !shownItem)
        return;
    const KBackupFileRecord* record = recordOf(shownItem);
    if (!record)
        return;
    KBackupFileRecord before;
    const QString path = record->filePath.toString();
    const QString previous = previousOf(*record, &before) ? before.filePath.toString() : QString();
    if (paths.contains(path) || (!previous.isEmpty() && paths.contains(previous)))
        showCard(shownItem);
}

bool KBackupPreviewPresenter::eventFilter(QObject* watched, QEvent* e)
{
    if (watchingKeys && takesEscape(watched, e))
        return true;
    // While the card shows, the tips of the rows under it would cover it.
    if (watchingKeys && e->type() == QEvent::ToolTip && isCardShown() && tree) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && tree->viewport()->isAncestorOf(widget))
            return true;
    }
    // Events also come while the tree and its rows are being destroyed: the tree is
    // touched only for the events that a living one gets.
    if (watched == viewport) {
        if (e->type() == QEvent::ChildAdded) {
            // Rows get their widgets while they come into sight: each is watched for the
            // pointer resting on it.
            // The child may not be whole yet: only its being a widget is asked.
            QObject* child = static_cast<QChildEvent*>(e)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        } else if (e->type() == QEvent::Leave || e->type() == QEvent::Wheel) {
            restTimer.stop();
            restingItem = nullptr;
            hideCard();
        }
        return false;
    }
    if (e->type() != QEvent::Enter && e->type() != QEvent::Leave)
        return false;
    if (auto* row = qobject_cast<KBackupTreeItemWidget*>(watched)) {
        if (e->type() == QEvent::Enter) {
            QTreeWidgetItem* item = row->treeItem();
            if (item != shownItem)
                hideCard();
            restingItem = item && recordOf(item) ? item : nullptr;
            if (restingItem)
                restTimer.start();
            else
                restTimer.stop();
        } else {
            if (row->treeItem() == restingItem) {
                restTimer.stop();
                restingItem = nullptr;
            }
            if (row->treeItem() == shownItem) {
                // Moving onto the card itself is not moving away.
                if (!previewCard || !previewCard->geometry().contains(QCursor::pos()))
                    hideCard();
            }
        }
    }
    return false;
}

bool KBackupPreviewPresenter::confirmOpen(QWidget* parent, const QVector<KBackupFileRecord>& records)
{
    // The question stands alone: no card over it or beside it.
    hideCard();
    QStringList damaged;
    QString reason;
    for (const KBackupFileRecord& r : records) {
        QString detail;
        const KBackupPreview::Problem problem = previews->problem(r.filePath.toString(), &detail);
        if (!KBackupPreview::isDamage(problem))
            continue;
        damaged.append(shownName(r));
        if (reason.isEmpty())
            reason = KBackupPreview::problemText(problem, detail);
    }
    if (damaged.isEmpty())
        return true;
    KTipsDialog dialog(parent);
    dialog.setTitle(tr("damaged backup"));
    dialog.setText(damaged.size() == 1
                       ? tr("The backup \"%1\" is damaged and may not open, or open with parts "
                            "missing. %2. Open it anyway?")
                             .arg(damaged.first(), reason)
                       : tr("%1 of these backups are damaged and may not open, or open with parts "
                            "missing. Open them anyway?")
                             .arg(damaged.size()));
    // The safe choice first, blue and with the focus: Return keeps the backup closed.
    dialog.addButton(tr("Cancel"), 3, 1, true);
    dialog.addButton(tr("Open anyway"), 2, 0, false);
    return dialog.exec() == 2;
}
