// savrix-bench-page NAME: the local backup page at scale (search suggestions, a document
// with thousands of backups on one day, an open on 100,000 backups). Each benchmark runs
// in a process of its own, so that the peak memory of open_100k is that of its own run;
// savrix-bench starts this helper (bench_page.cpp).

#include "backupdata.h"
#include "benchmark.h"
#include "stallwatch.h"
#include "widgetbench.h"

#include "host/standin/kprofile.h"
#include "host/savrixhelper.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "localbackup/klocalbackuppage.h"
#include "shell/savrixmanagerinstance.h"
#include "shell/savrixobject.h"
#include "widgets/ktwoiconbutton.h"
#include "window/savrixwindow.h"
#include "widgets/savrixcomboboxex.h"
#include "widgets/savrixlineedit.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QStringListModel>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

constexpr int kRuns = 5;
constexpr int kBigDocument = 20000;

double peakRssMb()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
#else
    return 0;
#endif
}

// Notes the first paint of a widget after it was armed.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* widget) : widget(widget) { widget->installEventFilter(this); }
    ~PaintWatch() override { widget->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == widget && e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    QWidget* widget;
    bool painted = false;
};

// What the user waits for: runs the event loop until the widget has painted again.
void waitForPaint(QWidget* widget)
{
    PaintWatch watch(widget);
    widget->update();
    QElapsedTimer clock;
    clock.start();
    while (!watch.painted && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // What a running event loop does with the rows a rebuild let go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void sendKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Typing "rep" and deleting it again: each keystroke filters every name.
const char kTyped[] = "rep";
constexpr int kKeystrokes = 6;

// Each keystroke against the same filter made the plain way: the names folded once as they
// come, each keystroke keeps those that hold the typed text, and a bare list view of one
// text row per name shows them.
bench::Comparison suggestKeystroke(int count)
{
    const QStringList names = bench::documentNames(count);
    const QImage picture = KBackupTreeItemWidget::fileTypeImage(CategoryOvix);

    QWidget window;
    window.resize(420, 320);
    QImage search(16, 16, QImage::Format_ARGB32);
    search.fill(Qt::gray);
    auto* box = new SavrixComboboxEx(&window, search, QImage());
    for (int i = 0; i < names.size(); ++i)
        box->addItem(names.at(i), picture, CategoryOvix);
    box->setText(QStringLiteral("input filename to search"), true);
    window.show();
    settle();
    box->editor()->setFocus();
    box->onLineEditMouseRelease(); // the click that opens the suggestions
    settle();
    QWidget* shown = box->suggestionList()->viewport();

    QStringList folded;
    folded.reserve(names.size());
    for (const QString& name : names)
        folded.append(name.toCaseFolded());
    QStringListModel model;
    QListView bare;
    bare.setUniformItemSizes(true);
    bare.setModel(&model);
    bare.resize(304, 7 * 32 + 2);
    bare.show();
    settle();
    const QStringList filters = {QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rep"),
                                 QStringLiteral("re"), QStringLiteral("r"), QString()};

    const bench::Comparison runs = bench::compare(
        kRuns,
        [&] {
            return bench::elapsedMs([&] {
                for (const char* c = kTyped; *c; ++c) {
                    sendKey(box->editor(), Qt::Key_A + (*c - 'a'), QString(QLatin1Char(*c)));
                    waitForPaint(shown);
                }
                for (int i = 0; i < 3; ++i) {
                    sendKey(box->editor(), Qt::Key_Backspace, QString());
                    waitForPaint(shown);
                }
            }) / kKeystrokes;
        },
        [&] {
            return bench::elapsedMs([&] {
                for (const QString& filter : filters) {
                    QStringList kept;
                    for (int i = 0; i < folded.size(); ++i) {
                        if (filter.isEmpty() || folded.at(i).contains(filter))
                            kept.append(names.at(i));
                    }
                    model.setStringList(kept);
                    waitForPaint(bare.viewport());
                }
            }) / kKeystrokes;
        });
    if (box->suggestionList()->count() != count)
        std::printf("suggest_keystroke_%d: %d rows after the run\n", count, box->suggestionList()->count());
    if (model.rowCount() != count)
        std::printf("suggest_keystroke_%d: the floor shows %d rows after the run\n", count, model.rowCount());
    return runs;
}

int suggest(int count)
{
    const bench::Comparison runs = suggestKeystroke(count);
    const QByteArray name = "suggest_keystroke_" + QByteArray::number(count);
    bench::reportRatio(name.constData(), runs);
    if (count > 2000) {
        // Growth against the same keystroke over 2,000 names, measured here too. A keystroke
        // pays a part that does not grow with the names (the key, the paint of the rows in
        // sight) and a filter that does; the floor's growth shows the second alone.
        const bench::Comparison small = suggestKeystroke(2000);
        bench::Comparison growth;
        for (int i = 0; i < runs.ours.size() && i < small.ours.size(); ++i)
            growth.add(runs.ours.all()[size_t(i)], small.ours.all()[size_t(i)]);
        const QByteArray growthName = name + "_vs_2000";
        bench::reportRatio(growthName.constData(), growth,
                           QStringLiteral(" (floor: ours over 2,000 names; the plain filter grows %1"
                                          " times over the same names)")
                               .arg(runs.floor.median() / std::max(1e-9, small.floor.median()), 0, 'f', 2));
    }
    return 0;
}

// A backup folder holding one document with kBigDocument backups on one day.
void writeBigDocument(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const QDateTime start(QDate::currentDate().addDays(-1), QTime(7, 0));
    for (int i = 0; i < kBigDocument; ++i)
        bench::writeBackup(path, 1, start.addMSecs(qint64(i) * 2011));
}

// A bare tree of the same rows, shown: one top row holding them, expanded.
void plainBigTree(QTreeWidget& tree, const QVector<KBakcupFileInfoStorage>& entries)
{
    bench::fillPlainTree(tree, entries);
    waitForPaint(tree.viewport());
}

int openBigDocument(const QString& folder)
{
    writeBigDocument(folder);
    SavrixHelper::setBackupPath(folder);
    KBackupFileInfoManager* catalogue = SavrixManagerInstance::instance()->fileInfoManager();
    KLocalBackupPage page;
    page.resize(714, 478);
    page.show();
    settle();
    QTreeWidget* tree = page.fileList()->treeWidget();
    if (page.fileList()->documentRowCount() != 1) {
        std::printf("open_big_document: %d document rows\n", page.fileList()->documentRowCount());
        return 1;
    }
    const QVector<KBakcupFileInfoStorage> entries =
        catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    QTreeWidget bare;
    bare.resize(680, 316);
    bare.show();
    settle();
    const bench::Comparison runs = bench::compare(
        kRuns,
        [&] {
            return bench::elapsedMs([&] {
                page.onBackupFilesReloaded();
                waitForPaint(tree->viewport());
            });
        },
        [&] { return bench::elapsedMs([&] { plainBigTree(bare, entries); }); });
    bench::reportRatio("open_big_document", runs);
    return 0;
}

// The longest time the event loop went without turning while `work` ran in it.
template <typename F>
double longestStallMs(F&& work)
{
    StallWatch stalls(2);
    QEventLoop loop;
    QTimer::singleShot(30, &loop, [&] { work(); });
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    stalls.start();
    loop.exec();
    return stalls.longestMs();
}

// The longest stall of opening the document against that of opening the same rows in a
// bare tree: one item holding an item per backup, collapsed, then expanded and shown.
int expandBigDocument(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/big"));
    writeBigDocument(folder + QStringLiteral("/big"));
    SavrixHelper::setBackupPath(folder + QStringLiteral("/big"));
    KBackupFileInfoManager* catalogue = SavrixManagerInstance::instance()->fileInfoManager();
    KLocalBackupPage page;
    page.resize(714, 478);
    page.show();
    settle();
    KBackupFileInfoWidget* list = page.fileList();
    if (list->documentRowCount() != 1) {
        std::printf("expand_big_document: %d document rows\n", list->documentRowCount());
        return 1;
    }
    QTreeWidgetItem* item = list->treeWidget()->topLevelItem(0);

    const QVector<KBakcupFileInfoStorage> entries =
        catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    QTreeWidget bare;
    bare.resize(680, 316);
    bare.show();
    bench::fillPlainTree(bare, entries);
    settle();
    QTreeWidgetItem* bareItem = bare.topLevelItem(0);

    bool opened = true;
    const bench::Comparison runs = bench::compare(
        kRuns,
        [&] {
            item->setExpanded(false);
            settle();
            // As the user does it: the arrow of the document row.
            const double stall = longestStallMs([&] { list->documentRow(0)->expandBtn()->click(); });
            opened = opened && item->isExpanded();
            return stall;
        },
        [&] {
            bareItem->setExpanded(false);
            settle();
            return longestStallMs([&] { bareItem->setExpanded(true); });
        });
    if (!opened) {
        std::printf("expand_big_document: the document did not open\n");
        return 1;
    }
    bench::reportRatio("expand_big_document", runs,
                       QStringLiteral(" (longest stall of the expansion against that of a bare tree's)"));
    return 0;
}

// The folder an open benchmark opens, written by savrix-bench and named after the
// benchmark's name on the command line.
QString& openFolder()
{
    static QString folder;
    return folder;
}

// One open of the window on the local page over the backups in folder, as the first open
// of a process; prints one line "open_run: " with its figures for savrix-bench to gather.
int openBackups(const QString& folder)
{
    const QDate today = QDate::currentDate();
    SavrixHelper::setBackupPath(folder);

    const double heapBefore = bench::heapInUse();
    QElapsedTimer clock;
    clock.start();
    if (!openBackupCenter(4, QVariantMap())) {
        std::printf("open_run: the window did not open\n");
        return 1;
    }
    QWidget* window = SavrixManagerInstance::instance()->mainWindow();
    auto* page = window ? window->findChild<KLocalBackupPage*>() : nullptr;
    if (!page || !page->fileList() || !page->fileList()->treeWidget()) {
        std::printf("open_run: no local page\n");
        return 1;
    }
    QTreeWidget* tree = page->fileList()->treeWidget();
    waitForPaint(tree->viewport());
    const double ours = double(clock.nsecsElapsed()) / 1e6;
    const double heapHeld = bench::heapInUse() - heapBefore;
    const double peak = peakRssMb();
    const int rows = page->fileList()->documentRowCount();

    // The parts, each measured again on the same folder and page: the scan and the first
    // query on a catalogue of their own (the page's catalogue keeps its last answer).
    std::unique_ptr<KBackupFileInfoManager> fresh;
    const double heapBeforeScan = bench::heapInUse();
    const double scan = bench::elapsedMs([&] {
        fresh = std::make_unique<KBackupFileInfoManager>([folder] { return QStringList{folder}; });
    });
    const double catalogueHeap = bench::heapInUse() - heapBeforeScan;
    const double query = bench::elapsedMs([&] {
        fresh->getBackupFiles(CategoryAll, today.addDays(-30), KBackupFileInfoManager::SortByTime);
    });
    fresh.reset();
    const double content = bench::elapsedMs([&] { page->onUpdateContentWidget(); });
    settle();
    const double pageRebuild = bench::elapsedMs([&] { page->onBackupFilesReloaded(); });
    settle();
    const double paint = bench::elapsedMs([&] { waitForPaint(tree->viewport()); });
    const double list = content;
    const double suggestions = std::max(0.0, pageRebuild - content);

    // The floor: a raw listing of the folder and a bare tree of as many rows, shown.
    const QStringList names = bench::documentNames(std::max(1, rows / 10));
    const double floor = bench::elapsedMs([&] {
        bench::rawListing(folder);
        QTreeWidget bare;
        bare.resize(680, 316);
        QList<QTreeWidgetItem*> items;
        items.reserve(rows);
        for (int i = 0; i < rows; ++i)
            items.append(new QTreeWidgetItem(QStringList(names.at(i % names.size()))));
        bare.addTopLevelItems(items);
        bare.show();
        waitForPaint(bare.viewport());
    });
    auto share = [ours](double part) { return 100.0 * part / ours; };
    std::printf("open_run: ours %.3f floor %.3f rows %d peak %.1f heap %.0f"
                " shares scan %.0f%%, query %.0f%%, list %.0f%%, suggestions %.0f%%, paint %.0f%%;"
                " catalogue %.0f bytes per backup\n",
                ours, floor, rows, peak, heapHeld, share(scan), share(query), share(list),
                share(suggestions), share(paint), rows > 0 ? catalogueHeap / rows : 0.0);
    std::fflush(stdout);
    return 0;
}

// A benchmark on the backup folder of the helper's profile.
bench::HelperBenchmark onBackupFolder(const char* name, int (*run)(const QString& folder))
{
    auto inFolder = [name, run] {
        const QString folder = orbalis::profileDir() + QStringLiteral("/backup");
        QDir().mkpath(folder);
        // The add-on's icons and translations, as an open installs them; the open
        // benchmarks measure that open itself.
        if (!QByteArray(name).startsWith("open_") || qstrcmp(name, "open_big_document") == 0)
            SavrixManagerInstance::instance();
        return run(folder);
    };
    return {name, inFolder};
}

} // namespace

// Qt's notes about the offscreen platform (no raise(), no size hints) say nothing here.
static void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || type == QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char* argv[])
{
    qInstallMessageHandler(quietMessages);
    // One benchmark a process, so that an open's peak memory is that of its own run; an
    // open benchmark is given its folder after its name.
    if (argc == 3) {
        openFolder() = QString::fromLocal8Bit(argv[2]);
        argc = 2;
    }
    if (argc != 2)
        return 2;
    auto open = [](const char* name) {
        return onBackupFolder(name, [](const QString&) { return openBackups(openFolder()); });
    };
    return bench::runHelper(
        argc, argv,
        {onBackupFolder("suggest_keystroke_2000", [](const QString&) { return suggest(2000); }),
         onBackupFolder("suggest_keystroke_20000", [](const QString&) { return suggest(20000); }),
         onBackupFolder("open_big_document", openBigDocument),
         onBackupFolder("expand_big_document", expandBigDocument), open("open_10k"),
         open("open_100k"), open("open_200k"), open("open_400k")});
}
