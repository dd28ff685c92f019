/*
 * Shows the files handed over after an unexpected quit, lets the user tick them and sends the
 * ticked paths out by signal. The first show event builds the child widgets, takes the list from
 * the manager instance, fills the tree and ticks the header, whose change then reaches the rows.
 * Afterwards the ticks are kept in step both ways: a header change is pushed to the rows, a row
 * click recomputes the header. Recovery looks up the ticked rows in itemPaths and tests each file
 * on disk again. If some have gone, the page stays up with a message instead of reporting that it
 * is finished.
 */
#include "crashrecover/krecoverfilemanagerwidget.h"

#include "crashrecover/kcrashfilelist.h"
#include "crashrecover/kcrashrecoverheaderwidget.h"
#include "crashrecover/kcrashrecovertreeitemwidget.h"
#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/ktipsdialog.h"

#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

// Nothing is built here: header and tree stay null until the first showEvent().
KRecoverFileManagerWidget::KRecoverFileManagerWidget(QWidget* parent) : QWidget(parent) {}

// Runs once, from showEvent(), before header or tree is used. A second run would try to put
// another layout on a widget that already has one.
void KRecoverFileManagerWidget::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* warningRow = new QHBoxLayout;
    warningRow->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 26, 20, 25));
    warningRow->setSpacing(scaledPx(15));
    auto* icon = new QLabel(this);
    icon->setFixedSize(KLiteStyle::dpiScaledSize(48, 48));
    icon->setPixmap(QPixmap(iconPath(QStringLiteral("warning"))));
    warningRow->addWidget(icon);
    auto* warning =
        new QLabel(tr("Ovix quited accidentally, select the file that needs to be restored"), this);
    warning->setObjectName(QStringLiteral("warningLabel"));
    warning->setTextFormat(Qt::PlainText);
    // One line of 32 px where it fits; a longer translation or a wider font wraps.
    warning->setMinimumHeight(scaledPx(32));
    warning->setWordWrap(true);
    warning->setStyleSheet(
        QStringLiteral("QLabel{color:#333333;font-size:%1px;font-family:'Microsoft YaHei';}")
            .arg(scaledPx(22)));
    warningRow->addWidget(warning, 1);
    layout->addLayout(warningRow);

    auto* listBlock = new QVBoxLayout;
    listBlock->setContentsMargins(0, 0, 0, 0);
    listBlock->setSpacing(scaledPx(10));
    header = new KCrashRecoverHeaderWidget(this);
    header->setObjectName(QStringLiteral("crashHeader"));
    header->setFixedHeight(scaledPx(30));
    listBlock->addWidget(header);

    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("crashTree"));
    tree->setAccessibleName(tr("Files to recover"));
    tree->setFixedHeight(scaledPx(210));
    tree->setHeaderHidden(true);
    // The single column is filled by the row widgets, so item widgets are set and looked up at
    // column 0.
    tree->setColumnCount(1);
    tree->setIndentation(0);
    tree->setRootIsDecorated(false);
    tree->header()->setSectionResizeMode(QHeaderView::Fixed);
    tree->header()->setDefaultAlignment(Qt::AlignLeft);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setFocusPolicy(Qt::NoFocus);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A clicked row stays selected, but its tick says what matters: drawn grey, it looks
    // like a second hovered row beside the one under the pointer.
    tree->setStyleSheet(QStringLiteral(
        "QTreeWidget {background-color:#ffffff;border:none;}"
        "QTreeWidget::item{background: #ffffff;}"
        "QTreeWidget::item:selected{background: #ffffff;}"
        "QTreeWidget::item:selected:active{background: #ffffff;}"
        "QTreeWidget::item:hover{background: #ebebeb;}"
        "QTreeWidget::item:selected:hover{background: #ebebeb;}"));
    listBlock->addWidget(tree);
    layout->addLayout(listBlock);
    layout->addStretch();

    connect(header, &KCrashRecoverHeaderWidget::signalCheckedChanged, this,
            &KRecoverFileManagerWidget::onHeaderCheckedChanged);
    // Clicks come by two roads into one slot: from the tree itself, and from each row widget's own
    // signal, connected in fillTree().
    connect(tree, &QTreeWidget::itemClicked, this, &KRecoverFileManagerWidget::onTreeItemClicked);
    // A scroll moves the rows beneath a resting pointer, without a mouse move to tell them so.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &KRecoverFileManagerWidget::followPointer);
}

