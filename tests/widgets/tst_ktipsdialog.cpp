#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "host/klitewidgets.h"
#include "host/standin/kcompositing_p.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/kfocusring.h"
#include "widgets/ktipsdialog.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

class tst_KTipsDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { orbalis::standin::setDpiOverride(1.0); }
    void cleanup();
    void answers_data();
    void answers();
    void theDefaultAnswerIsBlueAndFocused_data();
    void theDefaultAnswerIsBlueAndFocused();
    void addedButtonsAnswerTheirRole();
    void rolesAboveFiveGiveNoButton();
    void heightGrowsLineByLine();
    void longTextIsNotCut();
    void overlongNameIsElidedWithToolTip_data();
    void overlongNameIsElidedWithToolTip();
    void emptyTitleAndNullIconHideTheirLabels_data();
    void emptyTitleAndNullIconHideTheirLabels();
    void namesAreShownAsTyped();
    void dragByTheTopStrip_data();
    void dragByTheTopStrip();
    void focusGoesBackToTheOpener_data();
    void focusGoesBackToTheOpener();
    void noRingWhenAClickOpensIt();
    void edgeShowsWithoutAShadow_data();
    void edgeShowsWithoutAShadow();
};

void tst_KTipsDialog::cleanup()
{
    QTRY_VERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

static QColor colourAtLeftEdge(QWidget* button)
{
    const QImage shot = button->grab().toImage();
    return QColor(shot.pixel(4, shot.height() / 2));
}

void tst_KTipsDialog::answers_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("risksNothing");
    const int yesNo = KTipsDialog::TipsYes | KTipsDialog::TipsNo;
    const int confirmCancel = KTipsDialog::TipsConfirm | KTipsDialog::TipsCancel;
    QTest::addRow("Yes") << yesNo << "role 0" << 0 << false;
    QTest::addRow("No") << yesNo << "role 1" << 1 << false;
    QTest::addRow("Confirm") << confirmCancel << "role 2" << 2 << false;
    QTest::addRow("Cancel") << confirmCancel << "role 3" << 3 << false;
    QTest::addRow("close button") << confirmCancel << "close" << 0 << false;
    QTest::addRow("Esc") << confirmCancel << "esc" << 0 << false;
    QTest::addRow("Enter takes the safe Cancel") << confirmCancel << "enter" << 3 << false;
    QTest::addRow("Enter takes the safe No") << yesNo << "enter" << 1 << false;
    QTest::addRow("Enter takes a lone Confirm") << int(KTipsDialog::TipsConfirm) << "enter" << 2 << false;
    QTest::addRow("Enter confirms what risks nothing") << confirmCancel << "enter" << 2 << true;
    QTest::addRow("Esc still closes what risks nothing") << confirmCancel << "esc" << 0 << true;
}

void tst_KTipsDialog::answers()
{
    QFETCH(int, buttons);
    QFETCH(QString, answer);
    QFETCH(int, result);
    QFETCH(bool, risksNothing);

    std::unique_ptr<ModalAnswer> helper;
    if (answer.startsWith(QLatin1String("role ")))
        helper = ModalAnswer::answerTips(answer.midRef(5).toInt());
    else if (answer == QLatin1String("close"))
        helper = ModalAnswer::closeTips();
    else
        helper = ModalAnswer::answerWith([answer](QWidget* w) {
            QTest::keyClick(w, answer == QLatin1String("esc") ? Qt::Key_Escape : Qt::Key_Return);
            return true;
        });
    const int got = KTipsDialog::showTips(nullptr, QStringLiteral("Delete"),
                                          QStringLiteral("Delete 2 backups?"),
                                          KTipsDialog::TipsButtons(buttons), QIcon(),
                                          risksNothing ? KTipsDialog::AffirmativeAnswer
                                                       : KTipsDialog::SafeAnswer);
    QVERIFY(helper->answered());
    QCOMPARE(got, result);
    QCOMPARE(helper->seenTitle(), QStringLiteral("Delete"));
    QCOMPARE(helper->seenText(), QStringLiteral("Delete 2 backups?"));
}

void tst_KTipsDialog::theDefaultAnswerIsBlueAndFocused_data()
{
    QTest::addColumn<bool>("risksNothing");
    QTest::addRow("a risky change: the safe Cancel") << false;
    QTest::addRow("nothing at risk: Confirm") << true;
}

