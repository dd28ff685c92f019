#include "host/kappcontext.h"
#include "host/kcoreapplication.h"
#include "tests/common/savrixtestmain.h"

#include <QLibrary>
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
};

void tst_Module::exportsExactlyTheTwoEntryPoints()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral(SAVRIX_MODULE_PATH)});
    QVERIFY(nm.waitForFinished());
    QCOMPARE(nm.exitCode(), 0);
    QStringList symbols;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // Only code and data count; the linker's own version nodes are not exports.
        if (parts.size() == 3 && QByteArray("TtDdBbRrVvWwi").contains(parts.at(1)))
            symbols.append(QString::fromLatin1(parts.at(2)));
    }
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
    const int first = meta->methodOffset();
    QCOMPARE(meta->methodCount() - first, 2);
    QCOMPARE(meta->method(first).methodSignature(), QByteArray("trigger(KAppContext)"));
    QCOMPARE(meta->method(first + 1).methodSignature(), QByteArray("trigger(KAppObj,KAppContext)"));
    QCOMPARE(meta->method(first).methodType(), QMetaMethod::Method);
    QScopedPointer<QObject> second(entry());
    QVERIFY(second.data() != object.data());
    QVERIFY(QMetaObject::invokeMethod(object.data(), "trigger", Q_ARG(KAppContext, KAppContext())));
}

SAVRIX_TEST_MAIN(tst_Module)
#include "tst_module.moc"
