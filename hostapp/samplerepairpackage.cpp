#include "samplerepairpackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const char* const kScript =
    "#!/bin/sh\n"
    "# Stand-in for the suite's document-repair tool: records its start in the profile's\n"
    "# launch.jsonl, as the launcher does, and does nothing else.\n"
    "profile=$(cd \"$(dirname \"$0\")/../../..\" && pwd)\n"
    "line='[\"Fixwell.exe\"'\n"
    "for arg in \"$@\"; do\n"
    "  esc=$(printf '%s' \"$arg\" | sed -e 's/\\\\/\\\\\\\\/g' -e 's/\"/\\\\\"/g')\n"
    "  line=\"$line,\\\"$esc\\\"\"\n"
    "done\n"
    "printf '%s]\\n' \"$line\" >> \"$profile/launch.jsonl\"\n"
    "exit 0\n";

// Large enough that the fetch shows its progress for a moment.
constexpr int kToolSize = 2 * 1024 * 1024;
}

bool samplerepairpackage::write(const QString& profileDir)
{
    const QString dir = profileDir + QStringLiteral("/packages/mendora");
    if (QFileInfo::exists(dir + QStringLiteral("/package.ini")))
        return true;
    if (!QDir().mkpath(dir + QStringLiteral("/mendora")))
        return false;

    QByteArray tool(kScript);
    const QByteArray padding = QByteArray("# ") + QByteArray(77, '.') + '\n';
    while (tool.size() + padding.size() <= kToolSize)
        tool += padding;
    QFile file(dir + QStringLiteral("/mendora/Fixwell.exe"));
    if (!file.open(QIODevice::WriteOnly) || file.write(tool) != tool.size())
        return false;
    file.close();
    // Runnable, and writable by its owner alone: nothing else may change a tool that runs
    // with raised rights.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::ExeOther);

    QFile manifest(dir + QStringLiteral("/package.ini"));
    if (!manifest.open(QIODevice::WriteOnly))
        return false;
    const QByteArray digest = QCryptographicHash::hash(tool, QCryptographicHash::Sha256).toHex();
    manifest.write("file=mendora/Fixwell.exe\nsha256=" + digest + "\nversion=1.0.0\n");
    return manifest.flush();
}