// Return presses the blue button: the blue Confirm of a deletion had Return answer the
// white Cancel beside it.
void tst_KTipsDialog::theDefaultAnswerIsBlueAndFocused()
{
    QFETCH(bool, risksNothing);
    KTipsDialog dialog;
    dialog.setup(QStringLiteral("Delete"), QStringLiteral("Delete?"),
                 KTipsDialog::TipsConfirm | KTipsDialog::TipsCancel, QIcon(),
                 risksNothing ? KTipsDialog::AffirmativeAnswer : KTipsDialog::SafeAnswer);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* confirm = qobject_cast<QPushButton*>(dialog.buttonsOfRole(2).value(0));
    auto* cancel = qobject_cast<QPushButton*>(dialog.buttonsOfRole(3).value(0));
    QVERIFY(confirm && cancel);
    QCOMPARE(confirm->text(), QStringLiteral("Confirm"));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QVERIFY(confirm->x() + confirm->width() <= cancel->x());
    // Buttons sit at the right.
    QCOMPARE(cancel->geometry().right() + 24 + 1, dialog.width());
    QPushButton* answer = risksNothing ? confirm : cancel;
    QPushButton* other = risksNothing ? cancel : confirm;
    QCOMPARE(colourAtLeftEdge(answer), QColor(QStringLiteral("#238DE1")));
    QCOMPARE(colourAtLeftEdge(other), QColor(Qt::white));
    QVERIFY(answer->hasFocus());
    QVERIFY(answer->isDefault());
    QVERIFY(!dialog.closeBtn()->accessibleName().isEmpty());
    dialog.close();
}

void tst_KTipsDialog::addedButtonsAnswerTheirRole()
{
    KTipsDialog dialog;
    dialog.setTitle(QStringLiteral("Determine to close the backup?"));
    dialog.setText(QStringLiteral("Unsaved documents may be lost."));
    QPushButton* keep = dialog.addButton(QStringLiteral("keep open"), 4, 1, false);
    QPushButton* risk = dialog.addButton(QStringLiteral("take risks and confirm closure"), 5, 0, false);
    QVERIFY(keep && risk);
    // A long text widens its button beyond the 60 px minimum.
    QVERIFY(risk->width() > 60);
    QVERIFY(keep->width() >= 60);
    QCOMPARE(keep->height(), 30);
    auto answer = ModalAnswer::answerTips(5);
    QCOMPARE(dialog.exec(), 5);
    QVERIFY(answer->answered());
}

void tst_KTipsDialog::rolesAboveFiveGiveNoButton()
{
    KTipsDialog dialog;
    const int before = dialog.findChildren<QPushButton*>().size();
    QCOMPARE(dialog.addButton(QStringLiteral("six"), 6, 1, false), nullptr);
    QCOMPARE(dialog.addButton(QStringLiteral("many"), 100, 0, false), nullptr);
    QCOMPARE(dialog.findChildren<QPushButton*>().size(), before);
    QVERIFY(dialog.addButton(QStringLiteral("five"), 5, 0, false));
}

void tst_KTipsDialog::heightGrowsLineByLine()
{
    auto heightFor = [](const QString& text) {
        KTipsDialog dialog;
        dialog.setup(QStringLiteral("Title"), text, KTipsDialog::TipsConfirm);
        return dialog.height();
    };
    KTipsDialog probe;
    probe.setup(QStringLiteral("Title"), QStringLiteral("x"), KTipsDialog::TipsConfirm);
    auto* label = probe.findChild<QLabel*>(QStringLiteral("textLabel"));
    label->ensurePolished();
    const int line = QFontMetrics(label->font()).lineSpacing();

    const int one = heightFor(QStringLiteral("short"));
    QCOMPARE(heightFor(QStringLiteral("short\nsecond")), one + line);
    QCOMPARE(heightFor(QStringLiteral("short\nsecond\nthird")), one + 2 * line);
    const int wrapped = heightFor(QStringLiteral("word ").repeated(60));
    QVERIFY(wrapped > one + line);
    QCOMPARE((wrapped - one) % line, 0);
}

void tst_KTipsDialog::longTextIsNotCut()
{
    KTipsDialog dialog;
    dialog.setup(QStringLiteral("Title"),
                 QStringLiteral("After shutting down the backup, when power failure, shutdown or "
                                "unexpected shutdown occurs, the unsaved documents will have the "
                                "risk of losing data. It is recommended to open the backup."),
                 KTipsDialog::TipsConfirm);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("textLabel"));
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    auto* confirm = dialog.buttonsOfRole(2).value(0);
    QVERIFY(label->geometry().bottom() < confirm->geometry().top());
    QVERIFY(confirm->geometry().bottom() < dialog.height());
    dialog.close();
}

void tst_KTipsDialog::emptyTitleAndNullIconHideTheirLabels_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("withIcon");
    QTest::addRow("title, no icon") << QStringLiteral("Title") << false;
    QTest::addRow("no title, icon") << QString() << true;
    QTest::addRow("neither") << QString() << false;
}

