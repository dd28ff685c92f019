#pragma once

#include "widgets/kaccessibility.h"

#include <QIcon>
#include <QString>
#include <QWidget>

class QListWidgetItem;

// The painted content of one row of the window's navigation list: a page row (large) or
// the "Backup Center" header row.
class KListItemWidget : public QWidget, public KAccessibleActor
{
    Q_OBJECT
public:
    KListItemWidget(const QString& text, const QIcon& icon, QListWidgetItem* item, bool large,
                    QWidget* parent = nullptr);

    bool isHovered() const { return hovered != 0; }
    // The row's item exists, sits in a list and that list reports it selected.
    bool isSelected() const;

    // A press does what a click on the row does: the list reports its item clicked.
    QAccessible::Role actorRole() const override { return QAccessible::PageTab; }
    QString actorName() const override { return text; }
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void paintPageRow();
    void paintHeaderRow();

    QString text;
    QIcon icon;
    QListWidgetItem* item = nullptr;
    int hovered = 0;
    bool large = false;
};
