#pragma once

#include "localbackup/kbackupfilerecord.h"
#include "widgets/kaccessibility.h"

#include <QImage>
#include <QMetaType>
#include <QVector>
#include <QWidget>

#include <functional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QTreeWidgetItem;
class KTwoIconButton;
class SavrixLabel;
class SavrixPictureBox;
class SavrixPictureBoxEx;

// The widget of one row of the backup list: a document (one catalogue entry) with its
// check box, or one backup file of it. Builds its inner widgets on its first show.
class KBackupTreeItemWidget : public QWidget, public KAccessibleActor
{
    Q_OBJECT
public:
    enum OpenWay { OpenAll = 0, OpenByButton = 1, OpenByDoubleClick = 2 };
    Q_ENUM(OpenWay)

    KBackupTreeItemWidget(QWidget* parent, QTreeWidgetItem* item, bool documentRow);

    // A row that is about to show builds and fills its parts first (see showEvent).
    void setVisible(bool visible) override;

    static QImage fileTypeImage(int fileType);

    // Removes the rows' backup files here, on the GUI thread, and tells the catalogue.
    void deleteRows(QVector<KBackupTreeItemWidget*> rows);
    void refresh();

    void setRecord(const KBackupFileRecord& backup) { record = backup; }
    KBackupFileRecord backupRecord() const { return record; }
    bool isDocumentRow() const { return documentRow; }
    QTreeWidgetItem* treeItem() const { return item; }
    // The list calls this before it deletes the row's tree item.
    void detachItem() { item = nullptr; }
    bool isBuilt() const { return built; }
    // Shows or hides the hover controls. The list calls it when rows move under a pointer
    // that stays put (a scroll): no Enter or Leave reaches them then.
    void setHovered(bool on);
    bool isHovered() const { return hovered; }

    // A document row knows the records of its files; the list gives file rows widgets only
    // while they are in sight, so the row's list of file rows has a null for each file
    // row without a widget.
    void setFileRecords(const QVector<KBackupFileRecord>& files);
    QVector<KBackupFileRecord> documentFileRecords() const { return fileRecords; }
    void setFileRow(int index, KBackupTreeItemWidget* row);
    QVector<KBackupTreeItemWidget*> fileRowWidgets() const { return fileRows; }
    bool hasFileRows() const;

    // The selection mark; kept here too, so that it holds before the box exists.
    bool isChecked() const { return checked; }
    // Sets the mark without a checkStateChanged signal.
    void setChecked(bool check);

    KTwoIconButton* expandBtn() const { return expandButton; }
    QCheckBox* selectBox() const { return checkBox; }
    SavrixPictureBoxEx* deleteBtn() const { return deleteButton; }
    SavrixPictureBoxEx* openBtn() const { return openButton; }
    QLabel* openAllLink() const { return openAllLabel; }
    SavrixLabel* nameText() const { return nameLabel; }
    QLabel* timeText() const { return timeLabel; }
    QLabel* sizeText() const { return sizeLabel; }

    // What the hover controls do, for the keyboard and screen readers: the same questions.
    void askOpenAll();
    void askDelete();
    void openFile();
    // The document (with its day) or the file as a screen reader names it.
    QString spokenName() const;

    // The actions of a row as a screen reader names them.
    static QStringList actionNames(bool documentRow, bool expanded);

    QAccessible::Role actorRole() const override { return QAccessible::Row; }
    // A file row says what its cell in the tree says (a damaged backup is named so).
    QString actorName() const override;
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

    // Test seam: called before each removal of deleteRows; returning false makes that
    // removal fail as a file held open would. An empty function restores plain removal.
    static void setRemoveHook(std::function<bool(const QString&)> hook);

Q_SIGNALS:
    void previewFileClicked(QVector<KBackupTreeItemWidget*> rows,
                            KBackupTreeItemWidget::OpenWay way);
    void deleteFile();
    void checkStateChanged(int state);

public Q_SLOTS:
    void onExpandBtnClicked(bool bExpand);
    void onDeleteFile();
    void onPreviewFileClicked();
    void onCheckStateChanged(int state);

protected:
    bool event(QEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void ensureBuilt();
    void buildDocumentRow();
    void buildFileRow();
    QLabel* addTextLabel(QHBoxLayout* layout, const QString& name, int width);
    SavrixPictureBoxEx* addHoverButton(QHBoxLayout* layout, const QString& name,
                                       const QString& icon);
    void deleteRecords(const QVector<KBackupFileRecord>& records);
    QString shownName() const;

    KBackupFileRecord record;
    bool documentRow = false;
    QTreeWidgetItem* item = nullptr;
    SavrixLabel* nameLabel = nullptr;
    QLabel* openAllLabel = nullptr;
    QLabel* timeLabel = nullptr;
    QLabel* sizeLabel = nullptr;
    SavrixPictureBox* typePicture = nullptr;
    SavrixPictureBoxEx* deleteButton = nullptr;
    SavrixPictureBoxEx* openButton = nullptr;
    QVector<KBackupTreeItemWidget*> fileRows;
    KTwoIconButton* expandButton = nullptr;
    QCheckBox* checkBox = nullptr;
    bool built = false;
    bool checked = false;
    bool hovered = false;
    bool refreshedForShow = false;
    QVector<KBackupFileRecord> fileRecords;
};

Q_DECLARE_METATYPE(KBackupTreeItemWidget::OpenWay)
