#include "pages/kaccountinfowidget.h"

#include "host/kcoreapplication.h"
#include "host/standin/klitestyleseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/klitestyle.h"
#include "host/standin/kcompositing_p.h"
#include "recordingcloudservice.h"
#include "shell/savrixmanagerinstance.h"
#include "tests/common/modalhelper.h"
#include "widgets/savrixiconbutton.h"
#include "widgets/savrixlabel.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/common/savrixtestmain.h"

class tst_KAccountInfoWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void nameIsElidedAndPlain_data();
    void nameIsElidedAndPlain();
    void followsUserChanges();
    void signedOutClickAsksForSignIn_data();
    void signedOutClickAsksForSignIn();
    void clickOnTheNameAsksForSignIn();
    void signedInClickOpensMenu_data();
    void signedInClickOpensMenu();
    void menuSitsUnderTheName_data();
    void menuSitsUnderTheName();
    void restingPointerOpensMenu();
    void leavingOrSignedOutStartsNoMenu();
    void userChangeUnderThePointerKeepsTheTimerOnlyWhenSignedIn_data();
    void userChangeUnderThePointerKeepsTheTimerOnlyWhenSignedIn();
    void menuActions_data();
    void menuActions();
    void avatarIsCircular_data();
    void avatarIsCircular();

private:
    KAccountInfoWidget* makeWidget();
    static QTimer* hoverTimer(KAccountInfoWidget* widget)
    {
        return widget->findChild<QTimer*>(QStringLiteral("hoverTimer"));
    }

    RecordingCloudService cloud;
    std::unique_ptr<KAccountInfoWidget> widget;
};

KAccountInfoWidget* tst_KAccountInfoWidget::makeWidget()
{
    widget.reset(new KAccountInfoWidget(nullptr));
    widget->setFixedHeight(qRound(KLiteStyle::dpiScaled(24)));
    widget->show();
    return widget.get();
}

void tst_KAccountInfoWidget::init()
{
    cloud.user = UserInfo();
    cloud.calls.clear();
    cloud.loginPrompts = 0;
    cloud.logouts = 0;
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), &cloud);
}

void tst_KAccountInfoWidget::cleanup()
{
    widget.reset();
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    orbalis::standin::setDpiOverride(0);
}

void tst_KAccountInfoWidget::nameIsElidedAndPlain_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("elided");
    const QString longName = QStringLiteral("Maximilian Alexander Longname");
    QTest::addRow("short name") << 1.0 << QStringLiteral("Ann") << false;
    QTest::addRow("long name") << 1.0 << longName << true;
    QTest::addRow("long name at scale 2") << 2.0 << longName << true;
    QTest::addRow("markup stays text") << 1.0 << QStringLiteral("<b>x</b>") << false;
    QTest::addRow("signed out") << 1.0 << QString() << false;
}

void tst_KAccountInfoWidget::nameIsElidedAndPlain()
{
    QFETCH(double, scale);
    QFETCH(QString, name);
    QFETCH(bool, elided);
    orbalis::standin::setDpiOverride(scale);
    if (name.isEmpty())
        name = KAccountInfoWidget::tr("Unlogin");
    else
        cloud.signIn(name);
    makeWidget();

    auto* label = widget->findChild<SavrixLabel*>(QStringLiteral("nameLabel"));
    QVERIFY(label);
    QCOMPARE(label->fullText(), name);
    QVERIFY(label->width() <= qRound(KLiteStyle::dpiScaled(55)));
    if (elided) {
        QVERIFY(label->shownText().endsWith(QChar(0x2026)));
        QVERIFY(name.startsWith(label->shownText().chopped(1)));
    } else {
        QCOMPARE(label->shownText(), name);
    }
    auto* inner = label->findChild<QLabel*>();
    QVERIFY(inner);
    QCOMPARE(inner->textFormat(), Qt::PlainText);
    // Wide enough for the text as shown: its last letter is not cut.
    QVERIFY(label->maximumWidth() >= QFontMetrics(inner->font()).horizontalAdvance(inner->text()));
}

void tst_KAccountInfoWidget::followsUserChanges()
{
    makeWidget();
    auto* label = widget->findChild<SavrixLabel*>(QStringLiteral("nameLabel"));
    auto* arrow = widget->findChild<SavrixIconButton*>(QStringLiteral("arrowButton"));
    QVERIFY(label && arrow);
    QCOMPARE(label->fullText(), KAccountInfoWidget::tr("Unlogin"));
    QVERIFY(!arrow->isVisible());

    cloud.signIn(QStringLiteral("Ann"));
    Q_EMIT SavrixManagerInstance::instance()->userInfoChanged();
    QCOMPARE(label->fullText(), QStringLiteral("Ann"));
    QVERIFY(arrow->isVisible());

    cloud.user = UserInfo();
    Q_EMIT SavrixManagerInstance::instance()->userInfoChanged();
    QCOMPARE(label->fullText(), KAccountInfoWidget::tr("Unlogin"));
    QVERIFY(!arrow->isVisible());
}

