#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QTreeWidgetItem;

// One row of the crash recovery list: tick, document name, a link to the document's
// earlier backups while the pointer is over the row, size and backup time.
class KCrashRecoverTreeItemWidget : public QWidget
{
    Q_OBJECT
public:
    KCrashRecoverTreeItemWidget(QTreeWidgetItem* item, const QString& fileName,
                                const QString& backupTime, const QString& fileSize,
                                QWidget* parent = nullptr);

    QCheckBox* checkBox = nullptr;
    QLabel* earlierLink = nullptr;
    QTreeWidgetItem* item = nullptr;
    const QString fileName;
    const QString backupTime;
    const QString fileSize;

    QLabel* nameLabel() const { return m_nameLabel; }
    // The hover link; the list calls it when rows move under a pointer that stays put
    // (a scroll), which sends no Enter or Leave.
    void showEarlierLink(bool shown);

Q_SIGNALS:
    void viewEarlierBakcups(const QString& fileName);
    void itemClicked(QTreeWidgetItem* item, int col);

public Q_SLOTS:
    void onCheckStateChanged(int state);
    void onViewEarlerBackups();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The name as wide as its text, at most its column; beside the link, what the row
    // leaves it.
    void fitName(bool besideLink);

    QLabel* m_nameLabel = nullptr;
    QLabel* m_sizeLabel = nullptr;
};
