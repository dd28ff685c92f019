#include "localbackup/kbackupfileemptywidget.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "widgets/kaccessibility.h"
#include "widgets/savrixlinkex.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

KBackupFileEmptyWidget::KBackupFileEmptyWidget(QWidget* parent) : QWidget(parent)
{
}

void KBackupFileEmptyWidget::showEvent(QShowEvent* e)
{
    if (!built)
        build();
    QWidget::showEvent(e);
}

void KBackupFileEmptyWidget::build()
{
    built = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, scaledPx(55), 0, 0);
    layout->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("emptyPicture"));
    picture->setPixmap(QPixmap(iconPath(QStringLiteral("search-empty"))));
    row->addWidget(picture);
    row->addStretch();
    layout->addLayout(row);

    auto* link = new SavrixLinkEx(this, Qt::AlignCenter);
    link->setObjectName(QStringLiteral("emptyLink"));
    link->setFixedHeight(scaledPx(18));
    link->setTextColors(QStringLiteral("#999999"));
    link->setTexts(tr("Nothing found? "), tr("set save cycle"), tr(" to view more backup files"));
    link->setLinkPart(2);
    connect(link, &SavrixLinkEx::clicked, this, &KBackupFileEmptyWidget::openSettingPage);
    layout->addWidget(link);
    reason = new QLabel(this);
    reason->setObjectName(QStringLiteral("emptyReason"));
    reason->setAlignment(Qt::AlignCenter);
    reason->setWordWrap(true);
    reason->setStyleSheet(QStringLiteral("color:#E5533D;font-size:%1px;").arg(scaledPx(12)));
    reason->setContentsMargins(scaledPx(40), 0, scaledPx(40), 0);
    layout->addSpacing(scaledPx(8));
    layout->addWidget(reason);
    showReason();
    layout->addStretch();
    KAccessibility::placeInTabOrder(this);
}

void KBackupFileEmptyWidget::setUnreadableFolders(const QStringList& folders)
{
    if (folders == unreadable)
        return;
    unreadable = folders;
    showReason();
    if (!unreadable.isEmpty() && isVisible())
        KAccessibility::announce(this, reasonText());
}

QString KBackupFileEmptyWidget::reasonText() const
{
    if (unreadable.isEmpty())
        return QString();
    QStringList shown;
    for (const QString& folder : unreadable)
        shown.append(QDir::toNativeSeparators(folder));
    return tr("The backup folder %1 cannot be read, so the backups in it cannot be listed.")
        .arg(shown.join(QStringLiteral(", ")));
}

void KBackupFileEmptyWidget::showReason()
{
    if (!reason)
        return;
    reason->setText(reasonText());
    reason->setVisible(!unreadable.isEmpty());
}
