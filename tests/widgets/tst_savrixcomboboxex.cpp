#include "host/klitestyle.h"
#include "localbackup/kbackupfilerecord.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/kbackuplistitemwidget.h"
#include "widgets/savrixcomboboxex.h"
#include "widgets/savrixlineedit.h"
#include "widgets/savrixpictureboxex.h"

#include <QLabel>
#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

class tst_SavrixComboboxEx : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void searchTakesTheTypedTextInEveryCategory_data();
    void searchTakesTheTypedTextInEveryCategory();
    void typingFiltersSuggestions_data();
    void typingFiltersSuggestions();
    void choosingASuggestionSearchesItsCategory();
    void clickOnASuggestionsTextChoosesIt();
    void clickOnTheHintClearsItAndOpensSuggestions();
    void finishingEditingPutsTheHintBack();
    void foreignRowsAreIgnored();
    void emptySuggestionsDoNotBlockTheNextOpen();
    void clearingAMissAfterTheSearchShowsSuggestions_data();
    void clearingAMissAfterTheSearchShowsSuggestions();
    void filterSourceStaysHidden();

private:
    QStringList shownSuggestions() const;

    QWidget* window = nullptr;
    SavrixComboboxEx* box = nullptr;
};

static const QString hint = QStringLiteral("input filename to search");

void tst_SavrixComboboxEx::initTestCase()
{
    KLiteStyle::setDpiOverride(1.0);
    qRegisterMetaType<FileInfoCategory>("FileInfoCategory");
}

// A shown search box with four suggestions and its hint, as the local page sets it up.
void tst_SavrixComboboxEx::init()
{
    window = new QWidget;
    QImage search(16, 16, QImage::Format_ARGB32);
    search.fill(Qt::gray);
    box = new SavrixComboboxEx(window, search, QImage());
    box->addItem(new KBackupListItemWidget(nullptr, QStringLiteral("report"), QImage(), CategoryOvix));
    box->addItem(new KBackupListItemWidget(nullptr, QStringLiteral("Resume"), QImage(), CategoryPrezl));
    box->addItem(new KBackupListItemWidget(nullptr, QStringLiteral("budget"), QImage(), CategoryGrix));
    box->addItem(new KBackupListItemWidget(nullptr, QStringLiteral("<b>x</b>"), QImage(), CategoryPdf));
    box->setText(hint, true);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void tst_SavrixComboboxEx::cleanup()
{
    delete window;
    window = nullptr;
    QTRY_VERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

QStringList tst_SavrixComboboxEx::shownSuggestions() const
{
    QStringList names;
    QListWidget* list = box->suggestionList();
    for (int i = 0; i < list->count(); ++i) {
        auto* row = qobject_cast<KBackupListItemWidget*>(list->itemWidget(list->item(i)));
        names << (row ? row->itemText() : QStringLiteral("?"));
    }
    return names;
}

void tst_SavrixComboboxEx::searchTakesTheTypedTextInEveryCategory_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("searched");
    QTest::addRow("hint by the picture") << QString() << false << QString();
    QTest::addRow("hint by Enter") << QString() << true << QString();
    QTest::addRow("text by the picture") << QStringLiteral("rep") << false << QStringLiteral("rep");
    QTest::addRow("text by Enter") << QStringLiteral("rep") << true << QStringLiteral("rep");
}

void tst_SavrixComboboxEx::searchTakesTheTypedTextInEveryCategory()
{
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(QString, searched);
    QSignalSpy spy(box, &SavrixComboboxEx::searchFiles);
    if (!typed.isEmpty()) {
        box->editor()->clear();
        QTest::keyClicks(box->editor(), typed);
        QVERIFY(box->isPopupShown());
    }
    if (byEnter)
        QTest::keyClick(box->editor(), Qt::Key_Return);
    else
        QTest::mouseClick(box->findChild<SavrixPictureBoxEx*>(QStringLiteral("searchButton")),
                          Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), searched);
    QCOMPARE(spy.at(0).at(1).value<FileInfoCategory>(), CategoryAll);
    QVERIFY(!box->isPopupShown());
}

void tst_SavrixComboboxEx::typingFiltersSuggestions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::addRow("RE ignores case")
        << QStringLiteral("RE") << QStringList{QStringLiteral("report"), QStringLiteral("Resume")};
    QTest::addRow("markup is matched as text") << QStringLiteral("<b>")
                                               << QStringList{QStringLiteral("<b>x</b>")};
    QTest::addRow("no match") << QStringLiteral("zz") << QStringList();
}

void tst_SavrixComboboxEx::typingFiltersSuggestions()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    box->editor()->clear();
    QTest::keyClicks(box->editor(), typed);
    QCOMPARE(shownSuggestions(), shown);
    // Deleting the text shows every suggestion again.
    box->editor()->selectAll();
    QTest::keyClick(box->editor(), Qt::Key_Backspace);
    QCOMPARE(shownSuggestions().size(), 4);
}

