#include "widgets/savrixlabel.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "widgets/ktextlabel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QLabel>
#include <QMouseEvent>
#include <QTextDocument>
#include <QVBoxLayout>

SavrixLabel::SavrixLabel(QWidget* parent, Qt::Alignment align)
    : QWidget(parent), alignment(align)
{
    build(QString());
}

SavrixLabel::SavrixLabel(const QString& initialText, QWidget* parent, Qt::Alignment align)
    : QWidget(parent), alignment(align), text(initialText)
{
    build(initialText);
}

void SavrixLabel::build(const QString& initialText)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(alignment);
    label = new KTextLabel(this);
    label->setObjectName(QStringLiteral("label"));
    // Document names are text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(initialText);
    label->setStyleSheet(
        QStringLiteral("QLabel {color:#424242;font-family:'Microsoft YaHei';font-size:%1px;}")
            .arg(scaledPx(12)));
    layout->addWidget(label);
}

void SavrixLabel::setText(const QString& newText)
{
    text = newText;
    label->setText(newText);
}

void SavrixLabel::setText(const QString& newText, int maxWidth)
{
    text = newText;
    // The style sheet's font only reaches the label once it is polished.
    label->ensurePolished();
    const QFont font = label->font();
    int width = textWidth(font, newText);
    QString shown = newText;
    if (maxWidth != 0 && width > maxWidth) {
        shown = QFontMetrics(font).elidedText(newText, Qt::ElideRight, maxWidth);
        width = maxWidth;
    }
    label->setAlignment(Qt::AlignVCenter);
    label->setText(shown);
    setFixedWidth(width);
}

void SavrixLabel::setLabelStyleSheet(const QString& styleSheet)
{
    label->setStyleSheet(styleSheet);
}

QString SavrixLabel::shownText() const
{
    return label->text();
}

QString SavrixLabel::plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // pre-wrap: spaces stay as typed, and a long name still wraps within the screen.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped()
           + QStringLiteral("</p>");
}

void SavrixLabel::mouseReleaseEvent(QMouseEvent* e)
{
    emit clicked();
    // The widget a label sits on decides about the click as well: a suggestion row picks
    // its item, the account widget opens its menu.
    e->ignore();
}

bool SavrixLabel::acts() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&SavrixLabel::clicked));
}

QAccessible::Role SavrixLabel::actorRole() const
{
    return acts() ? QAccessible::Button : QAccessible::StaticText;
}

QString SavrixLabel::actorName() const
{
    return text;
}

QStringList SavrixLabel::actorActions() const
{
    return acts() ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList();
}

void SavrixLabel::actorDo(const QString&)
{
    emit clicked();
}

void SavrixLabel::keyPressEvent(QKeyEvent* e)
{
    if (acts() && isEnabled() && KAccessibility::isPressKey(e->key()) && !e->isAutoRepeat()) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(e);
}

void SavrixLabel::connectNotify(const QMetaMethod& signal)
{
    // Reached by Tab only: a click keeps the focus where it was, as before.
    if (signal == QMetaMethod::fromSignal(&SavrixLabel::clicked))
        setFocusPolicy(Qt::TabFocus);
    QWidget::connectNotify(signal);
}
