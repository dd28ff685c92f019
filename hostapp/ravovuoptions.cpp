#include "ravovuoptions.h"

#include "host/standin/kreplypolicy.h"
#include "host/standin/kwebdavaccount.h"

#include <algorithm>
#include <iterator>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

RavovuOptions::RavovuOptions()
    : m_entry(QStringLiteral("entry"),
              QStringLiteral("Entry number of the open: 0 home, 1 cloud backup, 2 document "
                             "repair, 3 crash recovery, 4 local backups, 10 on top (default 0)."),
              QStringLiteral("N"), QStringLiteral("0"))
    , m_profile(QStringLiteral("profile"),
                QStringLiteral("Profile folder of the stand-in suite (else $RAVOVU_HOME, else "
                               "the default)."),
                QStringLiteral("DIR"))
    , m_backupDir(QStringLiteral("backup-dir"),
                  QStringLiteral("Backup folder for this run."), QStringLiteral("DIR"))
    , m_crashFile(QStringLiteral("crash-file"),
                  QStringLiteral("A backup to offer for crash recovery (repeatable)."),
                  QStringLiteral("PATH"))
    , m_choose(QStringLiteral("choose"),
               QStringLiteral("Answer the add-on's file chooser with FILE (repeatable: all of them "
                              "answer the first chooser)."),
               QStringLiteral("FILE"))
    , m_uploadRate(QStringLiteral("upload-rate"),
                   QStringLiteral("Upload speed of the local cloud drive in KiB/s (default: as fast "
                                  "as the disk)."),
                   QStringLiteral("KIB"))
    , m_cloudReplies(QStringLiteral("cloud-replies"),
                     QStringLiteral("How the cloud service answers, as a strict host may: later "
                                    "(default), inside, foreign-ids, empty-ids, out-of-order, "
                                    "twice, late:N (seconds) or drop:N (every Nth answer lost). "
                                    "Without it: $RAVOVU_CLOUD_REPLIES."),
                     QStringLiteral("MODE"))
    , m_wait(QStringLiteral("wait"),
             QStringLiteral("Wait MS milliseconds after the presses before the screenshot (at most "
                            "60000), e.g. for an upload to end."),
             QStringLiteral("MS"))
    , m_user(QStringLiteral("user"), QStringLiteral("Start signed in as NAME (default: signed out)."),
             QStringLiteral("NAME"))
    , m_cloudUrl(QStringLiteral("cloud-url"),
                 QStringLiteral("Keep the cloud drive on the WebDAV server at URL (http: or https:) "
                                "for this run; the password comes from the file the setting "
                                "webdav/passwordfile of cloud.ini names, else from ~/.netrc."),
                 QStringLiteral("URL"))
    , m_sampleData(QStringLiteral("sample-data"),
                   QStringLiteral("Write sample backups into the backup folder if it has none."))
    , m_scale(QStringLiteral("scale"), QStringLiteral("DPI scale factor from 0.5 to 4, e.g. 1.5."),
              QStringLiteral("F"))
    , m_screenshot(QStringLiteral("screenshot"),
                   QStringLiteral("Write a PNG of the window once it is shown, then quit."),
                   QStringLiteral("FILE"))
    , m_trigger(QStringLiteral("trigger"),
                QStringLiteral("Open through the add-on's application object and its trigger."))
    , m_watch(QStringLiteral("watch"),
              QStringLiteral("Stand for the suite's editors: back up the documents in DIR that "
                             "change, as the backup switch, mode and interval say."),
              QStringLiteral("DIR"))
    , m_migrateOnly(QStringLiteral("migrate-only"),
                    QStringLiteral("Move the old backups after a change of the backup folder, "
                                   "print what was moved and left, and exit (0 done, 1 something "
                                   "left for the next start, 2 bad arguments)."))
    , m_independent(QStringLiteral("independent"),
                    QStringLiteral("Run the suite in independent mode (without it: not)."))
    , m_press(QStringLiteral("press"),
              QStringLiteral("Press the button whose text or accessible name is TEXT once the "
                             "window is shown, or choose the entry TEXT of a shown combo box, "
                             "before --screenshot (repeatable, in order)."),
              QStringLiteral("TEXT"))
    , m_drive(QStringLiteral("drive"),
              QStringLiteral("Offer the folder DIR as a fixed drive (in the settings page's drive "
                             "box) instead of the mounted file systems (repeatable)."),
              QStringLiteral("DIR"))
{
    m_parser.setApplicationDescription(
        QStringLiteral("Stand-in suite that opens the Backup Center add-on.\n"
                       "Started with /ovix, /prezl, /grix or /pdf as first argument it acts "
                       "as the suite's launcher: it records the start in "
                       "<profile>/launch.jsonl and opens the given files."));
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addHelpOption();
    m_parser.addOptions({m_entry, m_profile, m_backupDir, m_crashFile, m_choose, m_uploadRate, m_cloudReplies, m_wait, m_user,
                         m_cloudUrl,
                         m_sampleData, m_scale, m_screenshot, m_trigger, m_independent, m_press,
                         m_drive});
    m_parser.addOptions({m_watch, m_migrateOnly});
}

