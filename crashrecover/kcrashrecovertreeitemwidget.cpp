#include "crashrecover/kcrashrecovertreeitemwidget.h"

#include "crashrecover/kcrashrecoverheaderwidget.h"
#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "widgets/klinklabel.h"
#include "widgets/savrixlabel.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>

namespace {
QString rowLabelStyle()
{
    return QStringLiteral("QLabel {color:#333333;font-family:'Microsoft YaHei';font-size:%1px;}")
        .arg(scaledPx(12));
}

QLabel* rowLabel(const QString& text, int width, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(scaledPx(width));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(rowLabelStyle());
    label->setText(text);
    return label;
}
}

KCrashRecoverTreeItemWidget::KCrashRecoverTreeItemWidget(QTreeWidgetItem* treeItem,
                                                         const QString& name,
                                                         const QString& time,
                                                         const QString& size, QWidget* parent)
    : QWidget(parent), item(treeItem), fileName(name), backupTime(time), fileSize(size)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(30, 0, 50, 0));
    layout->setSpacing(0);

    checkBox = new QCheckBox(this);
    checkBox->setObjectName(QStringLiteral("rowBox"));
    checkBox->setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
    checkBox->setStyleSheet(KCrashRecoverHeaderWidget::checkBoxStyle());
    checkBox->setCursor(Qt::PointingHandCursor);
    checkBox->setAccessibleName(fileName);
    connect(checkBox, &QCheckBox::stateChanged, this,
            &KCrashRecoverTreeItemWidget::onCheckStateChanged);
    layout->addWidget(checkBox);

    layout->addSpacing(10);
    m_nameLabel = rowLabel(QString(), 250, this);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    // Elided with the font the style sheet gives, not the default one.
    m_nameLabel->ensurePolished();
    fitName(false);
    m_nameLabel->setToolTip(SavrixLabel::plainToolTip(fileName));
    layout->addWidget(m_nameLabel);

    layout->addSpacing(10);
    auto* link = new KLinkLabel(this);
    // Its text shows only on hover and focus; the link is there for a screen reader too.
    link->setLink(QStringLiteral("earlierbackups"));
    earlierLink = link;
    earlierLink->setObjectName(QStringLiteral("earlierLink"));
    earlierLink->setTextFormat(Qt::RichText);
    earlierLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    earlierLink->setCursor(Qt::PointingHandCursor);
    earlierLink->setAccessibleName(tr("View earlier backups"));
    connect(earlierLink, &QLabel::linkActivated, this,
            &KCrashRecoverTreeItemWidget::onViewEarlerBackups);
    // Reached by Tab only, and shown while it has the focus as while the pointer is over
    // the row: an empty stop would be invisible.
    earlierLink->setFocusPolicy(Qt::TabFocus);
    earlierLink->installEventFilter(this);
    checkBox->installEventFilter(this);
    layout->addWidget(earlierLink);
    layout->addStretch();

    m_sizeLabel = rowLabel(fileSize, 45, this);
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    layout->addWidget(m_sizeLabel);
    layout->addSpacing(scaledPx(80));
    QLabel* timeLabel = rowLabel(backupTime, 105, this);
    timeLabel->setObjectName(QStringLiteral("timeLabel"));
    layout->addWidget(timeLabel);
}

void KCrashRecoverTreeItemWidget::onCheckStateChanged(int state)
{
    // The box has already changed; the list toggles it once more for the click, so it is
    // put back first and the row's click stands for both.
    if (QTreeWidget* tree = item ? item->treeWidget() : nullptr) {
        tree->clearSelection();
        item->setSelected(true);
    }
    {
        const QSignalBlocker blocker(checkBox);
        checkBox->setCheckState(state == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    emit itemClicked(item, 0);
}

void KCrashRecoverTreeItemWidget::onViewEarlerBackups()
{
    postUsageEvent(QStringLiteral("button"),
                   {{QStringLiteral("name"), QStringLiteral("earlier_backup")},
                    {QStringLiteral("posotion"), QStringLiteral("crash_recover_page")},
                    {QStringLiteral("role"), userTypeText()}});
    emit viewEarlierBakcups(fileName);
}

void KCrashRecoverTreeItemWidget::fitName(bool besideLink)
{
    const QFontMetrics metrics(m_nameLabel->font());
    int room = scaledPx(250);
    if (besideLink && m_sizeLabel) {
        // The link follows the name, then at least a small gap, then the size, which the
        // stretch keeps at its place in the row.
        const int sizeLeft = width() - layout()->contentsMargins().right() - scaledPx(105)
                             - scaledPx(80) - m_sizeLabel->width();
        const int link = earlierLink->sizeHint().width();
        const int nameLeft = layout()->contentsMargins().left() + checkBox->width() + 10;
        room = qMin(room, sizeLeft - scaledPx(10) - link - 10 - nameLeft);
        room = qMax(room, metrics.horizontalAdvance(QChar(0x2026)) * 3);
    }
    const QString shown = metrics.elidedText(fileName, Qt::ElideMiddle, room);
    m_nameLabel->setFixedWidth(qMin(room, textWidth(m_nameLabel->font(), shown)));
    m_nameLabel->setText(shown);
}

void KCrashRecoverTreeItemWidget::showEarlierLink(bool shown)
{
    if (!shown) {
        if (earlierLink->text().isEmpty())
            return;
        earlierLink->setText(QString());
        fitName(false);
        return;
    }
    if (!earlierLink->text().isEmpty())
        return;
    earlierLink->setText(
        QStringLiteral("<a href='earlierbackups' style=\"color:#5288e2;font-size:%1px;"
                       "font-family:'Microsoft YaHei';text-decoration: none;\">%2</a>")
            .arg(scaledPx(12))
            .arg(tr("View earlier backups").toHtmlEscaped()));
    fitName(true);
}

bool KCrashRecoverTreeItemWidget::event(QEvent* e)
{
    if (e->type() == QEvent::Enter)
        showEarlierLink(true);
    else if (e->type() == QEvent::Leave && !earlierLink->hasFocus())
        showEarlierLink(false);
    return QWidget::event(e);
}

bool KCrashRecoverTreeItemWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        // A row reached from the keyboard comes into sight.
        if (item && item->treeWidget())
            item->treeWidget()->scrollToItem(item);
        if (watched == earlierLink)
            showEarlierLink(true);
    } else if (e->type() == QEvent::FocusOut && watched == earlierLink && !underMouse()) {
        showEarlierLink(false);
    } else if (e->type() == QEvent::KeyPress && watched == earlierLink) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            onViewEarlerBackups();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}
