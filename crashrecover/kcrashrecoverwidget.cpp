#include "crashrecover/kcrashrecoverwidget.h"

#include "crashrecover/krecoverfilefinishedwidget.h"
#include "crashrecover/krecoverfilemanagerwidget.h"
#include "host/klitestyle.h"
#include "host/savrixhelper.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "widgets/savrixlinkex.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

KCrashRecoverWidget::KCrashRecoverWidget(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<BackupCenterPageType>("BackupCenterPageType");
}

void KCrashRecoverWidget::build()
{
    initialized = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("crashViews"));
    fileManager = new KRecoverFileManagerWidget(stack);
    fileManager->setObjectName(QStringLiteral("recoverFileManager"));
    finished = new KRecoverFileFinishedWidget(stack);
    finished->setObjectName(QStringLiteral("recoverFinished"));
    stack->addWidget(fileManager);
    stack->addWidget(finished);
    layout->addWidget(stack);
    layout->addStretch();

    connect(fileManager, &KRecoverFileManagerWidget::recoverCrashedFiles, SavrixMgr::instance(),
            &SavrixMgr::recoverCrashedFiles);
    connect(fileManager, &KRecoverFileManagerWidget::recoverFileFinished, this,
            &KCrashRecoverWidget::onRecoverFileFinished);
    connect(fileManager, &KRecoverFileManagerWidget::viewEarlierBakcups, this,
            &KCrashRecoverWidget::viewEarlierBakcups);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(KLiteStyle::dpiScaledMargins(27, 0, 32, 30));
    bottom->setSpacing(scaledPx(12));
    fyndraLink = new SavrixLinkEx(this, Qt::AlignLeft);
    fyndraLink->setObjectName(QStringLiteral("fyndraLink"));
    fyndraLink->setTexts(tr("If you do not find your file, try opening"), tr(" fyndra"),
                         tr("and find your document back"));
    fyndraLink->setLinkPart(2);
    connect(fyndraLink, &SavrixLinkEx::clicked, this, &KCrashRecoverWidget::onOpenFyndra);
    bottom->addWidget(fyndraLink);
    bottom->addStretch();

    recoverBtn = new QPushButton(tr("Recover"), this);
    recoverBtn->setObjectName(QStringLiteral("recoverButton"));
    recoverBtn->setAccessibleName(tr("Recover"));
    recoverBtn->setCursor(Qt::PointingHandCursor);
    recoverBtn->setFixedSize(KLiteStyle::dpiScaledSize(96, 32));
    recoverBtn->setStyleSheet(
        QStringLiteral("QPushButton{border:none;color:#ffffff;font-size:%1px;"
                       "font-family:'Microsoft YaHei';border-radius:%2px;}"
                       "QPushButton{background-color:#4586d8;}"
                       "QPushButton:hover{background-color:#649be1;}"
                       "QPushButton:pressed{background-color:#2f74cb;}")
            .arg(scaledPx(14))
            .arg(scaledRadius(2, recoverBtn->height())));
    connect(recoverBtn, &QPushButton::clicked, fileManager,
            &KRecoverFileManagerWidget::onRecoverSelectedFile);
    bottom->addWidget(recoverBtn);
    layout->addLayout(bottom);
}

void KCrashRecoverWidget::showEvent(QShowEvent* e)
{
    if (!initialized)
        build();
    QWidget::showEvent(e);
}

void KCrashRecoverWidget::onShowMainContent()
{
    if (!initialized)
        build();
    stack->setCurrentIndex(0);
}

void KCrashRecoverWidget::showFinishedView()
{
    emit updateTitle(tr("Back to recover list"), true);
    stack->setCurrentIndex(1);
}

void KCrashRecoverWidget::onShowRecoverFinished()
{
    if (!initialized)
        build();
    showFinishedView();
}

void KCrashRecoverWidget::onRecoverFileFinished()
{
    if (initialized)
        showFinishedView();
    emit setPrePage(PageCrashRecover);
    emit pageTypeChanged(PageRecoverFinished);
}

void KCrashRecoverWidget::onOpenFyndra()
{
    if (!dataRecoverMgr)
        dataRecoverMgr = new KDataRecoverMgr(this);
    dataRecoverMgr->run(QString(), QString());
    postUsageEvent(QStringLiteral("repair"),
                   {{QStringLiteral("action"), QStringLiteral("start_recove")},
                    {QStringLiteral("position"), QStringLiteral("crash_recover_page")}});
}

void KCrashRecoverWidget::onClose()
{
    if (!initialized)
        return;
    postUsageEvent(QStringLiteral("button"),
                   {{QStringLiteral("name"), QStringLiteral("crash_recover_close")},
                    {QStringLiteral("role"), userTypeText()}});
}
