#pragma once

#include <QLibrary>
#include <QString>
#include <QVariantMap>

class QObject;

// The add-on as the suite sees it: a module file and two exports found by name.
class AddonModule
{
public:
    using GetAppEntryObjectFn = QObject* (*)();
    using OpenBackupCenterFn = bool (*)(int, QVariantMap);

    explicit AddonModule(const QString& filePath);

    // Loads the module and resolves both exports; errorText() says why it failed.
    bool load();
    QString filePath() const { return m_library.fileName(); }
    QString errorText() const { return m_error; }

    GetAppEntryObjectFn getAppEntryObject = nullptr;
    OpenBackupCenterFn openBackupCenter = nullptr;

private:
    QLibrary m_library;
    QString m_error;
};
