#pragma once

// The demo host started as a child process, the way a user or the add-on starts it: the
// programs built beside the test, an environment that no switch of the developer's own
// shell reaches, and one run to its end.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ravovuprocess {

struct Run
{
    int exitCode = -1; // -1 also when the process crashed or hung
    QByteArray out;
    QByteArray err;
};

// A program built beside this test (or in $SAVRIX_BUILD_DIR).
inline QString builtProgram(const QString& name)
{
    QString dir = qEnvironmentVariable("SAVRIX_BUILD_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return dir + QLatin1Char('/') + name;
}

inline QString ravovuPath()
{
    return builtProgram(QStringLiteral("ravovu"));
}

// No display and no platform choice: every run has to find the offscreen platform itself.
inline QProcessEnvironment environmentWithHome(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR",
                             "RAVOVU_DPI_SCALE", "RAVOVU_LANG", "RAVOVU_LAUNCHER", "SAVRIX_FIXED_DRIVES",
                             "RAVOVU_CLOUD_REPLIES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("RAVOVU_HOME"), home);
    return env;
}

// The arguments of /bin/sh starting ravovu with args as they are: QProcess passes its
// arguments as text, and a name that is no valid text would arrive changed.
inline QStringList shellStartOfRavovu(const QList<QByteArray>& args)
{
    QString command = QStringLiteral("exec \"$0\"");
    for (const QByteArray& arg : args) {
        QString format;
        for (const char c : arg)
            format += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        command += QStringLiteral(" \"$(printf '%1')\"").arg(format);
    }
    return {QStringLiteral("-c"), command, ravovuPath()};
}

inline Run runRavovu(const QStringList& args, const QProcessEnvironment& env,
                     const QString& program = ravovuPath())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    Run run;
    if (!process.waitForFinished(120 * 1000)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

}
