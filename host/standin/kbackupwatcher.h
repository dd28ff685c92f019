#pragma once

#include "orbalis_global.h"
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// The suite's editors as far as backups go: watches a folder of documents and writes a
// backup copy of each document that changes into the current backup folder, as the
// backup switch, mode and interval say. Changes of the settings arrive through the
// suite's backup manager object (SavrixMgr) at once.
//
// Rules: a change counts once the document has stayed the same for settleMs (a save in
// progress is not copied half-written). Smart and Increment copy after each save, at most
// one copy per 2 seconds per document; Timed copies a changing document at most once per
// interval. A save inside the gap is copied when the gap ends. With the switch off nothing
// is copied, and changes made meanwhile are not copied later. A document's copies are
// stamped in the order they were made, whatever the clock did between them.
class ORBALIS_EXPORT KBackupWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSaveGapMs = 2000;
    static constexpr int kSettleMs = 500;

    using Clock = std::function<QDateTime()>;

    explicit KBackupWatcher(const QString& documentFolder, QObject* parent = nullptr);
    ~KBackupWatcher() override;

    // Local time now; tests set a clock of their own and call check() themselves.
    void setClock(Clock clock);
    // Checks every pollMs from now on.
    void start(int pollMs = 250);

    // Looks at the documents now: notes changes and writes the copies that are due. The
    // first check only learns what the documents are like.
    void check();

    QString documentFolder() const { return m_folder; }
    QString backupFolder() const { return m_backupFolder; }
    bool isEnabled() const { return m_enabled; }
    int mode() const { return m_mode; }
    int interval() const { return m_interval; }

Q_SIGNALS:
    void backupWritten(const QString& document, const QString& backup);
    void backupFailed(const QString& document, const QString& reason);

private:
    struct Document
    {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        QDateTime changedAt; // when the current content was first seen
        QDateTime lastCopy;
        bool pending = false;
    };

    qint64 gapMs() const;
    void writeCopy(const QString& path, Document* document, const QDateTime& now);
    QString lastStamp(const QString& folder, const QString& id);

    QString m_folder;
    QString m_backupFolder;
    bool m_enabled = false;
    int m_mode = 1;
    int m_interval = 10;
    bool m_primed = false;
    bool m_sweepBackupFolder = false; // the backup folder changed since the last check
    Clock m_clock;
    QTimer* m_timer = nullptr;
    QHash<QString, Document> m_documents;
    // Per document id, the newest stamp of its copies (17 digits); read from the backup
    // folder once, when a copy first goes there.
    QHash<QString, QString> m_lastStamps;
    QString m_stampsFolder;
};
