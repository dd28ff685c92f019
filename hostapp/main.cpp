// ravovu: the stand-in suite that opens the Backup Center add-on, and the suite's launcher.

#include "launcher.h"
#include "ravovuapplication.h"
#include "ravovuoptions.h"
#include "startupmigration.h"

#include "host/standin/kdurablefile_p.h"
#include "host/standin/kprofile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool hasDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

}

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
#ifdef Q_OS_UNIX
        // Folder names are bytes here: those that are no valid text arrive whole.
        arguments.append(orbalis::durable::nameFromBytes(QByteArray(argv[i])));
#else
        arguments.append(QString::fromLocal8Bit(argv[i]));
#endif
    }
    QCoreApplication::setApplicationName(QStringLiteral("ovixoffice"));

    if (launcher::isLauncherStart(arguments))
        return launcher::run(argc, argv, arguments);

    // Parsed before any application object exists: the profile and the platform must be
    // settled before the host builds its services.
    RavovuOptions options;
    const RavovuOptions::Result parsed =
        options.parse(QStringList(QString::fromLocal8Bit(argv[0])) + arguments);
    if (parsed != RavovuOptions::Ok) {
        QCoreApplication app(argc, argv); // the usage line names the executable
        if (parsed == RavovuOptions::Help) {
            std::fputs(qPrintable(options.helpText()), stdout);
            return 0;
        }
        std::fprintf(stderr, "ravovu: %s\n\n%s", qPrintable(options.errorText()),
                     qPrintable(options.helpText()));
        return 2;
    }

    for (const QString& warning : qAsConst(options.warnings))
        std::fprintf(stderr, "ravovu: %s\n", qPrintable(warning));

    if (!options.profileDir.isEmpty()) {
        const QString dir = QDir::cleanPath(QDir(options.profileDir).absolutePath());
        QDir().mkpath(dir);
        orbalis::setProfileDir(dir);
        // The launcher that the add-on starts is another process; it finds the profile here.
        qputenv("RAVOVU_HOME", QFile::encodeName(dir));
    }
    // The add-on's own seam for the drives (its POSIX layer reads it), in this process and
    // in a launcher it starts.
    if (!options.drives.isEmpty())
        qputenv("SAVRIX_FIXED_DRIVES", QFile::encodeName(options.drives.join(QDir::listSeparator())));
    if (options.migrateOnly) {
        QCoreApplication app(argc, argv);
        return StartupMigration::runHere(stdout, stderr);
    }
    if (!hasDisplay() && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    RavovuApplication app(argc, argv);
    const int code = app.start(options);
    return code >= 0 ? code : app.exec();
}