void tst_KTipsDialog::emptyTitleAndNullIconHideTheirLabels()
{
    QFETCH(QString, title);
    QFETCH(bool, withIcon);
    QPixmap picture(24, 24);
    picture.fill(Qt::red);
    const QIcon icon = withIcon ? QIcon(picture) : QIcon();

    KTipsDialog dialog;
    dialog.setup(title, QStringLiteral("text"), KTipsDialog::TipsConfirm, icon);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("titleLabel"))->isVisible(), !title.isEmpty());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("iconLabel"))->isVisible(), withIcon);

    // Without header the dialog is that much shorter than with one.
    KTipsDialog full;
    full.setup(QStringLiteral("Title"), QStringLiteral("text"), KTipsDialog::TipsConfirm, icon);
    QCOMPARE(dialog.height() + (title.isEmpty() && !withIcon ? 24 : 0), full.height());
    dialog.close();
}

void tst_KTipsDialog::namesAreShownAsTyped()
{
    KTipsDialog dialog;
    dialog.setup(QStringLiteral("<b>x</b>.docx"), QStringLiteral("<i>y</i>.docx is in use"),
                 KTipsDialog::TipsConfirm);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("titleLabel"))->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("textLabel"))->textFormat(), Qt::PlainText);
}

void tst_KTipsDialog::dragByTheTopStrip_data()
{
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPoint>("moved");
    QTest::addRow("in the strip") << QPoint(100, 10) << QPoint(50, 20);
    QTest::addRow("below the strip") << QPoint(100, 60) << QPoint(0, 0);
    QTest::addRow("on the left edge") << QPoint(0, 10) << QPoint(0, 0);
}

void tst_KTipsDialog::dragByTheTopStrip()
{
    QFETCH(QPoint, pressAt);
    QFETCH(QPoint, moved);
    KTipsDialog dialog;
    dialog.move(200, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();
    const QPoint globalPress = dialog.mapToGlobal(pressAt);

    auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, dialog.mapFromGlobal(global), global, Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(&dialog, &e);
    };
    send(QEvent::MouseButtonPress, globalPress, Qt::LeftButton);
    send(QEvent::MouseMove, globalPress + QPoint(50, 20), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, globalPress + QPoint(50, 20), Qt::NoButton);
    QCOMPARE(dialog.pos(), start + moved);
    // After the release, moving does not drag.
    send(QEvent::MouseMove, globalPress + QPoint(90, 90), Qt::LeftButton);
    QCOMPARE(dialog.pos(), start + moved);
    dialog.close();
}

void tst_KTipsDialog::edgeShowsWithoutAShadow_data()
{
    QTest::addColumn<bool>("translucent");
    QTest::addRow("the host draws a shadow") << true;
    QTest::addRow("no compositing manager") << false;
}

// Without the host's shadow the white box had no edge on the white page beneath it.
void tst_KTipsDialog::edgeShowsWithoutAShadow()
{
    QFETCH(bool, translucent);
    orbalis::setScreenShowsTranslucency(translucent ? 1 : 0);
    const auto restore = qScopeGuard([] { orbalis::setScreenShowsTranslucency(-1); });
    KTipsDialog dialog;
    dialog.setup(QStringLiteral("t"), QStringLiteral("text"), KTipsDialog::TipsConfirm);
    const QImage shot = dialog.grab().toImage();
    const QColor edge = translucent ? QColor(Qt::white) : QColor(QStringLiteral("#d6d6d6"));
    for (const QPoint& at : {QPoint(0, shot.height() / 2), QPoint(shot.width() / 2, 0),
                             QPoint(shot.width() - 1, shot.height() / 2),
                             QPoint(shot.width() / 2, shot.height() - 1)})
        QCOMPARE(shot.pixelColor(at), edge);
}

SAVRIX_TEST_MAIN(tst_KTipsDialog)
#include "tst_ktipsdialog.moc"

void tst_KTipsDialog::focusGoesBackToTheOpener_data()
{
    QTest::addColumn<int>("role"); // the answer; 0 is the close button
    QTest::newRow("Confirm") << 2;
    QTest::newRow("Cancel") << 3;
    QTest::newRow("close button") << 0;
}

void tst_KTipsDialog::focusGoesBackToTheOpener()
{
    QFETCH(int, role);
    QWidget window;
    auto* other = new QPushButton(QStringLiteral("other"), &window);
    auto* opener = new QPushButton(QStringLiteral("opener"), &window);
    opener->move(0, 40);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    opener->setFocus();
    connect(opener, &QPushButton::clicked, &window, [&window] {
        KTipsDialog::showTips(&window, QStringLiteral("t"), QStringLiteral("text"),
                              KTipsDialog::TipsConfirm | KTipsDialog::TipsCancel);
    });
    auto answer = ModalAnswer::answerTips(role);
    // Answering moves the focus into the dialog; the platform hands it nowhere when it goes.
    QTest::keyClick(opener, Qt::Key_Space);
    QVERIFY(answer->answered());
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QCOMPARE(QApplication::focusWidget(), opener);
    QVERIFY(other->isVisible());
}