void tst_SavrixComboboxEx::choosingASuggestionSearchesItsCategory()
{
    QSignalSpy spy(box, &SavrixComboboxEx::searchFiles);
    box->editor()->clear();
    QTest::keyClicks(box->editor(), QStringLiteral("RE"));
    QCOMPARE(shownSuggestions().value(1), QStringLiteral("Resume"));
    // The combo box's own signal, as a click on the popup row sends it.
    QVERIFY(QMetaObject::invokeMethod(box->findChild<QComboBox*>(QStringLiteral("combo")),
                                      "activated", Q_ARG(int, 1)));
    QCOMPARE(box->text(), QStringLiteral("Resume"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Resume"));
    QCOMPARE(spy.at(0).at(1).value<FileInfoCategory>(), CategoryPrezl);
}

void tst_SavrixComboboxEx::clickOnASuggestionsTextChoosesIt()
{
    QSignalSpy spy(box, &SavrixComboboxEx::searchFiles);
    box->editor()->clear();
    QTest::keyClicks(box->editor(), QStringLiteral("RE"));
    auto* list = box->findChild<QListWidget*>(QStringLiteral("suggestions"));
    QVERIFY(list);
    QTRY_VERIFY(list->isVisible());
    QWidget* row = list->itemWidget(list->item(1));
    QVERIFY(row);
    // Press and release on the name itself, not on the empty part of the row.
    QLabel* name = nullptr;
    for (QLabel* label : row->findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("Resume"))
            name = label;
    }
    QVERIFY(name);
    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(3, name->height() / 2));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Resume"));
    QCOMPARE(box->text(), QStringLiteral("Resume"));
}

void tst_SavrixComboboxEx::clickOnTheHintClearsItAndOpensSuggestions()
{
    QCOMPARE(box->text(), hint);
    box->suggestionList()->clear();
    QTest::mouseClick(box->editor(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(box->text(), QString());
    QVERIFY(box->isPopupShown());
    QCOMPARE(shownSuggestions().size(), 4);
    // A typed text is kept on the next click.
    QTest::keyClicks(box->editor(), QStringLiteral("bud"));
    box->onLineEditingFinished();
    QTest::mouseClick(box->editor(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(box->text(), QStringLiteral("bud"));
}

void tst_SavrixComboboxEx::finishingEditingPutsTheHintBack()
{
    QTest::mouseClick(box->editor(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(box->isPopupShown());
    box->onLineEditingFinished();
    QCOMPARE(box->text(), hint);
    QVERIFY(!box->isPopupShown());
    QVERIFY(!box->editor()->hasFocus());
}

void tst_SavrixComboboxEx::foreignRowsAreIgnored()
{
    box->clearItems();
    QCOMPARE(box->suggestionList()->count(), 0);
    box->addItem(new QLabel(QStringLiteral("not a suggestion")));
    QSignalSpy spy(box, &SavrixComboboxEx::searchFiles);
    box->onActivated(0);
    box->onActivated(5);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box->text(), hint);
    // Only suggestion rows are kept as the source of filtering.
    box->filterItems(QString());
    QCOMPARE(box->suggestionList()->count(), 0);
}

void tst_SavrixComboboxEx::emptySuggestionsDoNotBlockTheNextOpen()
{
    box->clearItems();
    QTest::mouseClick(box->editor(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!box->isPopupShown());
    // Suggestions arrive later (the page refills them on every show).
    box->addItem(new KBackupListItemWidget(nullptr, QStringLiteral("report"), QImage(), CategoryOvix));
    QTest::mouseClick(box->editor(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(box->isPopupShown());
    QCOMPARE(shownSuggestions(), QStringList{QStringLiteral("report")});
}

void tst_SavrixComboboxEx::clearingAMissAfterTheSearchShowsSuggestions_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::addRow("closed by the search") << true;
    QTest::addRow("closed by finishing editing") << false;
}

void tst_SavrixComboboxEx::clearingAMissAfterTheSearchShowsSuggestions()
{
    QFETCH(bool, byEnter);
    box->editor()->clear();
    QTest::keyClicks(box->editor(), QStringLiteral("zz"));
    QCOMPARE(shownSuggestions(), QStringList());
    // The popup closes over the list that the miss left empty.
    if (byEnter)
        QTest::keyClick(box->editor(), Qt::Key_Return);
    else
        box->onLineEditingFinished();
    QVERIFY(!box->isPopupShown());

    box->editor()->setFocus();
    box->editor()->selectAll();
    QTest::keyClick(box->editor(), Qt::Key_Backspace);
    QCOMPARE(shownSuggestions().size(), 4);
    QVERIFY(box->isPopupShown());
}

void tst_SavrixComboboxEx::filterSourceStaysHidden()
{
    const QList<KBackupListItemWidget*> copies =
        box->findChildren<KBackupListItemWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(copies.size(), 4);
    for (KBackupListItemWidget* copy : copies)
        QVERIFY(!copy->isVisible());
}

SAVRIX_TEST_MAIN(tst_SavrixComboboxEx)
#include "tst_savrixcomboboxex.moc"
