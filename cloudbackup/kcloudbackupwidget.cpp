/*
 * Wraps the cloud home view in a stack that is built when the page is first shown or first told to
 * show its main content, whichever comes first. Until then homeWidget() answers null. Every show
 * also reports the page and the user's type as a usage event.
 */
#include "cloudbackup/kcloudbackupwidget.h"

#include "cloudbackup/kcloudbackuphomewidget.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"

#include <QHBoxLayout>
#include <QStackedWidget>

KCloudBackupWidget::KCloudBackupWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cloudBackupPage"));
}

void KCloudBackupWidget::build()
{
    initialized = true;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stack = new QStackedWidget(this);
    home = new KCloudBackupHomeWidget(stack);
    stack->insertWidget(0, home);
    layout->addWidget(stack);
}

void KCloudBackupWidget::onShowMainContent()
{
    // May run before any show event, when there is no stack yet.
    if (!initialized)
        build();
    stack->setCurrentIndex(0);
}

void KCloudBackupWidget::showEvent(QShowEvent* e)
{
    if (!initialized)
        build();
    postUsageEvent(QStringLiteral("page"), {{QStringLiteral("pagetype"), QStringLiteral("cloud_backup_home")},
                                            {QStringLiteral("role"), userTypeText()}});
    QWidget::showEvent(e);
}
