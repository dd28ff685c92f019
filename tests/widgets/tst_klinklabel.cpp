/*
 * Checks how KLinkLabel presents its link to a screen reader. Each row sets a text and a standing
 * link, then compares name, role and offered actions of the accessible interface and presses it. A
 * label with a link must emit linkActivated with the expected address, and one without must do
 * nothing.
 */
#include "tests/common/savrixtestmain.h"
#include "widgets/klinklabel.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QtTest>

class tst_KLinkLabel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pressActivatesTheLink_data();
    void pressActivatesTheLink();
};

void tst_KLinkLabel::pressActivatesTheLink_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("standing"); // the link set for when none shows
    QTest::addColumn<QString>("activated"); // empty: nothing to press
    QTest::addColumn<QString>("name");
    // The accessible name is the text as read, with the tags removed and nothing put in their
    // place.
    QTest::addRow("single quotes, text around")
        << "uploading.<a href='CancelBackup' style=\"color:#5c8fe7;\">Cancel Backup</a>"
        << QString() << "CancelBackup" << "uploading.Cancel Backup";
    QTest::addRow("double quotes, the first of two")
        << "<p><a style='x' href=\"one\">One</a> <a href='two'>Two</a></p>" << QString() << "one"
        << "One Two";
    QTest::addRow("hover-only link, nothing shown") << QString() << "previewFile" << "previewFile"
                                                    << QString();
    // A link in the text goes before the one set with setLink(), which counts when the text shows
    // none, as in the row above.
    QTest::addRow("the shown link wins") << "<a href='shown'>Go</a>" << "standing" << "shown" << "Go";
    QTest::addRow("plain text") << "just text" << QString() << QString() << "just text";
    // An anchor that has a name but no href is no link, so the label stays plain text.
    QTest::addRow("an anchor without an address") << "<a name='x'>x</a>" << QString() << QString()
                                                  << "x";
}

void tst_KLinkLabel::pressActivatesTheLink()
{
    QFETCH(QString, text);
    QFETCH(QString, standing);
    QFETCH(QString, activated);
    QFETCH(QString, name);
    KLinkLabel label;
    label.setTextFormat(Qt::RichText);
    label.setText(text);
    label.setLink(standing);
    QSignalSpy spy(&label, &QLabel::linkActivated);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&label);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    const QString press = QAccessibleActionInterface::pressAction();
    if (activated.isEmpty()) {
        QCOMPARE(iface->role(), QAccessible::StaticText);
        QVERIFY(!actions->actionNames().contains(press));
        // Pressed although it is not offered. Running the events afterwards makes sure that no
        // delayed signal is on its way either.
        actions->doAction(press);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(iface->role(), QAccessible::Link);
    QVERIFY(actions->actionNames().contains(press));
    actions->doAction(press);
    // From the event loop: the caller (a screen reader) is answered first.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), activated);
    // Disabled, it offers nothing and does nothing.
    label.setEnabled(false);
    // The interface obtained earlier is used again, so its list of actions has to follow the
    // label's current state.
    QVERIFY(!actions->actionNames().contains(press));
    actions->doAction(press);
    QCoreApplication::processEvents();
    // Still the one activation from before the label was disabled.
    QCOMPARE(spy.count(), 1);
}

SAVRIX_TEST_MAIN(tst_KLinkLabel)
#include "tst_klinklabel.moc"