void tst_KAccountInfoWidget::signedOutClickAsksForSignIn_data()
{
    QTest::addColumn<bool>("releaseInside");
    QTest::addRow("released inside") << true;
    QTest::addRow("released outside") << false;
}

void tst_KAccountInfoWidget::signedOutClickAsksForSignIn()
{
    QFETCH(bool, releaseInside);
    makeWidget();
    auto menu = ModalAnswer::dismissMenu();

    QTest::mousePress(widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(widget->currentState(), 2);
    const QPoint release = releaseInside ? QPoint(10, 10) : QPoint(widget->width() + 20, 10);
    QTest::mouseRelease(widget.get(), Qt::LeftButton, Qt::NoModifier, release);

    QCOMPARE(cloud.loginPrompts, releaseInside ? 1 : 0);
    QCOMPARE(widget->currentState(), releaseInside ? 1 : 0);
    QVERIFY(!menu->answered());
}

void tst_KAccountInfoWidget::clickOnTheNameAsksForSignIn()
{
    makeWidget();
    QLabel* name = nullptr;
    const auto labels = widget->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->text() == KAccountInfoWidget::tr("Unlogin"))
            name = label;
    }
    QVERIFY(name);
    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(2, name->height() / 2));
    QCOMPARE(cloud.loginPrompts, 1);
    QCOMPARE(widget->currentState(), 1);
}

void tst_KAccountInfoWidget::signedInClickOpensMenu_data()
{
    signedOutClickAsksForSignIn_data();
}

void tst_KAccountInfoWidget::signedInClickOpensMenu()
{
    QFETCH(bool, releaseInside);
    cloud.signIn(QStringLiteral("Ann"));
    makeWidget();
    auto menu = ModalAnswer::dismissMenu();

    QTest::mousePress(widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    const QPoint release = releaseInside ? QPoint(10, 10) : QPoint(widget->width() + 20, 10);
    QTest::mouseRelease(widget.get(), Qt::LeftButton, Qt::NoModifier, release);

    // The menu runs modally inside the release, so it is over by now.
    QCOMPARE(menu->answered(), releaseInside);
    if (releaseInside) {
        QCOMPARE(menu->seenActions(), (QStringList{KAccountInfoWidget::tr("User Center"),
                                                   KAccountInfoWidget::tr("Logout")}));
    }
    QCOMPARE(cloud.loginPrompts, 0);
    QCOMPARE(widget->currentState(), 0);
}

void tst_KAccountInfoWidget::menuSitsUnderTheName_data()
{
    QTest::addColumn<bool>("translucent");
    QTest::addRow("with a compositing manager") << true;
    QTest::addRow("without one") << false;
}

// Its items' panel starts under the widget's left edge, and a border is left for the host's
// shadow only where the screen shows one: an opaque border was a grey block over the title.
void tst_KAccountInfoWidget::menuSitsUnderTheName()
{
    QFETCH(bool, translucent);
    orbalis::setScreenShowsTranslucency(translucent ? 1 : 0);
    const auto restore = qScopeGuard([] { orbalis::setScreenShowsTranslucency(-1); });
    orbalis::standin::setDpiOverride(1.0);
    cloud.signIn(QStringLiteral("Ann"));
    makeWidget();
    // Away from the screen's edges, which the menu would keep to.
    widget->move(300, 200);
    QTRY_VERIFY(widget->mapToGlobal(QPoint(0, 0)).x() >= 300);
    QRect shown;
    auto menu = ModalAnswer::answerWith([&shown](QWidget* w) {
        auto* popup = qobject_cast<QMenu*>(w);
        if (!popup)
            return false;
        shown = popup->geometry();
        QTest::keyClick(popup, Qt::Key_Escape);
        return true;
    });
    QTest::mouseClick(widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(menu->answered());
    const int border = translucent ? 26 : 0;
    const QRect panel = shown.marginsRemoved(QMargins(border, border, border, border));
    QCOMPARE(panel.left(), widget->mapToGlobal(QPoint(0, 0)).x());
    QCOMPARE(panel.top(), widget->mapToGlobal(QPoint(0, widget->height() + 2)).y());
    QCOMPARE(panel.width(), 158 - 2 * 26);
}

void tst_KAccountInfoWidget::restingPointerOpensMenu()
{
    cloud.signIn(QStringLiteral("Ann"));
    makeWidget();
    auto menu = ModalAnswer::dismissMenu();

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(widget.get(), &enter);
    QCOMPARE(widget->currentState(), 1);
    QVERIFY(hoverTimer(widget.get())->isActive());
    QVERIFY(!menu->answered());

    QTRY_VERIFY(menu->answered());
    QCOMPARE(menu->seenActions().size(), 2);
    // The menu has closed: the background is back to normal.
    QCOMPARE(widget->currentState(), 0);
}

void tst_KAccountInfoWidget::leavingOrSignedOutStartsNoMenu()
{
    cloud.signIn(QStringLiteral("Ann"));
    makeWidget();
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget.get(), &enter);
    QVERIFY(hoverTimer(widget.get())->isActive());
    QApplication::sendEvent(widget.get(), &leave);
    QVERIFY(!hoverTimer(widget.get())->isActive());
    QCOMPARE(widget->currentState(), 0);

    cloud.user = UserInfo();
    Q_EMIT SavrixManagerInstance::instance()->userInfoChanged();
    QApplication::sendEvent(widget.get(), &enter);
    QVERIFY(!hoverTimer(widget.get())->isActive());
    QCOMPARE(widget->currentState(), 1);
}

void tst_KAccountInfoWidget::userChangeUnderThePointerKeepsTheTimerOnlyWhenSignedIn_data()
{
    QTest::addColumn<bool>("stillSignedIn");
    QTest::addRow("signed out") << false;
    QTest::addRow("another user signed in") << true;
}

void tst_KAccountInfoWidget::userChangeUnderThePointerKeepsTheTimerOnlyWhenSignedIn()
{
    QFETCH(bool, stillSignedIn);
    cloud.signIn(QStringLiteral("Ann"));
    makeWidget();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(widget.get(), &enter);
    QVERIFY(hoverTimer(widget.get())->isActive());

    if (stillSignedIn)
        cloud.signIn(QStringLiteral("Bob"));
    else
        cloud.user = UserInfo();
    Q_EMIT SavrixManagerInstance::instance()->userInfoChanged();
    // A signed-out user gets no menu from the pointer resting on the widget.
    QCOMPARE(hoverTimer(widget.get())->isActive(), stillSignedIn);
}

void tst_KAccountInfoWidget::menuActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("logouts");
    QTest::addRow("user center") << KAccountInfoWidget::tr("User Center") << 1 << 0;
    QTest::addRow("logout") << KAccountInfoWidget::tr("Logout") << 0 << 1;
}

