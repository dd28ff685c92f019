/*
 * Checks when KGifLabel runs its animation: on entering by default, or on showing with auto play,
 * and back on frame 0 after leaving or hiding. The tests share one small GIF that initTestCase()
 * writes to a temporary folder. They watch the label's QMovie directly and send enter and leave
 * events by hand, so the real mouse pointer is not needed.
 */
#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/kgiflabel.h"

#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class tst_KGifLabel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void standsOnTheFirstFrameUntilEntered();
    void autoPlayStartsOnShow();
    void missingFileLeavesAnEmptyLabel();

private:
    QTemporaryDir dir;
    QString gif;
};

// A looping two-frame GIF of one pixel (white, then black), so that the test does not
// depend on the add-on's own animations.
static QByteArray twoFrameGif()
{
    return QByteArray::fromHex("474946383961010001008000" "00ffffff000000"
                               "21ff0b4e45545343415045322e300301000000"
                               "21f90400020000002c00000000010001000002024401" "00"
                               "21f90400020000002c00000000010001000002024c01" "00"
                               "3b");
}

void tst_KGifLabel::initTestCase()
{
    orbalis::standin::setDpiOverride(1.0);
    QVERIFY(dir.isValid());
    gif = dir.filePath(QStringLiteral("two.gif"));
    QFile file(gif);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(twoFrameGif());
    // Closed before the movie opens the file, so that the buffered bytes are on disk.
    file.close();
    // Proves that the GIF itself is readable and has two frames; a later failure then points to
    // the label.
    QMovie probe(gif);
    QVERIFY(probe.isValid());
    QCOMPARE(probe.frameCount(), 2);
}

static void send(QWidget* w, QEvent::Type type)
{
    // Handlers for entering expect a QEnterEvent with positions, so a plain QEvent of that type
    // would not do.
    if (type == QEvent::Enter) {
        QEnterEvent e(QPointF(0, 0), QPointF(0, 0), QPointF(0, 0));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(type);
        QApplication::sendEvent(w, &e);
    }
}

void tst_KGifLabel::standsOnTheFirstFrameUntilEntered()
{
    KGifLabel label(nullptr, gif);
    QSignalSpy clicked(&label, &KGifLabel::clicked);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    // Lets pending events run, so a movie started by one of them would be noticed.
    QCoreApplication::processEvents();
    QMovie* movie = label.gifMovie();
    QCOMPARE(movie->state(), QMovie::NotRunning);
    QCOMPARE(movie->currentFrameNumber(), 0);

    send(&label, QEvent::Enter);
    QCOMPARE(movie->state(), QMovie::Running);
    // The second frame comes after the first one's delay, so this waits for it.
    QTRY_COMPARE(movie->currentFrameNumber(), 1);

    send(&label, QEvent::Leave);
    QCOMPARE(movie->state(), QMovie::NotRunning);
    QCOMPARE(movie->currentFrameNumber(), 0);

    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void tst_KGifLabel::autoPlayStartsOnShow()
{
    KGifLabel label(nullptr, gif);
    label.setAutoPlay(true);
    label.show();
    // Checked without running the event loop: the movie has to start within show() itself.
    QCOMPARE(label.gifMovie()->state(), QMovie::Running);
    label.hide();
    QCOMPARE(label.gifMovie()->state(), QMovie::NotRunning);
    QCOMPARE(label.gifMovie()->currentFrameNumber(), 0);
}

void tst_KGifLabel::missingFileLeavesAnEmptyLabel()
{
    KGifLabel label(nullptr, dir.filePath(QStringLiteral("missing.gif")));
    label.show();
    // Entering would normally start the movie; here it must leave the label without a picture.
    send(&label, QEvent::Enter);
    QVERIFY(!label.gifMovie()->isValid());
    QVERIFY(label.gifMovie()->currentPixmap().isNull());
}

SAVRIX_TEST_MAIN(tst_KGifLabel)
#include "tst_kgiflabel.moc"