void KRecoverFileManagerWidget::followPointer()
{
    // The row under the pointer offers its link, and only that one (or one the keyboard
    // is on).
    QWidget* viewport = tree->viewport();
    // The scroll signal carries no pointer position, so it is asked for and mapped into the
    // coordinates itemAt() expects.
    const QPoint at = viewport->mapFromGlobal(QCursor::pos());
    QWidget* under = nullptr;
    // When either test fails, or the pointer is below the last row, under stays null and each link
    // is hidden except a focused one.
    if (viewport->underMouse() && viewport->rect().contains(at)) {
        if (QTreeWidgetItem* item = tree->itemAt(at))
            under = tree->itemWidget(item, 0);
    }
    const auto rowWidgets = rows();
    for (KCrashRecoverTreeItemWidget* row : rowWidgets) {
        if (row == under)
            row->showEarlierLink(true);
        else if (!row->earlierLink->hasFocus())
            row->showEarlierLink(false);
    }
}

void KRecoverFileManagerWidget::showEvent(QShowEvent* e)
{
    // Later displays skip all of this, so the user's ticks survive hiding and showing the page
    // again.
    if (!shown) {
        shown = true;
        build();
        crashFiles = SavrixManagerInstance::instance()->takeCrashFileList();
        // The rows must exist before the header is ticked, since its change reaches only the rows
        // present at that moment.
        fillTree();
        // With its signals flowing, so that every row starts ticked as well.
        header->checkBox->setChecked(true);
        // The remark counts the paths handed over, not the rows: of 5 paths with one refused by
        // fillTree(), it says "crash_recover:5" above 4 rows.
        postUsageEvent(QStringLiteral("page"),
                       {{QStringLiteral("pagetype"), QStringLiteral("crash_recover")},
                        {QStringLiteral("remark"),
                         QStringLiteral("crash_recover:%1").arg(crashFiles.size())},
                        {QStringLiteral("role"), userTypeText()}});
    }
    QWidget::showEvent(e);
}

void KRecoverFileManagerWidget::fillTree()
{
    // Clearing the tree deletes its items, so the map keyed by their addresses has to be emptied
    // with it.
    tree->clear();
    itemPaths.clear();
    QList<QTreeWidgetItem*> items;
    QList<KCrashRecoverTreeItemWidget*> widgets;
    const QSize rowSize = KLiteStyle::dpiScaledSize(674, 38);
    for (const QString& path : qAsConst(crashFiles)) {
        crashfiles::Row row;
        // A path that cannot be described gets no row, yet stays in crashFiles.
        if (!crashfiles::describe(path, &row))
            continue;
        auto* item = new QTreeWidgetItem;
        item->setSizeHint(0, rowSize);
        // The row widget shows the texts; screen readers read them from the item.
        item->setData(0, Qt::AccessibleTextRole,
                      QStringLiteral("%1, %2, %3")
                          .arg(row.fileName, fileSizeText(row.sizeSource),
                               crashfiles::timeText(row.backupTime)));
        auto* widget = new KCrashRecoverTreeItemWidget(item, row.fileName,
                                                       crashfiles::timeText(row.backupTime),
                                                       fileSizeText(row.sizeSource), tree);
        connect(widget, &KCrashRecoverTreeItemWidget::itemClicked, this,
                &KRecoverFileManagerWidget::onTreeItemClicked);
        connect(widget, &KCrashRecoverTreeItemWidget::viewEarlierBakcups, this,
                &KRecoverFileManagerWidget::viewEarlierBakcups);
        // The row shows only a name, so the full path is kept here for tickedPaths() and the
        // recovery.
        itemPaths.insert(item, path);
        items.append(item);
        widgets.append(widget);
    }
    // An item must be in a tree before a widget can be set on it, hence the second loop. Both
    // lists grew together, so index i means the same row in each.
    tree->insertTopLevelItems(0, items);
    for (int i = 0; i < items.size(); ++i)
        tree->setItemWidget(items.at(i), 0, widgets.at(i));
}

// Reads the tree afresh on each call, so a dropped row is gone from the next result. Before the
// first display it gives an empty list.
const QList<KCrashRecoverTreeItemWidget*> KRecoverFileManagerWidget::rows() const
{
    QList<KCrashRecoverTreeItemWidget*> found;
    if (!tree)
        return found;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (auto* row = qobject_cast<KCrashRecoverTreeItemWidget*>(
                tree->itemWidget(tree->topLevelItem(i), 0)))
            found.append(row);
    }
    return found;
}