void tst_KTipsDialog::overlongNameIsElidedWithToolTip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("elided");
    const QString name = QStringLiteral("Quarterly_report_") + QString(133, QLatin1Char('x')) + QStringLiteral(".docx");
    QTest::newRow("150-character name") << QStringLiteral("The backup file \"%1\" no longer exists.").arg(name) << true;
    QTest::newRow("name on a line of its own")
        << QStringLiteral("These files no longer exist:\n%1\nkept.docx").arg(name) << true;
    QTest::newRow("long Chinese sentence wraps")
        << QString(120, QChar(0x6587)) << false;
    QTest::newRow("ordinary words") << QStringLiteral("About to delete all backup files were selected?") << false;
}

void tst_KTipsDialog::overlongNameIsElidedWithToolTip()
{
    QFETCH(QString, text);
    QFETCH(bool, elided);
    KTipsDialog dialog;
    dialog.setup(QStringLiteral("Title"), text, KTipsDialog::TipsConfirm);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("textLabel"));
    QCOMPARE(dialog.tipsText(), text);
    QCOMPARE(label->text().contains(QChar(0x2026)), elided);
    QCOMPARE(label->toolTip(), elided ? text : QString());
    // Every unbreakable run fits the label: nothing runs past its right edge.
    const QFontMetrics metrics(label->font());
    const QStringList words = label->text().split(QRegularExpression(QStringLiteral("[ \n]")));
    if (elided) {
        for (const QString& word : words)
            QVERIFY2(metrics.horizontalAdvance(word) <= label->width(), qPrintable(word));
    }
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    auto* confirm = dialog.buttonsOfRole(2).value(0);
    QVERIFY(label->geometry().bottom() < confirm->geometry().top());
}

void tst_KTipsDialog::noRingWhenAClickOpensIt()
{
    QWidget window;
    auto* opener = new QPushButton(QStringLiteral("opener"), &window);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    connect(opener, &QPushButton::clicked, &window, [&window] {
        KTipsDialog::showTips(&window, QStringLiteral("t"), QStringLiteral("text"),
                              KTipsDialog::TipsConfirm | KTipsDialog::TipsCancel);
    });
    bool ringShown = true;
    QWidget* focused = nullptr;
    auto answer = ModalAnswer::answerWith([&ringShown, &focused](QWidget* modal) {
        auto* dialog = qobject_cast<KTipsDialog*>(modal);
        if (!dialog)
            return false;
        QTest::qWait(30); // the ring follows the focus a moment later
        ringShown = KFocusRing::instance()->isShown();
        focused = QApplication::focusWidget();
        dialog->closeBtn()->click();
        return true;
    });
    QTest::mouseClick(opener, Qt::LeftButton);
    QVERIFY(answer->answered());
    QVERIFY(focused);
    QVERIFY2(!ringShown, "a mouse user sees a focus ring in the dialog");

    // A key alone, Alt as on Windows, shows what Return would press, where it is.
    QRect ring;
    QRect safe;
    auto altAnswer = ModalAnswer::answerWith([&ring, &safe](QWidget* modal) {
        auto* dialog = qobject_cast<KTipsDialog*>(modal);
        if (!dialog)
            return false;
        QWidget* cancel = dialog->buttonsOfRole(3).value(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt);
        QTest::qWait(30);
        ring = KFocusRing::instance()->ringGeometry();
        safe = QRect(cancel->mapTo(dialog, QPoint(0, 0)), cancel->size());
        dialog->closeBtn()->click();
        return true;
    });
    QTest::mouseClick(opener, Qt::LeftButton);
    QVERIFY(altAnswer->answered());
    QVERIFY2(ring.contains(safe), qPrintable(QStringLiteral("ring %1,%2 %3x%4")
                                                 .arg(ring.x()).arg(ring.y()).arg(ring.width()).arg(ring.height())));

    // From the keyboard the ring shows, on the dialog's first answer.
    auto keyAnswer = ModalAnswer::answerWith([&ringShown](QWidget* modal) {
        auto* dialog = qobject_cast<KTipsDialog*>(modal);
        if (!dialog)
            return false;
        QTest::keyClick(dialog, Qt::Key_Tab);
        QTest::qWait(30);
        ringShown = KFocusRing::instance()->isShown();
        dialog->closeBtn()->click();
        return true;
    });
    opener->setFocus(Qt::TabFocusReason);
    QTest::keyClick(opener, Qt::Key_Space);
    QVERIFY(keyAnswer->answered());
    QVERIFY(ringShown);
}
