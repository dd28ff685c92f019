#include "kplaceholderpage.h"

#include <QLabel>
#include <QVBoxLayout>

KPlaceholderPage::KPlaceholderPage(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name + QStringLiteral("Page"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(name, this);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel{color:#999999;}"));
    layout->addWidget(label);
}
