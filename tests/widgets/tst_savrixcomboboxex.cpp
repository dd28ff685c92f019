#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "localbackup/kbackupfilerecord.h"
#include "shell/savrixcommon.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/kbackuplistitemwidget.h"
#include "widgets/kfocusring.h"
#include "widgets/savrixcomboboxex.h"
#include "widgets/savrixlineedit.h"
#include "widgets/savrixpictureboxex.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QScrollBar>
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
    void thousandsOfSuggestionsGetWidgetsOnlyInSight();
    void scrollBarKeepsItsStyleUnderAStyledPage_data();
    void scrollBarKeepsItsStyleUnderAStyledPage();
    void escapeClosesTheSuggestions();
    void keysMoveBetweenTheBoxAndItsSuggestions_data();
    void keysMoveBetweenTheBoxAndItsSuggestions();
    void clickOutsideClosesWithoutReachingBeneath();
    void borderIsWholeAndTheRingTakesTheBox();
    void nothingIsDrawnUnderTheBox_data();
    void nothingIsDrawnUnderTheBox();

private:
    QStringList shownSuggestions() const;

    QWidget* window = nullptr;
    SavrixComboboxEx* box = nullptr;
};

static const QString hint = QStringLiteral("input filename to search");

void tst_SavrixComboboxEx::initTestCase()
{
    orbalis::standin::setDpiOverride(1.0);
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
    for (int i = 0; i < box->suggestionList()->count(); ++i)
        names << box->shownText(i);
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
    QTest::addRow("a name with its extension") << QStringLiteral("report.docx")
                                               << QStringList{QStringLiteral("report")};
    QTest::addRow("the end of a name with its extension") << QStringLiteral("ort.DOC")
                                                          << QStringList{QStringLiteral("report")};
    QTest::addRow("an extension of another kind") << QStringLiteral("report.xlsx") << QStringList();
}

