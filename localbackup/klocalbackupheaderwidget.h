#pragma once

#include "localbackup/kbackupfileinfomanager.h"

#include <QWidget>

class QCheckBox;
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
    void resizeEvent(QResizeEvent* e) override;

private:
    // Puts the captions over the columns of the rows and the delete label after "File Name".
    void placeCaptions();
    static int sortArrowRoom();

    QCheckBox* selectAllBox = nullptr;
    SavrixLabel* deleteLabel = nullptr;
    SavrixLabel* nameLabel = nullptr;
    SavrixLabel* timeLabel = nullptr;
    KBackupFileInfoWidget* owner = nullptr;
    KBackupFileInfoManager::FileInfoSortType sortedBy = KBackupFileInfoManager::SortByTime;
    bool sortAscending = false;
    SavrixLabel* sizeCaption = nullptr;
    SavrixLabel* operationCaption = nullptr;
};
