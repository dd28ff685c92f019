#include "widgets/klinklabel.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>

KLinkLabel::KLinkLabel(QWidget* parent) : QLabel(parent) {}

QString KLinkLabel::firstLink() const
{
    static const QRegularExpression href(
        QStringLiteral("<a\\s[^>]*href\\s*=\\s*(?:'([^']*)'|\"([^\"]*)\")"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = href.match(text());
    if (!match.hasMatch())
        return standingLink;
    return match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2);
}

QAccessible::Role KLinkLabel::actorRole() const
{
    // Without any link it is plain text.
    return firstLink().isEmpty() ? QAccessible::StaticText : QAccessible::Link;
}

QString KLinkLabel::actorName() const
{
    return QTextDocumentFragment::fromHtml(text()).toPlainText().trimmed();
}

QStringList KLinkLabel::actorActions() const
{
    if (firstLink().isEmpty())
        return {};
    return {QAccessibleActionInterface::pressAction()};
}

void KLinkLabel::actorDo(const QString& action)
{
    const QString link = firstLink();
    if (action == QAccessibleActionInterface::pressAction() && !link.isEmpty())
        emit linkActivated(link);
}
