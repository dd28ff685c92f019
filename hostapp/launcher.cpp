#include "launcher.h"

#include "host/standin/kprofile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform == "minimal")
        return false;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

}

bool launcher::isLauncherStart(const QStringList& arguments)
{
    static const QStringList commands = {QStringLiteral("/ovix"), QStringLiteral("/prezl"),
                                         QStringLiteral("/grix"), QStringLiteral("/pdf")};
    return !arguments.isEmpty() && commands.contains(arguments.first(), Qt::CaseInsensitive);
}

int launcher::run(int& argc, char** argv, const QStringList& arguments)
{
    // No platform plug-in is needed to record a start, so none is loaded without a display.
    const bool display = hasDisplay();
    std::unique_ptr<QCoreApplication> app(display ? new QGuiApplication(argc, argv)
                                                  : new QCoreApplication(argc, argv));

    const QByteArray line =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    if (!orbalis::appendJsonLine(QStringLiteral("launch.jsonl"), line)) {
        std::fprintf(stderr, "ravovu: cannot append to %s\n",
                     qPrintable(orbalis::profileDir() + QStringLiteral("/launch.jsonl")));
        return 1;
    }
    if (!display)
        return 0;
    // Switches such as "/extcmd=OpenBackup" are no files; absolute paths may also start with
    // "/", so only what exists is opened.
    const auto args = arguments.mid(1);
    for (const QString& arg : args) {
        if (QFileInfo(arg).isFile())
            QDesktopServices::openUrl(QUrl::fromLocalFile(arg));
    }
    return 0;
}
