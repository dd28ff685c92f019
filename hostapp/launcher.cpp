#include "launcher.h"

#include "host/standin/kprofile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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

#ifdef Q_OS_UNIX
bool isUtf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Valid UTF-8 is recorded as the string it is; other bytes as {"base64": "..."}, an object
// no plain argument can be mistaken for, which keeps every byte.
QJsonValue recorded(const QByteArray& bytes)
{
    if (isUtf8(bytes))
        return QString::fromUtf8(bytes);
    return QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(bytes.toBase64())}};
}

bool isFile(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The bytes go percent-encoded into the URL, which QUrl keeps as they are.
QUrl fileUrl(QByteArray path)
{
    if (!path.startsWith('/'))
        path = QFile::encodeName(QDir::currentPath()) + '/' + path;
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}
#endif

}

bool launcher::isLauncherStart(const QStringList& arguments)
{
    static const QStringList commands = {QStringLiteral("/ovix"), QStringLiteral("/prezl"),
                                         QStringLiteral("/grix"), QStringLiteral("/pdf")};
    return !arguments.isEmpty() && commands.contains(arguments.first(), Qt::CaseInsensitive);
}

int launcher::run(int& argc, char** argv, const QStringList& arguments)
{
#ifdef Q_OS_UNIX
    // File names are bytes here; a QString would replace those that are no valid UTF-8.
    // Read before the application object, which takes its own switches out of argv.
    QList<QByteArray> raw;
    for (int i = 1; i < argc; ++i)
        raw.append(QByteArray(argv[i]));
#endif
    // No platform plug-in is needed to record a start, so none is loaded without a display.
    const bool display = hasDisplay();
    std::unique_ptr<QCoreApplication> app(display ? new QGuiApplication(argc, argv)
                                                  : new QCoreApplication(argc, argv));

#ifdef Q_OS_UNIX
    Q_UNUSED(arguments)
    QJsonArray record;
    for (const QByteArray& arg : qAsConst(raw))
        record.append(recorded(arg));
#else
    const QJsonArray record = QJsonArray::fromStringList(arguments);
#endif
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (!orbalis::appendJsonLine(QStringLiteral("launch.jsonl"), line)) {
        std::fprintf(stderr, "ravovu: cannot append to %s\n",
                     qPrintable(orbalis::profileDir() + QStringLiteral("/launch.jsonl")));
        return 1;
    }
    if (!display)
        return 0;
    // Switches such as "/extcmd=OpenBackup" are no files; absolute paths may also start with
    // "/", so only what exists is opened.
#ifdef Q_OS_UNIX
    const QList<QByteArray> files = raw.mid(1);
    for (const QByteArray& arg : files) {
        if (isFile(arg))
            QDesktopServices::openUrl(fileUrl(arg));
    }
#else
    const auto args = arguments.mid(1);
    for (const QString& arg : args) {
        if (QFileInfo(arg).isFile())
            QDesktopServices::openUrl(QUrl::fromLocalFile(arg));
    }
#endif
    return 0;
}