void tst_SavrixComboboxEx::typingFiltersSuggestions()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    box->editor()->clear();
    QTest::keyClicks(box->editor(), typed);
    QCOMPARE(shownSuggestions(), shown);
    // No empty frame under the box where nothing matches.
    QCOMPARE(box->isPopupShown(), !shown.isEmpty());
    // Deleting the text shows every suggestion again.
    box->editor()->selectAll();
    QTest::keyClick(box->editor(), Qt::Key_Backspace);
    QCOMPARE(shownSuggestions().size(), 4);
    QVERIFY(box->isPopupShown());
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
    const auto labels = row->findChildren<QLabel*>();
    for (QLabel* label : labels) {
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

// Row widgets in the box and its popup, in use or kept for reuse.
static int rowWidgetCount(SavrixComboboxEx* box)
{
    return box->findChildren<KBackupListItemWidget*>().size();
}

void tst_SavrixComboboxEx::scrollBarKeepsItsStyleUnderAStyledPage_data()
{
    QTest::addColumn<QString>("pageStyle");
    QTest::newRow("plain page") << QString();
    // As the window's page stack has.
    QTest::newRow("styled page") << QStringLiteral("QListWidget{border-bottom-right-radius:6px}");
}

void tst_SavrixComboboxEx::scrollBarKeepsItsStyleUnderAStyledPage()
{
    QFETCH(QString, pageStyle);
    QWidget page;
    page.setStyleSheet(pageStyle);
    QImage search(16, 16, QImage::Format_ARGB32);
    search.fill(Qt::gray);
    auto* suggestions = new SavrixComboboxEx(&page, search, QImage());
    for (int i = 0; i < 50; ++i)
        suggestions->addItem(QStringLiteral("Document %1").arg(i), QImage(), CategoryOvix);
    page.resize(400, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::mouseClick(suggestions->editor(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(suggestions->isPopupShown());
    QScrollBar* bar = suggestions->suggestionList()->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->width(), 7);
}

void tst_SavrixComboboxEx::thousandsOfSuggestionsGetWidgetsOnlyInSight()
{
    box->clearItems();
    for (int i = 0; i < 2000; ++i)
        box->addItem(QStringLiteral("Document %1").arg(i, 4, 10, QLatin1Char('0')), QImage(),
                     i % 2 ? CategoryGrix : CategoryOvix);
    QTest::mouseClick(box->editor(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(box->isPopupShown());
    QListWidget* list = box->suggestionList();
    QCOMPARE(list->count(), 2000);
    // The seven rows in sight and a page around them, not one widget per name.
    QVERIFY2(rowWidgetCount(box) < 40, qPrintable(QString::number(rowWidgetCount(box))));
    auto* first = qobject_cast<KBackupListItemWidget*>(list->itemWidget(list->item(0)));
    QVERIFY(first);
    QCOMPARE(first->itemText(), QStringLiteral("Document 0000"));

    // Each keystroke filters all names; the widgets are reused, not added.
    QTest::keyClicks(box->editor(), QStringLiteral("1"));
    QCOMPARE(list->count(), 1000 + 271); // 1000-1999, and the 271 of 0000-0999 with a 1
    QTest::keyClicks(box->editor(), QStringLiteral("99"));
    const QStringList shown = shownSuggestions();
    QStringList expected{QStringLiteral("Document 0199"), QStringLiteral("Document 1199")};
    for (int i = 1990; i < 2000; ++i)
        expected << QStringLiteral("Document %1").arg(i);
    QCOMPARE(shown, expected);
    for (int row = 0; row < 7; ++row) {
        auto* widget = qobject_cast<KBackupListItemWidget*>(list->itemWidget(list->item(row)));
        QVERIFY(widget);
        QCOMPARE(widget->itemText(), shown.at(row));
    }
    box->editor()->selectAll();
    QTest::keyClick(box->editor(), Qt::Key_Backspace);
    QCOMPARE(list->count(), 2000);
    QVERIFY(rowWidgetCount(box) < 40);

    // Rows scrolled into sight get their widget; choosing one needs none.
    list->scrollToBottom();
    auto* last = qobject_cast<KBackupListItemWidget*>(list->itemWidget(list->item(1999)));
    QVERIFY(last);
    QCOMPARE(last->itemText(), QStringLiteral("Document 1999"));
    QSignalSpy spy(box, &SavrixComboboxEx::searchFiles);
    box->onActivated(1001);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Document 1001"));
    QCOMPARE(spy.at(0).at(1).value<FileInfoCategory>(), CategoryGrix);
}

void tst_SavrixComboboxEx::escapeClosesTheSuggestions()
{
    box->editor()->clear();
    QTest::keyClicks(box->editor(), QStringLiteral("re"));
    QVERIFY(box->isPopupShown());
    QTest::keyClick(box->editor(), Qt::Key_Escape);
    QVERIFY(!box->isPopupShown());
    QCOMPARE(box->text(), QStringLiteral("re"));
    // Typing on opens them again.
    QTest::keyClicks(box->editor(), QStringLiteral("p"));
    QVERIFY(box->isPopupShown());
    QCOMPARE(shownSuggestions(), QStringList{QStringLiteral("report")});
}

void tst_SavrixComboboxEx::keysMoveBetweenTheBoxAndItsSuggestions_data()
{
    QTest::addColumn<QString>("typed"); // empty: the hint stays in the box
    QTest::addColumn<int>("downs");     // further Down presses among the suggestions
    QTest::addColumn<int>("key");       // the last key, on the current suggestion
    QTest::addColumn<QString>("searched"); // empty: no search
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<bool>("stillShown");
    QTest::addRow("hint, Return on the first")
        << QString() << 0 << int(Qt::Key_Return) << "report" << int(CategoryOvix) << "report" << false;
    QTest::addRow("typed, Return on the second")
        << "re" << 1 << int(Qt::Key_Return) << "Resume" << int(CategoryPrezl) << "Resume" << false;
    QTest::addRow("Enter of the keypad") << "bud" << 0 << int(Qt::Key_Enter) << "budget"
                                         << int(CategoryGrix) << "budget" << false;
    QTest::addRow("Escape keeps the text")
        << "re" << 1 << int(Qt::Key_Escape) << QString() << 0 << "re" << false;
    QTest::addRow("Up on the first goes back")
        << "re" << 0 << int(Qt::Key_Up) << QString() << 0 << "re" << true;
    QTest::addRow("Up from the second stays among them")
        << "re" << 1 << int(Qt::Key_Up) << QString() << 0 << "re" << true;
}

void tst_SavrixComboboxEx::keysMoveBetweenTheBoxAndItsSuggestions()
{
    QFETCH(QString, typed);
    QFETCH(int, downs);
    QFETCH(int, key);
    QFETCH(QString, searched);
    QFETCH(int, category);
    QFETCH(QString, boxText);
    QFETCH(bool, stillShown);
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    box->editor()->setFocus(Qt::TabFocusReason);
    if (!typed.isEmpty()) {
        box->editor()->clear();
        QTest::keyClicks(box->editor(), typed);
        // The suggestions show while typing, without taking the keyboard.
        QVERIFY(box->isPopupShown());
        QCOMPARE(QApplication::focusWidget(), box->editor());
    }
    QSignalSpy spy(box, &SavrixComboboxEx::searchFiles);
    QListWidget* list = box->suggestionList();

    QTest::keyClick(box->editor(), Qt::Key_Down);
    QVERIFY(box->isPopupShown());
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentRow(), 0);
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), downs);

    QTest::keyClick(list, Qt::Key(key));
    if (searched.isEmpty()) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), searched);
        QCOMPARE(int(spy.at(0).at(1).value<FileInfoCategory>()), category);
    }
    QCOMPARE(box->text(), boxText);
    QCOMPARE(box->isPopupShown(), stillShown);
    if (stillShown && downs > 0) {
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentRow(), downs - 1);
        return;
    }
    // Back in the box, where typing goes on.
    QTRY_COMPARE(QApplication::focusWidget(), box->editor());
}

