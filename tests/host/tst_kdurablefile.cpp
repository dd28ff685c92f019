#include "host/standin/kdurablefile_p.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace durable = orbalis::durable;

namespace {
const char* const kChildVariable = "TST_DURABLE_CHILD";

bool writeBytes(const QByteArray& path, const QByteArray& content)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
#else
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
#endif
}

// The names in dir as the system holds them, bytes and all.
QByteArrayList namesIn(const QString& dir)
{
    QByteArrayList names;
#ifdef Q_OS_UNIX
    DIR* handle = ::opendir(QFile::encodeName(dir).constData());
    while (const dirent* entry = handle ? ::readdir(handle) : nullptr) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    if (handle)
        ::closedir(handle);
    std::sort(names.begin(), names.end());
#else
    Q_UNUSED(dir)
#endif
    return names;
}

// QTemporaryDir cannot name what is no text to remove it.
struct RemoveByBytes
{
    QString dir;
    ~RemoveByBytes()
    {
#ifdef Q_OS_UNIX
        const QByteArrayList names = namesIn(dir);
        for (const QByteArray& name : names)
            ::unlink((QFile::encodeName(dir) + '/' + name).constData());
#endif
    }
};

// Child mode: one durable step on the paths the parent names, its error on stdout. The
// parent runs it under strace, which sees what reaches the system.
int runChild(const QByteArray& request)
{
    const QStringList args = QString::fromUtf8(request).split(QLatin1Char('\n'));
    const QString& op = args.at(0);
    int error = EINVAL;
    if (op == QLatin1String("copy-flushed")) {
        error = durable::copyFlushed(args.at(1), args.at(2));
    } else if (op == QLatin1String("copy-unflushed")) {
        error = durable::copyUnflushed(args.at(1), args.at(2));
        if (!error)
            error = durable::syncFileSystem(QFileInfo(args.at(2)).absolutePath());
    } else if (op == QLatin1String("sync-folder")) {
        error = durable::syncFolder(QFileInfo(args.at(2)).absolutePath());
    } else if (op == QLatin1String("flush-file")) {
        QFile file(args.at(2));
        error = file.open(QIODevice::WriteOnly) && file.write("written") == 7 && file.flush()
            ? durable::flushFile(file.handle(), args.at(2))
            : EIO;
    }
    std::printf("%d\n", error);
    return 0;
}
}

class tst_KDurableFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void flushesReachTheSystem_data();
    void flushesReachTheSystem();
    void namesThatAreNoText_data();
    void namesThatAreNoText();
    void shortenedNamesStayPrefixes_data();
    void shortenedNamesStayPrefixes();
    void sameContentNeedsTwoFiles_data();
    void sameContentNeedsTwoFiles();
};

void tst_KDurableFile::flushesReachTheSystem_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("inject"); // a system call strace fails, empty for none
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("calls"); // on the copy ("to") and its folder ("dir")

    const QStringList copy{"data to", "flush to"};
    QTest::newRow("a flushed copy") << "copy-flushed" << "" << 0 << copy;
    QTest::newRow("a flushed copy, its flush fails") << "copy-flushed" << "fsync:error=EIO" << EIO << copy;
    const QStringList together{"data to", "flush file system dir"};
    QTest::newRow("copies flushed with their file system") << "copy-unflushed" << "" << 0 << together;
    QTest::newRow("copies flushed with their file system, it fails")
        << "copy-unflushed" << "syncfs:error=EIO" << EIO << together;
    QTest::newRow("a folder's entries") << "sync-folder" << "" << 0 << QStringList{"flush dir"};
    QTest::newRow("a folder's entries, the flush fails")
        << "sync-folder" << "fsync:error=EIO" << EIO << QStringList{"flush dir"};
    QTest::newRow("a file written through Qt") << "flush-file" << "" << 0 << copy;
    QTest::newRow("a file written through Qt, the flush fails")
        << "flush-file" << "fsync:error=EIO" << EIO << copy;
}

