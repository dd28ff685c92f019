#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class SavrixLabel;
class SavrixPictureBox;

// One row of the search box's suggestion list: a type picture and a document name.
class KBackupListItemWidget : public QWidget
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
