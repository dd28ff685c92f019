#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

// A zip archive read through the zip library, never written and never extracted: members
// are looked up by their exact names and unpacked into memory within the limits of
// kpreviewlimits, so that names with "../" or absolute paths mean nothing here.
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
    };

    // The device must be open for reading and outlive the container.
    explicit KZipContainer(QIODevice* device);
    ~KZipContainer();
    KZipContainer(const KZipContainer&) = delete;
    KZipContainer& operator=(const KZipContainer&) = delete;

    // Reads the central directory; false when it is missing or broken.
    bool open();
    QStringList names() const { return memberNames; }
    bool contains(const QString& name) const { return memberNames.contains(name); }

    // Unpacks one member whole.
    Result read(const QString& name, QByteArray* data);
    // Unpacks every member in the archive's order, checking each checksum; visit gets each
    // member's name, result and (when Ok) data, and returns false to stop. False when the
    // walk through the directory broke off.
    bool readAll(const std::function<bool(const QString&, Result, const QByteArray&)>& visit);

private:
    Result readCurrent(QByteArray* data);

    struct Private;
    std::unique_ptr<Private> d;
    QStringList memberNames;
    qint64 unpacked = 0;
};
