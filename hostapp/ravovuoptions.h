#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The demo's command line. Parsing needs no application object, so the profile and the
// platform can be chosen before the application is built.
class RavovuOptions
{
public:
    enum Result { Ok, Help, Error };

    RavovuOptions();

    // File names that are no valid text may come as nameFromBytes() makes them: --watch
    // keeps their bytes, --profile and --drive refuse them, the others read them as text.
    Result parse(const QStringList& arguments);
    // The arguments without Qt's own options (-platform offscreen, -style Fusion ...),
    // which the application object takes.
    static QStringList withoutQtOptions(const QStringList& arguments);
    // Why parse() gave Error; empty otherwise.
    QString errorText() const { return m_error; }
    // Needs an application object (the usage line names the executable).
    QString helpText() const { return m_parser.helpText(); }

    int entry = 0;
    QString profileDir;
    QString backupDir;
    QStringList crashFiles;
    // Things parse() left out, for the user to read once.
    QStringList warnings;
    QStringList chooseFiles;
    qint64 uploadRate = 0; // bytes per second, 0: unlimited
    QString cloudReplies;  // how the cloud service answers; empty: as the environment says
    int waitMs = 0;        // after the presses, before the screenshot
    QString userName;
    // An http(s) address of a WebDAV drive for the cloud service (else the setting or the
    // local drive).
    QString cloudUrl;
    bool sampleData = false;
    double scale = 0.0; // 0: no override
    QString screenshotFile;
    bool trigger = false;
    QString watchDir;
    bool migrateOnly = false;
    bool independent = false;
    // Texts or accessible names of buttons to press, in order, before the screenshot.
    QStringList presses;
    // Folders that stand for the fixed drives (absolute paths); empty: the mounted ones.
    QStringList drives;

private:
    bool checkMigrationOptions();
    // The value(s) of an option as text.
    QString text(const QCommandLineOption& option) const;
    QStringList texts(const QCommandLineOption& option) const;

    QCommandLineParser m_parser;
    QCommandLineOption m_entry;
    QCommandLineOption m_profile;
    QCommandLineOption m_backupDir;
    QCommandLineOption m_crashFile;
    QCommandLineOption m_choose;
    QCommandLineOption m_uploadRate;
    QCommandLineOption m_cloudReplies;
    QCommandLineOption m_wait;
    QCommandLineOption m_user;
    QCommandLineOption m_cloudUrl;
    QCommandLineOption m_sampleData;
    QCommandLineOption m_scale;
    QCommandLineOption m_screenshot;
    QCommandLineOption m_trigger;
    QCommandLineOption m_watch;
    QCommandLineOption m_migrateOnly;
    QCommandLineOption m_independent;
    QCommandLineOption m_press;
    QCommandLineOption m_drive;
    QString m_error;
};
