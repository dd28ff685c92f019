#pragma once

#include "widgets/kaccessibility.h"

#include <QImage>
#include <QString>
#include <QWidget>

class SavrixLabel;
class SavrixPictureBox;

// One row of the search box's suggestion list: a type picture and a document name.
class KBackupListItemWidget : public QWidget, public KAccessibleActor
{
    Q_OBJECT
public:
    KBackupListItemWidget(QWidget* parent, const QString& text, const QImage& image,
                          int category);

    // Shows another suggestion: the search box reuses its row widgets as the list changes.
    void setContent(const QString& text, const QImage& image, int category);

    QString itemText() const { return text; }
    QImage itemImage() const { return image; }
    int itemCategory() const { return category; }
    bool isHovered() const { return hovered; }

    // A press picks the suggestion, as a click on it does.
    QAccessible::Role actorRole() const override { return QAccessible::ListItem; }
    QString actorName() const override { return text; }
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    SavrixPictureBox* picture = nullptr;
    SavrixLabel* label = nullptr;
    QString text;
    QImage image;
    bool hovered = false;
    int category = 0;
};
