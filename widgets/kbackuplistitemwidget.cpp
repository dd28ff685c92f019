/*
 * Shows one row of a suggestion list, a picture beside a name, and lets a screen reader pick it.
 * The constructor builds the children once and setContent() refills them, so a row can serve
 * another entry. A press through the accessibility actor is handed up to the combo box that holds
 * the row.
 */
#include "widgets/kbackuplistitemwidget.h"
#include "shell/savrixcommon.h"

#include "host/klitestyle.h"
#include "widgets/savrixcomboboxex.h"
#include "widgets/savrixlabel.h"
#include "widgets/savrixpicturebox.h"

#include <QHBoxLayout>

KBackupListItemWidget::KBackupListItemWidget(QWidget* parent, const QString& itemText,
                                             const QImage& itemImage, int itemCategory)
    : QWidget(parent), text(itemText), image(itemImage), category(itemCategory)
{
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(scaledPx(9), 0, 0, 0);
    layout->setSpacing(0);

    picture = new SavrixPictureBox(this);
    picture->setImage(image);
    layout->addWidget(picture);
    layout->addSpacing(scaledPx(6));

    label = new SavrixLabel(this, Qt::AlignLeft);
    label->setObjectName(QStringLiteral("nameLabel"));
    label->setText(text, scaledPx(152));
    layout->addWidget(label);
    layout->addStretch();

    setToolTip(SavrixLabel::plainToolTip(text));
}

void KBackupListItemWidget::setContent(const QString& newText, const QImage& newImage,
                                       int newCategory)
{
    category = newCategory;
    // The keys tell whether both images share the same data, without comparing pixels; an equal
    // picture loaded separately counts as new and is set again.
    if (newImage.cacheKey() != image.cacheKey()) {
        image = newImage;
        picture->setImage(image);
    }
    if (newText != text) {
        text = newText;
        label->setText(text, scaledPx(152));
        setToolTip(SavrixLabel::plainToolTip(text));
    }
}

void KBackupListItemWidget::enterEvent(QEvent* e)
{
    hovered = true;
    update();
    QWidget::enterEvent(e);
}

void KBackupListItemWidget::leaveEvent(QEvent* e)
{
    hovered = false;
    update();
    QWidget::leaveEvent(e);
}

QStringList KBackupListItemWidget::actorActions() const
{
    return {QAccessibleActionInterface::pressAction()};
}

void KBackupListItemWidget::actorDo(const QString&)
{
    // The row's direct parent need not be the combo box, so all parents are tried; outside of one
    // the press does nothing.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* box = qobject_cast<SavrixComboboxEx*>(w)) {
            box->pickSuggestion(this);
            return;
        }
    }
}
