#include "widgets/kfloattips.h"

#include "host/klitestyle.h"
#include "host/klitewidgets.h"
#include "shell/savrixcommon.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>

KFloatTips::KFloatTips(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(scaledPx(12));
    setFont(font);

    auto* layout = new QHBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* loading = new QLabel(this);
    loading->setObjectName(QStringLiteral("loadingLabel"));
    auto* movie = new QMovie(gifPath(QStringLiteral("loading")), QByteArray(), loading);
    movie->setScaledSize(KLiteStyle::dpiScaledSize(16, 16));
    loading->setAlignment(Qt::AlignCenter);
    loading->setMovie(movie);
    movie->start();
    layout->addWidget(loading);

    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    // The palette alone loses to any style sheet an ancestor of the owner carries.
    label->setStyleSheet(QStringLiteral("QLabel{color:#ffffff;}"));
    layout->addWidget(label);
    layout->addSpacing(scaledPx(10));

    closeButton = new KLiteButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setIcon(makeIcon(QStringLiteral("close-normal;close-hover;close-click")));
    connect(closeButton, &QPushButton::clicked, this, &KFloatTips::onCloseBtnClicked);
    layout->addWidget(closeButton);

    retranslate();
    resize(KLiteStyle::dpiScaledSize(260, 30));
}

QString KFloatTips::labelText() const
{
    return label->text();
}

void KFloatTips::retranslate()
{
    label->setText(tr("delete backup files, please wait..."));
    closeButton->setAccessibleName(tr("Cancel deletion"));
}

void KFloatTips::onCloseBtnClicked()
{
    hide();
    label->setText(tr("delete backup files, please wait..."));
    emit closeTips();
}

void KFloatTips::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 114));
    const qreal radius = KLiteStyle::dpiScaled(3);
    p.drawRoundedRect(rect(), radius, radius);
}

void KFloatTips::closeEvent(QCloseEvent* e)
{
    // Only its own button (a cancel request) or its owner may take the strip away.
    e->ignore();
}

void KFloatTips::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(e);
}
