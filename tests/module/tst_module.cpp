/*
 * Checks the built add-on from outside, as a host sees it: its exported symbols, its window opened
 * through a resolved function pointer, and the object its entry point hands back. The last test
 * starts this same executable again as a child, because unloading has to be followed by the end of
 * the application object. The child reports the step that failed through its exit code, and 0
 * means it got through them all.
 */
#include "host/kappcontext.h"
#include "host/kcoreapplication.h"
#include "tests/common/savrixtestmain.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>
#include <QProcess>
#include <QWidget>
#include <QtTest>

class tst_Module : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exportsExactlyTheTwoEntryPoints();
    void opensThroughQLibrary();
    void entryObjectCarriesTwoTriggers();
    void unloadBeforeTheApplicationEnds();
};

namespace {
constexpr char kUnloadChild[] = "--unload-child";

// An unreadable map counts as still mapped, so the child fails with 5 rather than passing
// unchecked.
bool moduleMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    return maps.readAll().contains(QFileInfo(QStringLiteral(SAVRIX_MODULE_PATH)).fileName().toLocal8Bit());
}

// The child process: the suite opens the window, unloads the add-on and only then ends
// its application object, which must not call into the unloaded code.
int unloadChild(int argc, char** argv)
{
    savrixtest::clearStandInEnvironment();
    KCoreApplication app(argc, argv);
    SavrixTestProfile profile;
    QLibrary module(QStringLiteral(SAVRIX_MODULE_PATH));
    if (!module.load())
        return 2;
    using OpenFn = bool (*)(int, QVariantMap);
    // The cast is unchecked, so OpenFn must match the exported signature exactly.
    auto open = reinterpret_cast<OpenFn>(module.resolve("bk_OpenBackupCenter"));
    if (!open || !open(4, QVariantMap()))
        return 3;
    if (!module.unload())
        return 4;
    // Still mapped, the check below would prove nothing.
    if (moduleMapped())
        return 5;
    if (!QApplication::topLevelWidgets().isEmpty()
        || app.property("pBackupCenterWindow").value<void*>())
        return 6;
    // The unload wrote the mode and interval as an exit does.
    if (!QSettings(profile.filePath(QStringLiteral("backup.ini")), QSettings::IniFormat)
             .contains(QStringLiteral("Backup/Mode")))
        return 7;
    // Returning destroys the application object with the module already gone; a crash there
    // reaches the parent as an abnormal exit.
    return 0;
}
}

void tst_Module::exportsExactlyTheTwoEntryPoints()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral(SAVRIX_MODULE_PATH)});
    QVERIFY(nm.waitForFinished());
    QCOMPARE(nm.exitCode(), 0);
    QStringList symbols;
    const auto lines = nm.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        // A defined symbol prints as address, type letter and name, so three parts; the empty
        // piece after the last newline has one and drops out.
        const QList<QByteArray> parts = line.simplified().split(' ');
        // Only code and data count; the linker's own version nodes are not exports.
        if (parts.size() == 3 && QByteArray("TtDdBbRrVvWwi").contains(parts.at(1)))
            symbols.append(QString::fromLatin1(parts.at(2)));
    }
    // The sort is case sensitive, which puts "G" before "b" as in the expected list.
    symbols.sort();
    QCOMPARE(symbols, (QStringList{QStringLiteral("GetAppEntryObject"),
                                   QStringLiteral("bk_OpenBackupCenter")}));
}

void tst_Module::opensThroughQLibrary()
{
    QLibrary module(QStringLiteral(SAVRIX_MODULE_PATH));
    QVERIFY2(module.load(), qPrintable(module.errorString()));
    using OpenFn = bool (*)(int, QVariantMap);
    auto open = reinterpret_cast<OpenFn>(module.resolve("bk_OpenBackupCenter"));
    QVERIFY(open);
    QVERIFY(open(4, QVariantMap{{QStringLiteral("entry"), QStringLiteral("test")}}));
    auto* window = static_cast<QWidget*>(qApp->property("pBackupCenterWindow").value<void*>());
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
}

void tst_Module::entryObjectCarriesTwoTriggers()
{
    QLibrary module(QStringLiteral(SAVRIX_MODULE_PATH));
    QVERIFY(module.load());
    using EntryFn = QObject* (*)();
    auto entry = reinterpret_cast<EntryFn>(module.resolve("GetAppEntryObject"));
    QVERIFY(entry);
    QScopedPointer<QObject> object(entry());
    QVERIFY(object);
    QVERIFY(!object->parent());
    const QMetaObject* meta = object->metaObject();
    // methodCount() includes what QObject declares, so the offset is subtracted to leave the
    // object's own methods.
    const int first = meta->methodOffset();
    QCOMPARE(meta->methodCount() - first, 2);
    QCOMPARE(meta->method(first).methodSignature(), QByteArray("trigger(KAppContext)"));
    QCOMPARE(meta->method(first + 1).methodSignature(), QByteArray("trigger(KAppObj,KAppContext)"));
    QCOMPARE(meta->method(first).methodType(), QMetaMethod::Method);
    // Each call must give a new object without a parent, since each scoped pointer deletes its
    // own; a shared one would be deleted twice.
    QScopedPointer<QObject> second(entry());
    QVERIFY(second.data() != object.data());
    // invokeMethod returns false when no overload fits the argument types, so this also proves the
    // one-argument trigger is callable by name.
    QVERIFY(QMetaObject::invokeMethod(object.data(), "trigger", Q_ARG(KAppContext, KAppContext())));
}

void tst_Module::unloadBeforeTheApplicationEnds()
{
    QProcess child;
    // Passes the child's error output through, so its messages show up in this test's log.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kUnloadChild)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

SAVRIX_TEST_MAIN_WITH_CHILD(tst_Module, kUnloadChild, unloadChild)
#include "tst_module.moc"
