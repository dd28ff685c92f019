#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>

class QIODevice;
class KReadWindow;

// A zip archive read through the zip library, never written and never extracted: members
// are looked up by their exact names and unpacked into memory, or streamed through a small
// buffer, within the limits of kpreviewlimits, so that names with "../" or absolute paths
// mean nothing here.
class KZipContainer
{
public:
    enum Result {
        Ok,
        Missing,     // no member of that name
        Broken,      // its data cannot be unpacked
        BadChecksum, // unpacked, but the checksum differs
        TooLarge,    // more than the limits allow
        Suspicious,  // unpacks to far more than it holds
        Encrypted,
        Stopped,     // the reader was told to stop
    };

    // What a walk through the members tells, member by member.
    class Visitor
    {
    public:
        virtual ~Visitor() = default;
        // A member begins; true: its bytes are wanted, and come to data(). size is what the
        // archive says it unpacks to.
        virtual bool begin(const QString& name, qint64 size) = 0;
        virtual void data(const char* bytes, int size) = 0;
        // How the member ended; false ends the walk.
        virtual bool end(const QString& name, Result result) = 0;
    };

    // The device must be open for reading and outlive the container.
    explicit KZipContainer(QIODevice* device);
    explicit KZipContainer(KReadWindow* window);
    ~KZipContainer();
    KZipContainer(const KZipContainer&) = delete;
    KZipContainer& operator=(const KZipContainer&) = delete;

    // Reads the central directory; false when it is missing or broken.
    bool open();
    QStringList names() const { return memberNames; }
    bool contains(const QString& name) const { return memberNames.contains(name); }

    // Unpacks one member whole.
    Result read(const QString& name, QByteArray* data);
    // Unpacks every member in the archive's order, checking each checksum. False when the
    // walk through the directory broke off.
    bool walk(Visitor& visitor);

    // Polled while members are unpacked: once it is set, reading ends with Stopped.
    void setStop(const std::atomic_bool* flag) { stop = flag; }

private:
    struct Private;
    Result unpackCurrent(Visitor& visitor, int index);

    std::unique_ptr<KReadWindow> ownWindow;
    std::unique_ptr<Private> d;
    QStringList memberNames;
    qint64 unpacked = 0;
    const std::atomic_bool* stop = nullptr;
};