// What a power cut spares is decided by the system calls alone: each step must make its
// flush, on the right file, after the last of its bytes, and report what the system said.
void tst_KDurableFile::flushesReachTheSystem()
{
#ifndef Q_OS_LINUX
    QSKIP("strace sees system calls on Linux only");
#else
    QFETCH(QString, op);
    QFETCH(QString, inject);
    QFETCH(int, error);
    QFETCH(QStringList, calls);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed (scripts/common.sh installs it)");
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString from = folder + QStringLiteral("/from.docx");
    const QString to = folder + QStringLiteral("/to.docx");
    QVERIFY(writeBytes(QFile::encodeName(from), "the bytes"));
    const QString log = folder + QStringLiteral("/strace.log");

    QStringList args{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-o"), log,
                     QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync,syncfs,write,pwrite64,writev,sendfile,copy_file_range")};
    if (!inject.isEmpty())
        args << QStringLiteral("-e") << QStringLiteral("inject=") + inject;
    args << QCoreApplication::applicationFilePath();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildVariable), QStringList{op, from, to}.join(QLatin1Char('\n')));
    child.setProcessEnvironment(env);
    child.start(strace, args);
    QVERIFY(child.waitForFinished(60000));
    if (child.exitCode() != 0 && child.readAllStandardError().contains("PTRACE"))
        QSKIP("this machine does not let strace trace");
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray::number(error));

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    static const QRegularExpression call(QStringLiteral("^(?:\\d+\\s+)?(\\w+)\\(\\d+<([^>]*)>"));
    QStringList seen;
    const QByteArrayList lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch match = call.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        const QString path = match.captured(2);
        const QString what = path == to ? QStringLiteral("to") : path == folder ? QStringLiteral("dir") : QString();
        if (what.isEmpty())
            continue;
        const QString kind = name == QLatin1String("syncfs") ? QStringLiteral("flush file system")
            : name.startsWith(QLatin1String("f")) ? QStringLiteral("flush")
                                                 : QStringLiteral("data");
        const QString entry = kind + QLatin1Char(' ') + what;
        if (seen.isEmpty() || seen.last() != entry)
            seen.append(entry);
    }
    QCOMPARE(seen, calls);
    if (op == QLatin1String("copy-flushed"))
        QCOMPARE(QFileInfo::exists(to), error == 0);
#endif
}

void tst_KDurableFile::namesThatAreNoText_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("valid text") << QByteArray("Grüße.docx");
    QTest::newRow("byte 0x80 alone") << QByteArray("a\x80.docx");
    QTest::newRow("byte 0xff alone") << QByteArray("\xff.docx");
    QTest::newRow("every byte from 0x80 to 0xff alone") << [] {
        QByteArray name;
        for (int b = 0x80; b <= 0xff; ++b)
            name += char(b);
        return name;
    }();
    QTest::newRow("a lead byte cut off by the dot") << QByteArray("Gr\xc3.docx");
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b.docx");
    QTest::newRow("overlong slash, three bytes") << QByteArray("a\xe0\x80\xaf" "b.docx");
    QTest::newRow("overlong nul") << QByteArray("a\xc0\x80.docx");
    QTest::newRow("overlong dot") << QByteArray("a\xc0\xae" "docx");
    QTest::newRow("lone high surrogate") << QByteArray("a\xed\xa0\x80.docx");
    QTest::newRow("lone low surrogate, as the carried bytes are held") << QByteArray("a\xed\xb2\x80.docx");
    QTest::newRow("past the last code point") << QByteArray("a\xf4\x90\x80\x80.docx");
}

// A name is bytes: listed, named again, copied, renamed and removed, it must stay those
// bytes, and two such names must stay two.
void tst_KDurableFile::namesThatAreNoText()
{
#ifndef Q_OS_UNIX
    QSKIP("file names are bytes only on POSIX systems");
#else
    QFETCH(QByteArray, name);
    QTemporaryDir dir;
    const RemoveByBytes removeRaw{dir.path()};
    const QByteArray folder = QFile::encodeName(dir.path());
    QVERIFY(writeBytes(folder + '/' + name, "content"));
    // Its neighbour by one byte: a name read as text would take the other's place.
    QByteArray neighbour = name;
    neighbour[0] = neighbour.at(0) == 'a' ? 'b' : 'a';
    QVERIFY(writeBytes(folder + '/' + neighbour, "neighbour"));

    QStringList listed;
    QCOMPARE(durable::listFiles(dir.path(), &listed), 0);
    QCOMPARE(listed.size(), 2);
    const QString text = durable::nameFromBytes(name);
    QVERIFY(listed.contains(text));
    QCOMPARE(durable::bytesFromName(text), name);
    QCOMPARE(durable::hasRawBytes(text), QString::fromUtf8(name).toUtf8() != name);

    const QString path = dir.path() + QLatin1Char('/') + text;
    durable::Identity identity;
    QCOMPARE(durable::identityOf(path, &identity), 0);
    QCOMPARE(identity.size, qint64(7));
    const QString copy = dir.path() + QStringLiteral("/copy of ") + text;
    QCOMPARE(durable::copyFlushed(path, copy), 0);
    QVERIFY(durable::sameContent(path, copy));
    const QString moved = dir.path() + QStringLiteral("/moved ") + text;
    QCOMPARE(durable::renameNoReplace(copy, moved), 0);
    QCOMPARE(durable::renameNoReplace(path, moved), EEXIST);
    QByteArrayList expected{name, neighbour, "moved " + name};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(namesIn(dir.path()), expected);
    QCOMPARE(durable::removeFile(moved), 0);
    QCOMPARE(durable::removeFile(path), 0);
    QCOMPARE(namesIn(dir.path()), QByteArrayList{neighbour});
#endif
}

void tst_KDurableFile::shortenedNamesStayPrefixes_data()
{
    QTest::addColumn<QByteArray>("unit"); // repeated until the name is too long for a suffix
    QTest::newRow("ascii") << QByteArray("a");
    QTest::newRow("two-byte characters") << QByteArray("\xc3\xa9");
    QTest::newRow("three-byte characters") << QByteArray("\xe6\x96\x87");
    QTest::newRow("four-byte characters") << QByteArray("\xf0\x9f\x98\x80");
    QTest::newRow("bytes that are no text") << QByteArray("\xff");
    QTest::newRow("a four-byte character, then a byte that is no text") << QByteArray("\xf0\x9f\x98\x80\xff");
    QTest::newRow("a byte that is no text, then a four-byte character") << QByteArray("\xfe\xf0\x9f\x98\x80");
}

