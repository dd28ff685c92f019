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
#include <QListWidget>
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

double suggestKeystroke(int count, double* floorMs)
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

    const double ours = bench::bestMs(kRuns, [&] {
        for (const char* c = kTyped; *c; ++c) {
            sendKey(box->editor(), Qt::Key_A + (*c - 'a'), QString(QLatin1Char(*c)));
            waitForPaint(shown);
        }
        for (int i = 0; i < 3; ++i) {
            sendKey(box->editor(), Qt::Key_Backspace, QString());
            waitForPaint(shown);
        }
    }) / kKeystrokes;
    if (box->suggestionList()->count() != count)
        std::printf("suggest_keystroke_%d: %d rows after the run\n", count, box->suggestionList()->count());

    // The floor: the same filters into a bare list of plain text rows, shown.
    QListWidget bare;
    bare.resize(304, 7 * 32 + 2);
    bare.show();
    settle();
    const QStringList filters = {QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rep"),
                                 QStringLiteral("re"), QStringLiteral("r"), QString()};
    *floorMs = bench::bestMs(kRuns, [&] {
        for (const QString& filter : filters) {
            bare.clear();
            for (const QString& name : names) {
                if (filter.isEmpty() || name.contains(filter, Qt::CaseInsensitive))
                    bare.addItem(name);
            }
            waitForPaint(bare.viewport());
        }
    }) / kKeystrokes;
    return ours;
}

