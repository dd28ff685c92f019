/*
 * Checks that the button ignores the mouse until setActive(true), that its colour then follows
 * hover and press, and that it widens with its text. The tests on a lone button send events
 * straight to a widget that is never shown, while the picture test clicks through a shown window
 * so that Qt picks the receiver. Each test makes its own button, so only the scale set in
 * initTestCase is shared.
 */
#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/savrixpictextbutton.h"
#include "widgets/savrixpictureboxex.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QtTest>

class tst_SavrixPicTextButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this once before the first test. The 16 by 16 picture size compared below is the
    // one at a scale of 1.0.
    void initTestCase() { orbalis::standin::setDpiOverride(1.0); }
    void inactiveIgnoresTheMouse();
    void activeFollowsTheMouse();
    void clickOnThePictureIsAClick();
    void widthFollowsTheText();
};

void tst_SavrixPicTextButton::inactiveIgnoresTheMouse()
{
    SavrixPicTextButton button;
    QSignalSpy spy(&button, &SavrixPicTextButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(button.currentState(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
    // A parent may still drive the look through the slots.
    button.onMouseEnter();
    QCOMPARE(button.currentState(), 1);
}

void tst_SavrixPicTextButton::activeFollowsTheMouse()
{
    SavrixPicTextButton button;
    button.setActive(true);
    QSignalSpy spy(&button, &SavrixPicTextButton::clicked);
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);

    // The enter event is made by hand because the real pointer is nowhere near. sendEvent delivers
    // it before returning, so the colour can be read on the next line.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&button, &enter);
    QCOMPARE(button.currentColor(), QStringLiteral("#3f78d5"));
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(button.currentColor(), QStringLiteral("#6697e6"));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // No leave event was sent, so the return to state 0 comes from the release itself.
    QCOMPARE(button.currentState(), 0);
    QCOMPARE(button.currentColor(), QStringLiteral("#424242"));
    QCOMPARE(spy.count(), 1);
}

void tst_SavrixPicTextButton::clickOnThePictureIsAClick()
{
    // Delivered through the window, as a real click is: the picture must not swallow it.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* button = new SavrixPicTextButton(&window);
    layout->addWidget(button);
    button->setImages(QStringLiteral("kittest-square"));
    button->setText(QStringLiteral("Back"));
    button->setActive(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(button, &SavrixPicTextButton::clicked);

    auto* picture = button->findChild<SavrixPictureBoxEx*>();
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(16, 16));
    const QPoint at = button->mapTo(&window, QPoint(picture->x() + 2, button->height() / 2));
    // The click goes to the native window in its own coordinates, which is why the point was
    // mapped from the button first. Qt then looks up the child under it.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(spy.count(), 1);
}

void tst_SavrixPicTextButton::widthFollowsTheText()
{
    SavrixPicTextButton button;
    button.setText(QStringLiteral("Back"));
    const int shortWidth = button.width();
    button.setText(QStringLiteral("Back to the previous page"));
    QVERIFY(button.width() > shortWidth);
    QVERIFY(shortWidth > 22);
}

SAVRIX_TEST_MAIN(tst_SavrixPicTextButton)
#include "tst_savrixpictextbutton.moc"