// A hidden name for a long name is its start, cut where it fits: on disk and read back it
// must be a start of that name's bytes, at every place the cut can fall.
void tst_KDurableFile::shortenedNamesStayPrefixes()
{
#ifndef Q_OS_UNIX
    QSKIP("file names are bytes only on POSIX systems");
#else
    QFETCH(QByteArray, unit);
    const QString suffix = QStringLiteral(".writing");
    // Names of 247 to 252 bytes, too long for the suffix, the cut at each place in a unit.
    for (int pad = 0; pad < 6; ++pad) {
        QByteArray name(pad, 'p');
        while (name.size() + unit.size() <= 252)
            name += unit;
        QTemporaryDir dir;
        const RemoveByBytes removeRaw{dir.path()};
        const QString hidden = durable::temporaryName(durable::nameFromBytes(name), suffix);
        const QByteArray bytes = durable::bytesFromName(hidden);
        QVERIFY2(bytes.size() <= 255, bytes.constData());
        QVERIFY(writeBytes(QFile::encodeName(dir.path()) + '/' + bytes, "part"));
        QStringList listed;
        QCOMPARE(durable::listFiles(dir.path(), &listed), 0);
        QCOMPARE(listed.size(), 1);
        QString original;
        const auto isName = [&name](const QString& whole) { return durable::bytesFromName(whole) == name; };
        QVERIFY2(durable::isTemporaryName(listed.first(), suffix, isName, &original), bytes.constData());
        QVERIFY(!original.isEmpty());
        QVERIFY2(name.startsWith(durable::bytesFromName(original)), qPrintable(QStringLiteral("pad %1").arg(pad)));
    }
#endif
}

void tst_KDurableFile::sameContentNeedsTwoFiles_data()
{
    QTest::addColumn<QString>("other"); // how the second name comes to be
    QTest::addColumn<bool>("same");
    QTest::newRow("a copy of the same bytes") << "copy" << true;
    QTest::newRow("other bytes") << "different" << false;
    QTest::newRow("a hard link") << "hard link" << false;
    QTest::newRow("a symbolic link to it") << "link to it" << false;
    QTest::newRow("a symbolic link to a copy elsewhere") << "link to a copy" << false;
    QTest::newRow("the same name") << "itself" << false;
}

// Two names for one file, or a link named like a backup, are no second copy: a move that
// took them for one removed the only backup.
void tst_KDurableFile::sameContentNeedsTwoFiles()
{
#ifndef Q_OS_UNIX
    QSKIP("links as tested here are POSIX ones");
#else
    QFETCH(QString, other);
    QFETCH(bool, same);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString file = dir.filePath(QStringLiteral("a.docx"));
    QVERIFY(writeBytes(QFile::encodeName(file), "backup"));
    QString second = dir.filePath(QStringLiteral("b.docx"));
    const QByteArray target = QFile::encodeName(second);
    if (other == QLatin1String("copy")) {
        QVERIFY(writeBytes(target, "backup"));
    } else if (other == QLatin1String("different")) {
        QVERIFY(writeBytes(target, "backuq"));
    } else if (other == QLatin1String("hard link")) {
        QCOMPARE(::link(QFile::encodeName(file).constData(), target.constData()), 0);
    } else if (other == QLatin1String("link to it")) {
        QCOMPARE(::symlink(QFile::encodeName(file).constData(), target.constData()), 0);
    } else if (other == QLatin1String("link to a copy")) {
        const QByteArray copy = QFile::encodeName(elsewhere.filePath(QStringLiteral("a.docx")));
        QVERIFY(writeBytes(copy, "backup"));
        QCOMPARE(::symlink(copy.constData(), target.constData()), 0);
    } else {
        second = file;
    }
    QCOMPARE(durable::sameContent(file, second), same);
    QCOMPARE(durable::sameContent(second, file), same);
    // A link is no file of the folder; a hard link is the same file under each name.
    QStringList listed;
    QCOMPARE(durable::listFiles(dir.path(), &listed), 0);
    QCOMPARE(listed.contains(QStringLiteral("b.docx")), !other.startsWith(QLatin1String("link")) && other != QLatin1String("itself"));
    durable::Identity a;
    durable::Identity b;
    QCOMPARE(durable::identityOf(file, &a), 0);
    QCOMPARE(durable::identityOf(second, &b), 0);
    QCOMPARE(a.sameFile(b), other == QLatin1String("hard link") || other == QLatin1String("itself"));
#endif
}

int main(int argc, char** argv)
{
    const QByteArray request = qgetenv(kChildVariable);
    if (!request.isEmpty())
        return runChild(request);
    QCoreApplication app(argc, argv);
    tst_KDurableFile tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_kdurablefile.moc"
