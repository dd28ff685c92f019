#pragma once

#include "localbackup/kbackupfileinfomanager.h"

#include <QWidget>

class QCheckBox;
class QSpacerItem;
class KBackupFileInfoWidget;
class SavrixLabel;

// The header row of the backup list: select-all, the delete label with its count, and
// the column captions, of which "File Name" and "Backup Time" sort the list.
class KLocalBackupHeaderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KLocalBackupHeaderWidget(KBackupFileInfoWidget* owner);

    void setDeleteCount(int count);
    // The caption of the sort key shows the list's order: an arrow beside it and the
    // direction in its accessible name.
    void setSortIndicator(KBackupFileInfoManager::FileInfoSortType type, bool ascending);

    QCheckBox* selectAll() const { return selectAllBox; }
    SavrixLabel* deleteText() const { return deleteLabel; }
    SavrixLabel* nameCaption() const { return nameLabel; }
    SavrixLabel* timeCaption() const { return timeLabel; }

Q_SIGNALS:
    void itemClicked(KBackupFileInfoManager::FileInfoSortType type);
    void deleteSelectItems();
    void selectAllStateChanged(bool checked);

public Q_SLOTS:
    void onClickItem();
    void onSelectAllStateChanged(int state);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QCheckBox* selectAllBox = nullptr;
    SavrixLabel* deleteLabel = nullptr;
    SavrixLabel* nameLabel = nullptr;
    SavrixLabel* timeLabel = nullptr;
    KBackupFileInfoWidget* owner = nullptr;
    KBackupFileInfoManager::FileInfoSortType sortedBy = KBackupFileInfoManager::SortByTime;
    bool sortAscending = false;
    // The gap after "File Name", which gives up what the select-all box and the delete
    // label need beyond their base widths.
    QSpacerItem* nameGap = nullptr;
    int boxExtra = 0;
};
