#include "host/kcoreapplication.h"
#include "host/standin/kprofile.h"
#include "host/savrixhelper.h"
#include "shell/kbackupoptionmgr.h"
#include "shell/savrixmanagerinstance.h"
#include "window/savrixwindow.h"
#include "tests/common/savrixtestmain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr char kChildFlag[] = "--exit-child";
constexpr int kInterval = 25;

// The child process: argv[2] the profile, argv[3] the order of instance and application
// object. The options manager writes the mode and interval only when the instance goes.
int exitChild(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    orbalis::setProfileDir(QString::fromLocal8Bit(argv[2]));
    const QByteArray order = argv[3];
    if (order == "window") {
        // Outlives the application object, which takes the window with it.
        QObject witness;
        KCoreApplication app(argc, argv);
        QWidget* window = SavrixManagerInstance::instance()->mainWindow();
        if (!window)
            return 3;
        // Leaves its mark in the profile when it really goes.
        QObject::connect(window, &QObject::destroyed, &witness, [] {
            QFile mark(orbalis::profilePath(QStringLiteral("window-gone")));
            mark.open(QIODevice::WriteOnly);
        });
        return 0;
    }
    if (order == "application-first") {
        KCoreApplication app(argc, argv);
        SavrixManagerInstance::instance()->backupOptionMgr()->setTimedMode(kInterval);
        return 0;
    }
    SavrixManagerInstance::instance()->backupOptionMgr()->setTimedMode(kInterval);
    if (order == "instance-first-application-later") {
        KCoreApplication app(argc, argv);
        // The instance is used while the application object lives, then outlives it.
        SavrixManagerInstance::instance()->backupOptionMgr();
    }
    return 0;
}
}

class tst_SavrixManagerInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void modeAndIntervalWrittenAtExit_data();
    void modeAndIntervalWrittenAtExit();
    void windowIsDeletedWithTheApplication();
};

void tst_SavrixManagerInstance::modeAndIntervalWrittenAtExit_data()
{
    QTest::addColumn<QString>("order");
    QTest::addRow("application first") << QStringLiteral("application-first");
    QTest::addRow("instance first, no application") << QStringLiteral("instance-first");
    QTest::addRow("instance first, application later")
        << QStringLiteral("instance-first-application-later");
}

void tst_SavrixManagerInstance::modeAndIntervalWrittenAtExit()
{
    QFETCH(QString, order);
    QTemporaryDir childProfile;
    QVERIFY(childProfile.isValid());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(kChildFlag), childProfile.path(), order});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QString own = orbalis::profileDirOverride();
    orbalis::setProfileDir(childProfile.path());
    const int mode = SavrixHelper::getBackupMode();
    const int interval = SavrixHelper::timeBackupInterval();
    orbalis::setProfileDir(own);
    QCOMPARE(mode, int(SavrixHelper::Timed));
    QCOMPARE(interval, kInterval);
}

// The application object's end runs no more events: a deferred delete of the window would
// never come, and the list's wait for a running deletion with it.
void tst_SavrixManagerInstance::windowIsDeletedWithTheApplication()
{
    QTemporaryDir childProfile;
    QVERIFY(childProfile.isValid());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(kChildFlag), childProfile.path(), QStringLiteral("window")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(QFile::exists(childProfile.filePath(QStringLiteral("window-gone"))));
}

SAVRIX_TEST_MAIN_WITH_CHILD(tst_SavrixManagerInstance, kChildFlag, exitChild)
#include "tst_savrixmanagerinstance.moc"