void tst_SavrixComboboxEx::clickOutsideClosesWithoutReachingBeneath()
{
    auto* beneath = new QCheckBox(QStringLiteral("beneath"), window);
    beneath->setGeometry(10, 120, 120, 20);
    beneath->show();
    box->editor()->clear();
    QTest::keyClicks(box->editor(), QStringLiteral("re"));
    QVERIFY(box->isPopupShown());
    QSignalSpy searches(box, &SavrixComboboxEx::searchFiles);

    QTest::mouseClick(beneath, Qt::LeftButton);
    QVERIFY(!box->isPopupShown());
    QVERIFY(!beneath->isChecked());
    QCOMPARE(searches.count(), 0);
    // With the suggestions closed, clicks reach it again.
    QTest::mouseClick(beneath, Qt::LeftButton);
    QVERIFY(beneath->isChecked());

    // The box's own parts keep working while the suggestions show.
    QTest::keyClicks(box->editor(), QStringLiteral("p"));
    QVERIFY(box->isPopupShown());
    QTest::mouseClick(box->findChild<SavrixPictureBoxEx*>(QStringLiteral("searchButton")),
                      Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(searches.count(), 1);
    QCOMPARE(searches.at(0).at(0).toString(), QStringLiteral("rep"));
}

void tst_SavrixComboboxEx::borderIsWholeAndTheRingTakesTheBox()
{
    // The border runs unbroken along all four sides, between the rounded corners.
    const QImage shot = box->grab().toImage();
    const int w = box->width();
    const int h = box->height();
    const int corner = 6;
    auto isBorder = [&shot](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return c.red() < 0xf0 && qAbs(c.red() - c.blue()) < 16;
    };
    for (int x = corner; x < w - corner; ++x) {
        QVERIFY2(isBorder(x, 0), qPrintable(QStringLiteral("top at %1").arg(x)));
        QVERIFY2(isBorder(x, h - 1), qPrintable(QStringLiteral("bottom at %1").arg(x)));
    }
    for (int y = corner; y < h - corner; ++y) {
        QVERIFY2(isBorder(0, y), qPrintable(QStringLiteral("left at %1").arg(y)));
        QVERIFY2(isBorder(w - 1, y), qPrintable(QStringLiteral("right at %1").arg(y)));
    }

    // From the keyboard the ring goes round the box, magnifier and all.
    KFocusRing* ring = KFocusRing::instance();
    window->activateWindow();
    box->editor()->setFocus(Qt::OtherFocusReason);
    // Tab round the box's two stops, back to the line edit.
    QTest::keyClick(box->editor(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box->editor()));
    QTRY_VERIFY(ring->isShown());
    const QRect whole(box->mapTo(window, QPoint(0, 0)), box->size());
    QVERIFY2(ring->ringGeometry().contains(whole),
             qPrintable(QStringLiteral("ring %1,%2 %3x%4")
                            .arg(ring->ringGeometry().x()).arg(ring->ringGeometry().y())
                            .arg(ring->ringGeometry().width()).arg(ring->ringGeometry().height())));
    KFocusRing::release();
}

void tst_SavrixComboboxEx::nothingIsDrawnUnderTheBox_data()
{
    QTest::addColumn<QString>("closing");
    QTest::addRow("a click beside the box") << "click";
    QTest::addRow("a chosen suggestion") << "choose";
    QTest::addRow("Escape") << "escape";
}

// Under the line edit only the underline and the box's border show: the suggestions' own
// editor drew a slice of the chosen suggestion's text there.
void tst_SavrixComboboxEx::nothingIsDrawnUnderTheBox()
{
    QFETCH(QString, closing);
    auto* beside = new QWidget(window);
    beside->setGeometry(10, 120, 120, 20);
    beside->show();
    QTest::mouseClick(box->editor(), Qt::LeftButton);
    QVERIFY(box->isPopupShown());
    if (closing == QLatin1String("click"))
        QTest::mouseClick(beside, Qt::LeftButton);
    else if (closing == QLatin1String("choose"))
        box->pickSuggestion(box->suggestionList()->itemWidget(box->suggestionList()->item(0)));
    else
        QTest::keyClick(box->editor(), Qt::Key_Escape);
    QTRY_VERIFY(!box->isPopupShown());

    const QImage shot = box->grab().toImage();
    const QRect under(0, box->editor()->geometry().bottom() + 1, box->width(),
                      box->height() - box->editor()->geometry().bottom() - 1);
    QVERIFY(!under.isEmpty());
    // The drop-down arrow's slice sits at the right end of the underline.
    const int arrowFrom = box->width() - scaledPx(16) - 1;
    for (int y = under.top(); y <= under.bottom(); ++y) {
        for (int x = 6; x < arrowFrom; ++x) {
            const QColor c = shot.pixelColor(x, y);
            QVERIFY2(c.red() >= 0xc0, qPrintable(QStringLiteral("%1 at %2,%3").arg(c.name()).arg(x).arg(y)));
        }
    }
}

SAVRIX_TEST_MAIN(tst_SavrixComboboxEx)
#include "tst_savrixcomboboxex.moc"
