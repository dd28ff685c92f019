#pragma once

#include "localbackup/kbackupfilerecord.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class KPreviewCard;
class KPreviewService;

// The backup list's previews: the card shown after the pointer rests on a backup file's
// row (or on Space), the card's text as that row's accessible description, the damage
// check of the listed backups in the background, and the question before a damaged
// backup is opened. The list keeps its rows; this keeps what is known of the files, by
// path, off them.
class KBackupPreviewPresenter : public QObject
{
    Q_OBJECT
public:
    // recordOf tells the backup file a row of the tree stands for (null: not a file row).
    using RecordOf = std::function<const KBackupFileRecord*(const QTreeWidgetItem*)>;

    KBackupPreviewPresenter(QTreeWidget* tree, RecordOf recordOf, QObject* parent = nullptr);
    ~KBackupPreviewPresenter() override;

    // The entries the list shows now: their backups are checked, newest first.
    void setEntries(const QVector<KBakcupFileInfoStorage>& entries);

    // What the card says of the backup; asks for what is not read yet.
    QString cardText(const KBackupFileRecord& record);
    bool isDamaged(const QString& path) const;

    // Shows the card of a file row, or hides it when it shows that row's already.
    void toggleCard(QTreeWidgetItem* item);
    void hideCard();
    bool isCardShown() const;
    QTreeWidgetItem* cardItem() const { return shownItem; }
    KPreviewCard* card() const { return previewCard; }
    KPreviewService* service() const { return previews; }

    // Asks before damaged backups among records are opened; true: open them.
    bool confirmOpen(QWidget* parent, const QVector<KBackupFileRecord>& records);
    // Opens backups once it is known whether any is damaged: those the check has not
    // reached, or that changed since, are checked on the spot, off this thread. A check
    // that takes more than a moment says so beside the row anchor, and Escape then gives up
    // the opening; one that takes too long is given up and the backups open as they are.
    // A damaged backup is asked about; then open runs, unless the user declines. One
    // opening at a time: another asked for meanwhile is dropped.
    void openChecked(QWidget* parent, QTreeWidgetItem* anchor, const QVector<KBackupFileRecord>& records,
                     std::function<void()> open);
    bool isOpenPending() const { return pending.ticket != 0; }
    KPreviewCard* checkingCard() const { return checkCard; }

    // How long the pointer rests on a row before its card shows.
    static constexpr int kRestMillis = 500;
    // How long an opening waits for its check without a word, and at most.
    static constexpr int kQuietMillis = 40;
    static constexpr int kCheckMillis = 3000;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void onRested();
    void onVerified(int ticket);
    // Ends the wait of a pending opening; open: go on with it.
    void endPending(bool open);
    void watchKeys(bool on);
    QRect rowOnScreen(QTreeWidgetItem* item) const;
    // Escape while the card shows: closes it, and goes nowhere else.
    bool takesEscape(QObject* watched, QEvent* e);
    void onUpdated(const QStringList& paths);
    void showCard(QTreeWidgetItem* item);
    // The backup made just before this one of the same document, as the catalogue knows it.
    bool previousOf(const KBackupFileRecord& record, KBackupFileRecord* before) const;
    QString texts(const KBackupFileRecord& record, QString* rich);

    QPointer<QTreeWidget> tree;
    QObject* viewport = nullptr; // compared only, never used: it may be going already
    RecordOf recordOf;
    KPreviewService* previews = nullptr;
    KPreviewCard* previewCard = nullptr;
    QTimer restTimer;
    QTreeWidgetItem* restingItem = nullptr;
    QTreeWidgetItem* shownItem = nullptr;
    bool watchingKeys = false; // the application's events pass the filter while a card shows
    // The opening that waits for its check.
    struct Pending
    {
        int ticket = 0;
        QPointer<QWidget> parent;
        QVector<KBackupFileRecord> records;
        std::function<void()> open;
    };
    Pending pending;
    KPreviewCard* checkCard = nullptr;
    QTimer checkTimer;
};
