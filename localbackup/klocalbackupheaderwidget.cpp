#include "localbackup/klocalbackupheaderwidget.h"

#include "host/klitestyle.h"
#include "localbackup/kbackupfileinfowidget.h"
#include "shell/savrixcommon.h"
#include "widgets/savrixlabel.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace {

// Whole pixels, also in style sheets: Qt reads a size like "12.5px" as 12 points.
QString labelStyle(const char* color)
{
    return QStringLiteral("QLabel {color:%1;font-family:'Microsoft YaHei';font-size:%2px;}")
        .arg(QLatin1String(color))
        .arg(scaledPx(12));
}

// As wide as its source text and its translation, whichever is wider.
SavrixLabel* caption(const char* source, QWidget* parent, const char* name)
{
    // Left-aligned, as the column's texts below it are.
    auto* label = new SavrixLabel(KLocalBackupHeaderWidget::tr(source), parent, Qt::AlignLeft);
    label->setObjectName(QLatin1String(name));
    label->setLabelStyleSheet(labelStyle("#b3b3b3"));
    QLabel* inner = label->findChild<QLabel*>();
    inner->ensurePolished();
    label->setMinimumWidth(qMax(textWidth(inner->font(), QString::fromLatin1(source)),
                                textWidth(inner->font(), label->fullText())));
    return label;
}

} // namespace

KLocalBackupHeaderWidget::KLocalBackupHeaderWidget(KBackupFileInfoWidget* list)
    : QWidget(list), owner(list)
{
    qRegisterMetaType<KBackupFileInfoManager::FileInfoSortType>(
        "KBackupFileInfoManager::FileInfoSortType");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(scaledPx(32), 0, 0, 0);
    layout->setSpacing(0);

    selectAllBox = new QCheckBox(tr("Selete All"), this);
    selectAllBox->setObjectName(QStringLiteral("selectAllBox"));
    selectAllBox->setStyleSheet(
        QStringLiteral("QCheckBox {font-size:%1px;color:#B3B3B3;font-family:'Microsoft YaHei';"
                       "spacing:%2px;}QCheckBox::indicator:unchecked{image:url(%3)}"
                       "QCheckBox::indicator:checked{image:url(%4)}")
            .arg(scaledPx(12))
            .arg(scaledPx(6))
            .arg(iconPath(QStringLiteral("checkbox-square-uncheck")),
                 iconPath(QStringLiteral("checkbox-square-check"))));
    connect(selectAllBox, &QCheckBox::stateChanged, this,
            &KLocalBackupHeaderWidget::onSelectAllStateChanged);
    // At least 42 px, and wide enough for its text: the English one needs more.
    selectAllBox->ensurePolished();
    const int boxWidth = qMax(scaledPx(42), selectAllBox->sizeHint().width());
    selectAllBox->setFixedSize(boxWidth, scaledPx(16));

    nameLabel = caption(QT_TR_NOOP("File Name"), this, "nameLabel");
    nameLabel->setCursor(Qt::PointingHandCursor);
    connect(nameLabel, &SavrixLabel::clicked, this, &KLocalBackupHeaderWidget::onClickItem);
    // Made after "File Name", so that Tab reaches it where it shows: after that caption.
    deleteLabel = new SavrixLabel(this, Qt::AlignLeft);
    deleteLabel->setObjectName(QStringLiteral("deleteLabel"));
    deleteLabel->setLabelStyleSheet(labelStyle("#FF0000"));
    deleteLabel->setCursor(Qt::PointingHandCursor);
    deleteLabel->setFixedWidth(scaledPx(60));
    deleteLabel->installEventFilter(this);
    connect(deleteLabel, &SavrixLabel::clicked, this, &KLocalBackupHeaderWidget::deleteSelectItems);

    sizeCaption = caption(QT_TR_NOOP("Size"), this, "sizeCaption");
    timeLabel = caption(QT_TR_NOOP("Backup Time"), this, "timeLabel");
    timeLabel->setCursor(Qt::PointingHandCursor);
    connect(timeLabel, &SavrixLabel::clicked, this, &KLocalBackupHeaderWidget::onClickItem);
    operationCaption = caption(QT_TR_NOOP("Operation"), this, "operationCaption");

    // The box sits over the rows' boxes; the captions are placed over their columns by
    // placeCaptions(), whatever the widths of the box and the delete label.
    layout->addWidget(selectAllBox);
    layout->addStretch();

    // Filled lists come newest first.
    setSortIndicator(KBackupFileInfoManager::SortByTime, false);
    deleteLabel->setText(QString());
    deleteLabel->setEnabled(false);
    const bool blocked = selectAllBox->blockSignals(true);
    selectAllBox->setChecked(false);
    selectAllBox->blockSignals(blocked);
}

