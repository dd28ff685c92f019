#include "localbackup/kbackupfileemptywidget.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "widgets/kaccessibility.h"
#include "widgets/savrixlinkex.h"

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
    layout->addStretch();
    KAccessibility::placeInTabOrder(this);
}