QStringList RavovuOptions::withoutQtOptions(const QStringList& arguments)
{
    // The options QGuiApplication and QApplication take themselves, with or without a
    // value; they stay in argv for the application object.
    static const char* const withValue[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
        "qwindowicon", "qwindowtitle", "style", "stylesheet", "session", "display",
        "geometry", "title", "name", "qmljsdebugger"};
    static const char* const bare[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--")) {
            kept.append(argument);
            continue;
        }
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const int equals = name.indexOf(QLatin1Char('='));
        const bool inlineValue = equals >= 0;
        if (inlineValue)
            name.truncate(equals);
        const auto is = [&name](const char* known) { return name == QLatin1String(known); };
        if (std::any_of(std::begin(bare), std::end(bare), is) && !inlineValue)
            continue;
        if (std::any_of(std::begin(withValue), std::end(withValue), is)) {
            if (!inlineValue)
                ++i; // its value
            continue;
        }
        kept.append(argument);
    }
    return kept;
}

RavovuOptions::Result RavovuOptions::parse(const QStringList& arguments)
{
    m_error.clear();
    if (!m_parser.parse(withoutQtOptions(arguments))) {
        m_error = m_parser.errorText();
        return Error;
    }
    // The Qt options are not taken here, so --help-all shows the same text.
    if (m_parser.isSet(QStringLiteral("help")) || m_parser.isSet(QStringLiteral("help-all")))
        return Help;
    if (!m_parser.positionalArguments().isEmpty()) {
        m_error = QStringLiteral("Unexpected argument: %1").arg(m_parser.positionalArguments().constFirst());
        return Error;
    }

    bool ok = false;
    entry = m_parser.value(m_entry).toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("--entry needs a whole number, not \"%1\"").arg(m_parser.value(m_entry));
        return Error;
    }
    if (m_parser.isSet(m_scale)) {
        scale = m_parser.value(m_scale).toDouble(&ok);
        // NaN fails every comparison, so it is caught here too; beyond 4 the window is
        // larger than any screen and its pictures take ages to scale.
        if (!ok || !(scale >= 0.5 && scale <= 4.0)) {
            m_error = QStringLiteral("--scale needs a number from 0.5 to 4, not \"%1\"")
                          .arg(m_parser.value(m_scale));
            return Error;
        }
    }
    profileDir = m_parser.value(m_profile);
    backupDir = m_parser.value(m_backupDir);
    crashFiles.clear();
    // The suite hands over absolute paths; a relative one is taken from where the demo runs.
    const auto fileList = m_parser.values(m_crashFile);
    for (const QString& file : fileList)
        crashFiles.append(file.isEmpty() ? file : QDir::cleanPath(QDir::current().absoluteFilePath(file)));
    // A name that is no valid text here arrives with a replacement character and names
    // another file, or none: it cannot be offered, and the user learns so.
    warnings.clear();
    for (auto it = crashFiles.begin(); it != crashFiles.end();) {
        if (it->contains(QChar::ReplacementCharacter) && !QFileInfo::exists(*it)) {
            warnings.append(QStringLiteral("the crash file %1 cannot be offered: its name is not valid text here")
                                .arg(*it));
            it = crashFiles.erase(it);
        } else {
            ++it;
        }
    }
    chooseFiles = m_parser.values(m_choose);
    if (m_parser.isSet(m_uploadRate)) {
        const qint64 kib = m_parser.value(m_uploadRate).toLongLong(&ok);
        if (!ok || kib <= 0 || kib > (qint64(1) << 40)) {
            m_error = QStringLiteral("--upload-rate needs a positive number of KiB/s, not \"%1\"")
                          .arg(m_parser.value(m_uploadRate));
            return Error;
        }
        uploadRate = kib * 1024;
    }
    if (m_parser.isSet(m_cloudReplies)) {
        cloudReplies = m_parser.value(m_cloudReplies);
        KReplyPolicy probe;
        if (!probe.setMode(cloudReplies)) {
            m_error = QStringLiteral("--cloud-replies names no mode: \"%1\"").arg(cloudReplies);
            return Error;
        }
    }
    if (m_parser.isSet(m_wait)) {
        waitMs = m_parser.value(m_wait).toInt(&ok);
        if (!ok || waitMs < 0 || waitMs > 60000) {
            m_error = QStringLiteral("--wait needs a number of milliseconds from 0 to 60000, not \"%1\"")
                          .arg(m_parser.value(m_wait));
            return Error;
        }
    }
    userName = m_parser.value(m_user);
    if (m_parser.isSet(m_user) && userName.trimmed().isEmpty()) {
        m_error = QStringLiteral("--user needs a name");
        return Error;
    }
    cloudUrl = m_parser.value(m_cloudUrl).trimmed();
    if (m_parser.isSet(m_cloudUrl) && !KWebDavAccount::isDriveUrl(QUrl(cloudUrl, QUrl::StrictMode))) {
        m_error = QStringLiteral("--cloud-url needs an http: or https: address, not \"%1\"").arg(cloudUrl);
        return Error;
    }
    sampleData = m_parser.isSet(m_sampleData);
    screenshotFile = m_parser.value(m_screenshot);
    if (m_parser.isSet(m_screenshot) && screenshotFile.isEmpty()) {
        m_error = QStringLiteral("--screenshot needs a file name");
        return Error;
    }
    trigger = m_parser.isSet(m_trigger);
    independent = m_parser.isSet(m_independent);
    presses = m_parser.values(m_press);
    for (const QString& text : qAsConst(presses)) {
        if (text.trimmed().isEmpty()) {
            m_error = QStringLiteral("--press needs the text of a button");
            return Error;
        }
    }
    drives.clear();
    const auto driveList = m_parser.values(m_drive);
    for (const QString& drive : driveList) {
        const QFileInfo dir(drive);
        if (drive.isEmpty() || !dir.isDir()) {
            m_error = QStringLiteral("--drive needs an existing folder, not \"%1\"").arg(drive);
            return Error;
        }
        drives.append(QDir::cleanPath(dir.absoluteFilePath()));
    }
    if (!checkMigrationOptions())
        return Error;
    return Ok;
}

bool RavovuOptions::checkMigrationOptions()
{
    migrateOnly = m_parser.isSet(m_migrateOnly);
    watchDir.clear();
    if (m_parser.isSet(m_watch)) {
        const QFileInfo dir(m_parser.value(m_watch));
        if (m_parser.value(m_watch).isEmpty() || !dir.isDir()) {
            m_error = QStringLiteral("--watch needs an existing folder, not \"%1\"").arg(m_parser.value(m_watch));
            return false;
        }
        watchDir = dir.absoluteFilePath();
    }
    if (migrateOnly && (m_parser.isSet(m_watch) || m_parser.isSet(m_screenshot)
                        || m_parser.isSet(m_backupDir))) {
        m_error = QStringLiteral("--migrate-only cannot be combined with --watch, --screenshot "
                                 "or --backup-dir");
        return false;
    }
    return true;
}