void KLocalBackupHeaderWidget::setDeleteCount(int count)
{
    // The whole count shows, however many digits it has: the label grows with its text
    // into the name column, and no caption moves.
    deleteLabel->setText(count == 0 ? QString() : tr("delete(%1)").arg(count), 0);
    deleteLabel->setFixedWidth(qMax(scaledPx(60), deleteLabel->width()));
    placeCaptions();
    // Named also while it shows nothing and cannot be pressed.
    deleteLabel->setAccessibleName(tr("delete(%1)").arg(count));
    deleteLabel->setEnabled(count != 0);
    const int rows = owner ? owner->documentRowCount() : 0;
    const bool blocked = selectAllBox->blockSignals(true);
    selectAllBox->setChecked(count > 0 && count == rows);
    selectAllBox->blockSignals(blocked);
}

void KLocalBackupHeaderWidget::setSortIndicator(KBackupFileInfoManager::FileInfoSortType type,
                                                bool ascending)
{
    sortedBy = type;
    sortAscending = ascending;
    for (SavrixLabel* label : {nameLabel, timeLabel}) {
        const bool sorted = (label == nameLabel) == (type == KBackupFileInfoManager::SortByName);
        const QString caption = label->fullText();
        label->setAccessibleName(!sorted ? QString()
                                 : ascending ? tr("%1, sorted ascending").arg(caption)
                                             : tr("%1, sorted descending").arg(caption));
    }
    update();
}

int KLocalBackupHeaderWidget::sortArrowRoom()
{
    return scaledPx(4) + scaledPx(7);
}

void KLocalBackupHeaderWidget::placeCaptions()
{
    // The columns of the rows below (tree margin, then the file row's lead and widths).
    const int nameColumn = scaledPx(20) + scaledPx(78);
    const int sizeColumn = nameColumn + scaledPx(255) + scaledPx(42);
    const int timeColumn = sizeColumn + scaledPx(55) + scaledPx(40);
    // Over "Open All" of the document rows, the first of the operations.
    const int operationColumn = timeColumn + scaledPx(70) + scaledPx(42);
    const int h = height();
    auto place = [h](SavrixLabel* label, int x) {
        label->setGeometry(x, 0, label->minimumWidth(), h);
    };
    // "File Name" as near its column as the select-all text leaves room; the delete
    // label after it grows into the wide name column without moving any caption.
    const int boxRight = scaledPx(32) + selectAllBox->width();
    place(nameLabel, qMax(nameColumn, boxRight + scaledPx(9)));
    const int deleteAt = nameLabel->geometry().right() + 1 + sortArrowRoom() + scaledPx(14);
    deleteLabel->setGeometry(deleteAt, 0, deleteLabel->width(), h);
    place(sizeCaption, sizeColumn);
    place(timeLabel, timeColumn);
    place(operationCaption, operationColumn);
}

void KLocalBackupHeaderWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeCaptions();
}

void KLocalBackupHeaderWidget::onClickItem()
{
    if (sender() == nameLabel)
        emit itemClicked(KBackupFileInfoManager::SortByName);
    else if (sender() == timeLabel)
        emit itemClicked(KBackupFileInfoManager::SortByTime);
}

void KLocalBackupHeaderWidget::onSelectAllStateChanged(int state)
{
    emit selectAllStateChanged(state == Qt::Checked);
}

bool KLocalBackupHeaderWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == deleteLabel && e->type() == QEvent::EnabledChange)
        deleteLabel->setLabelStyleSheet(labelStyle(deleteLabel->isEnabled() ? "#FF0000" : "#B3B3B3"));
    return QWidget::eventFilter(watched, e);
}

void KLocalBackupHeaderWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(QStringLiteral("#ffffff")));
    p.setPen(QPen(QColor(QStringLiteral("#ededed")), 1));
    p.drawLine(32, height() - 1, width() - 32, height() - 1);

    // The sort arrow, just after the sorted caption's text: up for ascending.
    const SavrixLabel* label = sortedBy == KBackupFileInfoManager::SortByName ? nameLabel : timeLabel;
    const QLabel* inner = label->findChild<QLabel*>();
    const int text = inner ? textWidth(inner->font(), label->shownText()) : label->width();
    const QRect box = label->geometry();
    const qreal half = scaledPx(7) / 2.0;
    const qreal x = box.left() + text + scaledPx(4) + half;
    const qreal y = box.center().y() + 0.5;
    const qreal tip = sortAscending ? -half / 1.75 : half / 1.75;
    QPainterPath arrow;
    arrow.moveTo(x - half, y - tip);
    arrow.lineTo(x + half, y - tip);
    arrow.lineTo(x, y + tip);
    arrow.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QStringLiteral("#999999")));
    p.drawPath(arrow);
}