QStringList KRecoverFileManagerWidget::tickedPaths() const
{
    QStringList paths;
    const auto rowWidgets = rows();
    for (KCrashRecoverTreeItemWidget* row : rowWidgets) {
        if (row->checkBox->isChecked())
            paths.append(itemPaths.value(row->item));
    }
    return paths;
}

void KRecoverFileManagerWidget::onTreeItemClicked(QTreeWidgetItem* item, int column)
{
    if (!tree || !item)
        return;
    if (auto* row = qobject_cast<KCrashRecoverTreeItemWidget*>(tree->itemWidget(item, column))) {
        // The box is changed silently because the header is brought up to date once, below.
        const QSignalBlocker blocker(row->checkBox);
        row->checkBox->setChecked(!row->checkBox->isChecked());
    }
    updateHeaderCheck();
}

// The header is ticked only while no row is unticked.
void KRecoverFileManagerWidget::updateHeaderCheck()
{
    bool all = true;
    const auto rowWidgets = rows();
    for (KCrashRecoverTreeItemWidget* row : rowWidgets)
        all = all && row->checkBox->isChecked();
    // Without the blocker the header's change would come back through onHeaderCheckedChanged():
    // unticking one row of three would untick the other two as well.
    const QSignalBlocker blocker(header->checkBox);
    header->checkBox->setChecked(all);
}

// Anything but Qt::Checked clears the rows. Their boxes stay silent, as the header already holds
// the new state.
void KRecoverFileManagerWidget::onHeaderCheckedChanged(int state)
{
    const auto rowWidgets = rows();
    for (KCrashRecoverTreeItemWidget* row : rowWidgets) {
        const QSignalBlocker blocker(row->checkBox);
        row->checkBox->setChecked(state == Qt::Checked);
    }
}

// The map entry goes along with the item, so no key is left pointing at a deleted one.
void KRecoverFileManagerWidget::dropRow(QTreeWidgetItem* item)
{
    itemPaths.remove(item);
    delete item; // takes its row widget along
}

// Sorts the ticked rows into files still present and files gone. With three ticked and one gone,
// two paths are emitted and the message names the third.
void KRecoverFileManagerWidget::onRecoverSelectedFile()
{
    if (!tree)
        return;
    QStringList paths;
    QList<QCheckBox*> handedBoxes;
    QStringList vanishedNames;
    QList<QTreeWidgetItem*> vanishedItems;
    const auto rowWidgets = rows();
    for (KCrashRecoverTreeItemWidget* row : rowWidgets) {
        if (!row->checkBox->isChecked())
            continue;
        const QString path = itemPaths.value(row->item);
        // The file may have gone since the list was read, e.g. deleted on the local page.
        if (QFileInfo(path).isFile()) {
            paths.append(path);
            handedBoxes.append(row->checkBox);
        } else {
            vanishedNames.append(row->fileName);
            vanishedItems.append(row->item);
        }
    }
    // With nothing ticked neither signal is sent and the page stays as it is.
    if (paths.isEmpty() && vanishedNames.isEmpty())
        return;

    if (!paths.isEmpty()) {
        postUsageEvent(QStringLiteral("button"),
                       {{QStringLiteral("name"), QStringLiteral("recover")},
                        {QStringLiteral("posotion"), QStringLiteral("crash_recover_page")},
                        {QStringLiteral("role"), userTypeText()}});
        emit recoverCrashedFiles(paths);
    }
    // The finished signal is sent only when no ticked file was gone; otherwise the user still has
    // a message to read here.
    if (vanishedNames.isEmpty()) {
        emit recoverFileFinished();
        return;
    }

    // What cannot be recovered any more leaves the list, as it would on a fresh reading.
    for (QTreeWidgetItem* item : qAsConst(vanishedItems))
        dropRow(item);
    // The list stays up for the message: what went to the suite must not go a second time.
    for (QCheckBox* box : qAsConst(handedBoxes)) {
        const QSignalBlocker blocker(box);
        box->setChecked(false);
    }
    updateHeaderCheck();
    QString text = tr("These files no longer exist and were not recovered:") + QLatin1Char('\n')
        + vanishedNames.join(QLatin1Char('\n'));
    // Added only if something was handed over; when each ticked file was gone the sentence would
    // be untrue.
    if (!paths.isEmpty())
        text += QLatin1Char('\n') + tr("The other selected files were recovered.");
    KTipsDialog::showTips(this, tr("important tips"), text, KTipsDialog::TipsConfirm);
}

void KRecoverFileManagerWidget::paintEvent(QPaintEvent*)
{
    // Fills the whole widget, so the margins and the stretch below the list are as white as the
    // rows.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
