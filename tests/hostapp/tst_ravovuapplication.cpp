#include "ravovuapplication.h"
#include "windowwatcher.h"

#include "host/klocalcloudservice.h"
#include "host/kprofile.h"

#include <QInputDialog>
#include <QTemporaryDir>
#include <QtTest>

namespace {

RavovuApplication* ravovuApp()
{
    return static_cast<RavovuApplication*>(QCoreApplication::instance());
}

QList<QInputDialog*> visiblePrompts()
{
    QList<QInputDialog*> prompts;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (auto* dialog = qobject_cast<QInputDialog*>(widget); dialog && dialog->isVisible())
            prompts.append(dialog);
    }
    return prompts;
}

}

class tst_RavovuApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void signInPrompt_data();
    void signInPrompt();
    void windowGoneOnlyWhenItStaysHidden_data();
    void windowGoneOnlyWhenItStaysHidden();
};

void tst_RavovuApplication::init()
{
    ravovuApp()->localCloud()->logout(QString());
}

void tst_RavovuApplication::signInPrompt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("signedInAs"); // empty: still signed out, sign-in cancelled

    QTest::newRow("name accepted") << QStringLiteral("alice") << true << QStringLiteral("alice");
    QTest::newRow("name with spaces") << QStringLiteral("  bob ") << true << QStringLiteral("bob");
    QTest::newRow("blank name accepted") << QStringLiteral("   ") << true << QString();
    QTest::newRow("cancelled") << QStringLiteral("carol") << false << QString();
}

void tst_RavovuApplication::signInPrompt()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(QString, signedInAs);
    KLocalCloudService* cloud = ravovuApp()->localCloud();
    QCOMPARE(ravovuApp()->cloudService(), cloud);
    QSignalSpy cancels(cloud, &KCloudServiceInterface::logincancel);
    QSignalSpy changes(cloud, &KCloudServiceInterface::userInfoChange);

    cloud->showLogin(0, QString(), QString());
    QTRY_COMPARE(visiblePrompts().size(), 1);
    // A second request while the prompt is open brings that one forward, no second prompt.
    cloud->showLogin(0, QString(), QString());
    QCoreApplication::processEvents();
    QCOMPARE(visiblePrompts().size(), 1);

    QInputDialog* prompt = visiblePrompts().constFirst();
    prompt->setTextValue(typed);
    if (accept)
        prompt->accept();
    else
        prompt->reject();
    QTRY_VERIFY(visiblePrompts().isEmpty());

    UserInfo user;
    cloud->getUserInfo(user);
    QCOMPARE(user.isLogin, !signedInAs.isEmpty());
    if (signedInAs.isEmpty()) {
        QCOMPARE(cancels.count(), 1);
        QCOMPARE(changes.count(), 0);
    } else {
        QCOMPARE(user.nickName, signedInAs);
        QCOMPARE(cancels.count(), 0);
        QCOMPARE(changes.count(), 1);
    }
}

void tst_RavovuApplication::windowGoneOnlyWhenItStaysHidden_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("gone");

    QTest::newRow("hidden") << 0 << true;
    QTest::newRow("closed") << 1 << true;
    QTest::newRow("deleted") << 2 << true;
    QTest::newRow("flags changed, shown again") << 3 << false;
}

void tst_RavovuApplication::windowGoneOnlyWhenItStaysHidden()
{
    QFETCH(int, action);
    QFETCH(bool, gone);
    auto* window = new QWidget;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    WindowWatcher watcher(window);
    QSignalSpy spy(&watcher, &WindowWatcher::windowGone);

    switch (action) {
    case 0: window->hide(); break;
    case 1: window->close(); break;
    case 2: delete window; window = nullptr; break;
    case 3:
        // What an open on top does: a flag change hides the window, show() brings it back.
        window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
        window->show();
        break;
    }
    // The watcher decides one event round after the hide.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), gone ? 1 : 0);
    delete window;
}

int main(int argc, char** argv)
{
    for (const char* name : {"RAVOVU_HOME", "RAVOVU_DPI_SCALE", "RAVOVU_LANG", "RAVOVU_LAUNCHER"})
        qunsetenv(name);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir profile;
    if (!profile.isValid())
        return 1;
    orbalis::setProfileDir(profile.path());
    RavovuApplication app(argc, argv);
    tst_RavovuApplication tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_ravovuapplication.moc"