void tst_KAccountInfoWidget::menuActions()
{
    QFETCH(QString, action);
    QFETCH(int, requests);
    QFETCH(int, logouts);
    cloud.signIn(QStringLiteral("Ann"));
    makeWidget();
    auto menu = ModalAnswer::triggerMenuAction(action);

    auto* arrow = widget->findChild<SavrixIconButton*>(QStringLiteral("arrowButton"));
    QVERIFY(arrow);
    QTest::mouseClick(arrow, Qt::LeftButton);

    QVERIFY(menu->answered());
    QCOMPARE(cloud.calls.size(), requests);
    if (requests)
        QCOMPARE(cloud.calls.first().args, QStringList{userCenterUrl()});
    QCOMPARE(cloud.logouts, logouts);
    QCOMPARE(widget->currentState(), 0);
}

void tst_KAccountInfoWidget::avatarIsCircular_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("inFirstPath");
    QTest::addColumn<bool>("showsPicture");
    QTest::addRow("first path") << true << true << true;
    QTest::addRow("second path when the first is empty") << true << false << true;
    QTest::addRow("signed out ignores the paths") << false << true << false;
}

void tst_KAccountInfoWidget::avatarIsCircular()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, inFirstPath);
    QFETCH(bool, showsPicture);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("avatar.png"));
    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(path));
    cloud.signIn(QStringLiteral("Ann"));
    cloud.user.isLogin = signedIn;
    cloud.user.avatarPath = inFirstPath ? path : QString();
    cloud.user.avatarPathBackup = inFirstPath ? QString() : path;
    makeWidget();

    const QImage image = widget->grab().toImage();
    const int top = (widget->height() - 20) / 2;
    const auto isRed = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    QCOMPARE(isRed(5 + 10, top + 10), showsPicture);
    // The corners of the picture's square lie outside the circle.
    QVERIFY(!isRed(5, top));
    QVERIFY(!isRed(5 + 19, top + 19));
}

SAVRIX_TEST_MAIN(tst_KAccountInfoWidget)
#include "tst_kaccountinfowidget.moc"