int suggest(int count)
{
    double floor = 0;
    const double ours = suggestKeystroke(count, &floor);
    const QByteArray name = "suggest_keystroke_" + QByteArray::number(count);
    bench::reportRatio(name.constData(), ours, floor);
    if (count > 2000) {
        // Growth against the same keystroke over 2,000 names, measured here too.
        double smallFloor = 0;
        const double small = suggestKeystroke(2000, &smallFloor);
        const QByteArray growth = "suggest_keystroke_" + QByteArray::number(count) + "_vs_2000";
        bench::reportRatio(growth.constData(), ours, small);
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
    const double ours = bench::bestMs(kRuns, [&] {
        page.onBackupFilesReloaded();
        waitForPaint(tree->viewport());
    });

    const QVector<KBakcupFileInfoStorage> entries =
        catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    QTreeWidget bare;
    bare.resize(680, 316);
    bare.show();
    settle();
    const double floor = bench::bestMs(kRuns, [&] { plainBigTree(bare, entries); });
    bench::reportRatio("open_big_document", ours, floor);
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

int expandBigDocument(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/big"));
    writeBigDocument(folder + QStringLiteral("/big"));
    SavrixHelper::setBackupPath(folder + QStringLiteral("/big"));
    SavrixManagerInstance::instance()->fileInfoManager();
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
    double ours = 0;
    for (int run = 0; run < kRuns; ++run) {
        item->setExpanded(false);
        settle();
        // As the user does it: the arrow of the document row.
        ours = std::max(ours, longestStallMs([&] { list->documentRow(0)->expandBtn()->click(); }));
        if (!item->isExpanded()) {
            std::printf("expand_big_document: the document did not open\n");
            return 1;
        }
    }

    // The floor: the stall of filling the list with 2,000 documents of ten backups.
    const QString many = folder + QStringLiteral("/many");
    QDir().mkpath(many);
    bench::writeBackups(many, 20000);
    KBackupFileInfoManager catalogue([many] { return QStringList{many}; });
    QVector<KBakcupFileInfoStorage> entries =
        catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    KBackupFileInfoWidget fill;
    fill.resize(720, 380);
    fill.show();
    settle();
    double floor = 0;
    for (int run = 0; run < kRuns; ++run)
        floor = std::max(floor, longestStallMs([&] { fill.onFilterBackupFiles(entries); }));
    bench::reportRatio(
        "expand_big_document", ours, floor,
        QStringLiteral(" (longest stall of the expansion against that of a 2,000-document fill)"));
    return 0;
}

int open100k(const QString& folder)
{
    // 10,000 documents with ten backups each on ten of the last twenty days: 100,000
    // backups, one an entry.
    const QByteArray path = QFile::encodeName(folder);
    const QDate today = QDate::currentDate();
    for (int document = 0; document < 10000; ++document) {
        for (int k = 0; k < 10; ++k) {
            const int daysAgo = (document * 3 + k * 2) % 20;
            bench::writeBackup(path, document,
                        QDateTime(today.addDays(-daysAgo), QTime(8, 0).addSecs(document % 3600 + k)));
        }
    }
    SavrixHelper::setBackupPath(folder);

    QElapsedTimer clock;
    clock.start();
    if (!openBackupCenter(4, QVariantMap())) {
        std::printf("open_100k: the window did not open\n");
        return 1;
    }
    QWidget* window = SavrixManagerInstance::instance()->mainWindow();
    auto* page = window ? window->findChild<KLocalBackupPage*>() : nullptr;
    if (!page || !page->fileList() || !page->fileList()->treeWidget()) {
        std::printf("open_100k: no local page\n");
        return 1;
    }
    QTreeWidget* tree = page->fileList()->treeWidget();
    waitForPaint(tree->viewport());
    const double ours = double(clock.nsecsElapsed()) / 1e6;
    const double peak = peakRssMb();
    const int rows = page->fileList()->documentRowCount();

    // The parts, each measured again on the same folder and page: the scan and the first
    // query on a catalogue of their own (the page's catalogue keeps its last answer).
    std::unique_ptr<KBackupFileInfoManager> fresh;
    const double scan = bench::elapsedMs([&] {
        fresh = std::make_unique<KBackupFileInfoManager>([folder] { return QStringList{folder}; });
    });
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
    const double floor = bench::elapsedMs([&] {
        bench::rawListing(folder);
        QTreeWidget bare;
        bare.resize(680, 316);
        QList<QTreeWidgetItem*> items;
        items.reserve(rows);
        const QStringList names = bench::documentNames(10000);
        for (int i = 0; i < rows; ++i)
            items.append(new QTreeWidgetItem(QStringList(names.at(i % names.size()))));
        bare.addTopLevelItems(items);
        bare.show();
        waitForPaint(bare.viewport());
    });
    auto share = [ours](double part) { return 100.0 * part / ours; };
    const QString parts =
        QStringLiteral(" (%1 rows; scan %2%, query %3%, list %4%, suggestions %5%, paint %6%;"
                       " peak RSS %7 MB)")
            .arg(rows)
            .arg(share(scan), 0, 'f', 0)
            .arg(share(query), 0, 'f', 0)
            .arg(share(list), 0, 'f', 0)
            .arg(share(suggestions), 0, 'f', 0)
            .arg(share(paint), 0, 'f', 0)
            .arg(peak, 0, 'f', 0);
    bench::reportRatio("open_100k", ours, floor, parts);
    return 0;
}

// A benchmark on the backup folder of the helper's profile.
bench::HelperBenchmark onBackupFolder(const char* name, int (*run)(const QString& folder))
{
    auto inFolder = [name, run] {
        const QString folder = orbalis::profileDir() + QStringLiteral("/backup");
        QDir().mkpath(folder);
        // The add-on's icons and translations, as an open installs them; open_100k
        // measures that open itself.
        if (qstrcmp(name, "open_100k") != 0)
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
    // One benchmark a process, so that open_100k's peak memory is that of its own run.
    if (argc != 2)
        return 2;
    return bench::runHelper(
        argc, argv,
        {onBackupFolder("suggest_keystroke_2000", [](const QString&) { return suggest(2000); }),
         onBackupFolder("suggest_keystroke_20000", [](const QString&) { return suggest(20000); }),
         onBackupFolder("open_big_document", openBigDocument),
         onBackupFolder("expand_big_document", expandBigDocument),
         onBackupFolder("open_100k", open100k)});
}
