#include "window/kfeedbackwidget.h"

#include "host/kdcinfo.h"
#include "host/klitestyle.h"
#include "host/ksettings.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "widgets/khoverbackground.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QUrlQuery>

namespace {
const char kDefaultFeedbackUrl[] = "https://feedback.savrix.example/backupcenter";

QString feedbackBaseUrl()
{
    KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("savrix"));
    const QString base = settings.value(QStringLiteral("feedbackurl")).toString().trimmed();
    return base.isEmpty() ? QString::fromLatin1(kDefaultFeedbackUrl) : base;
}
} // namespace

KFeedbackWidget::KFeedbackWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(scaledPx(4));
    layout->addStretch();

    auto* iconLabel = new QLabel(this);
    iconLabel->setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
    iconLabel->setPixmap(QPixmap(iconPath(QStringLiteral("feedback"))));
    iconLabel->setScaledContents(true);
    layout->addWidget(iconLabel);

    auto* textLabel = new QLabel(tr("Feedback"), this);
    textLabel->setObjectName(QStringLiteral("feedbackText"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setStyleSheet(QStringLiteral("QLabel {color:#666666;font-family:'Microsoft YaHei';"
                                            "font-size:%1px;font-weight:normal}")
                                 .arg(scaledPx(12)));
    layout->addWidget(textLabel);
    layout->addStretch();
    setFocusPolicy(Qt::TabFocus);
}

QStringList KFeedbackWidget::actorActions() const
{
    return {QAccessibleActionInterface::pressAction()};
}

void KFeedbackWidget::actorDo(const QString&)
{
    openFeedback();
}

void KFeedbackWidget::keyPressEvent(QKeyEvent* e)
{
    if (KAccessibility::isPressKey(e->key()) && !e->isAutoRepeat()) {
        openFeedback();
        return;
    }
    QWidget::keyPressEvent(e);
}

QString KFeedbackWidget::feedbackAddress()
{
    static const QString address = buildFeedbackAddress(
        feedbackBaseUrl(), KDcInfoCDetail::getVersion(), KDcInfoCDetail::getMC());
    return address;
}

QString KFeedbackWidget::buildFeedbackAddress(const QString& base, const QString& version,
                                              const QString& channel)
{
    QUrl url(base, QUrl::TolerantMode);
    QUrlQuery query(url);
    // A value holding "&", "#", "+" or a space must stay one value of the query.
    const auto add = [&query](const QString& key, const QString& value) {
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("product_name"), tr("backupcenter"));
    add(QStringLiteral("app_type"), QStringLiteral("client"));
    add(QStringLiteral("app_name"), QStringLiteral("backup_center"));
    add(QStringLiteral("app_version"), version);
    add(QStringLiteral("app_dist"), channel);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void KFeedbackWidget::openFeedback()
{
    openUrlSignedIn(feedbackAddress());
    postUsageEvent(QStringLiteral("button"), {{QStringLiteral("name"), QStringLiteral("feedback")},
                                              {QStringLiteral("role"), userTypeText()}});
}

void KFeedbackWidget::mousePressEvent(QMouseEvent* e)
{
    openFeedback();
    state = 2;
    update();
    QWidget::mousePressEvent(e);
}

void KFeedbackWidget::mouseReleaseEvent(QMouseEvent* e)
{
    state = rect().contains(e->pos()) ? 1 : 0;
    update();
    QWidget::mouseReleaseEvent(e);
}

void KFeedbackWidget::enterEvent(QEvent* e)
{
    state = 1;
    update();
    QWidget::enterEvent(e);
}

void KFeedbackWidget::leaveEvent(QEvent* e)
{
    state = 0;
    update();
    QWidget::leaveEvent(e);
}

void KFeedbackWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    khoverbackground::paint(painter, rect(), state);
}
