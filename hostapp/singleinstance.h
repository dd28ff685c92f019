#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

// One demo host per profile, as the suite is one process per user: the first start owns the
// profile's lock and listens on a local socket in a folder that only its user can enter; a
// later start on the same profile hands its request to it and exits. Each end makes sure
// that the other is a process of the same user before anything is sent or taken.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        int entry = 0;
        QStringList crashFiles; // absolute paths
        QString userName;       // empty: leave the sign-in as it is
        bool trigger = false;
    };
    enum Role { Running, HandedOver, Failed };

    explicit SingleInstance(const QString& profileDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the profile's running host, or hands request to the one already running.
    Role claim(const Request& request, QString* error);
    // Where the running host may listen, best first: the same for every spelling of one
    // profile folder.
    static QStringList socketPaths(const QString& profileDir);
    // Where this host listens (empty unless it runs).
    QString listeningPath() const;

Q_SIGNALS:
    void requested(const SingleInstance::Request& request);

private:
    bool listen(QString* error);
    bool handOver(const Request& request, QString* error) const;
    void onConnection();

    QString m_profileDir;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
