// savrix-bench-page NAME: the local backup page at scale (search suggestions, a document
// with thousands of backups on one day, an open on 100,000 backups). Each benchmark runs
// in a process of its own, so that the peak memory of open_100k is that of its own run;
// savrix-bench starts this helper (bench_page.cpp).

#include "backupdata.h"

#include "host/kcoreapplication.h"
#include "host/kprofile.h"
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
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <unistd.h>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

constexpr int kRuns = 5;
constexpr int kBigDocument = 20000;

void reportRatio(const char* name, double oursMs, double floorMs, const QString& extra = QString())
{
    std::printf("%s: ours %.2f ms, floor %.2f ms, ratio %.2f%s\n", name, oursMs, floorMs,
                floorMs > 0 ? oursMs / floorMs : 0.0, qPrintable(extra));
    std::fflush(stdout);
}

template <typename F>
double elapsedMs(F&& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

template <typename F>
double bestMs(int runs, F&& f)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i)
        best = std::min(best, elapsedMs(f));
    return best;
}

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

void touch(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd >= 0)
        ::close(fd);
}

QByteArray documentId(int document)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray id(32, Qt::Uninitialized);
    quint64 state = 0xD1B54A32D192ED03ull * quint64(document + 7);
    for (int i = 0; i < 32; ++i) {
        state ^= state >> 29;
        state *= 0x94D049BB133111EBull;
        id[i] = kAlphabet[(state >> 35) % 62];
    }
    return id;
}

const char* const kStems[] = {"Quarterly report", "budget", "Meeting notes", "Project plan",
                              "invoice", "Thesis chapter", "sales-forecast", "Roadmap"};

// One backup of document number `document` at `when`, named as the editors name them.
void writeBackup(const QByteArray& folder, int document, const QDateTime& when)
{
    static const char* const kDocExts[] = {"docx", "xlsx", "pptx", "doc"};
    static const char* const kExts[] = {"ovix", "grix", "pptx", "ovix"};
    const QByteArray stamp = when.toString(QStringLiteral("yyyyMMddhhmmsszzz")).toLatin1();
    char name[512];
    std::snprintf(name, sizeof name, "%s/%s %05d.%s.%s.%s.%s", folder.constData(),
                  kStems[document % 8], document, kDocExts[document % 4],
                  documentId(document).constData(), stamp.constData(), kExts[document % 4]);
    touch(name);
}

// The distinct document names of a backup folder of that many documents.
QStringList documentNames(int count)
{
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("%1 %2").arg(QLatin1String(kStems[i % 8])).arg(i, 5, 10, QLatin1Char('0')));
    return names;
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
    const QStringList names = documentNames(count);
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

    const double ours = bestMs(kRuns, [&] {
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
    *floorMs = bestMs(kRuns, [&] {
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
    reportRatio(name.constData(), ours, floor);
    if (count > 2000) {
        // Growth against the same keystroke over 2,000 names, measured here too.
        double smallFloor = 0;
        const double small = suggestKeystroke(2000, &smallFloor);
        const QByteArray growth = "suggest_keystroke_" + QByteArray::number(count) + "_vs_2000";
        reportRatio(growth.constData(), ours, small);
    }
    return 0;
}

// A backup folder holding one document with kBigDocument backups on one day.
void writeBigDocument(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const QDateTime start(QDate::currentDate().addDays(-1), QTime(7, 0));
    for (int i = 0; i < kBigDocument; ++i)
        writeBackup(path, 1, start.addMSecs(qint64(i) * 2011));
}

// A bare tree of the same rows, shown: one top row holding them, expanded.
void plainBigTree(QTreeWidget& tree, const QVector<KBakcupFileInfoStorage>& entries)
{
    tree.clear();
    QList<QTreeWidgetItem*> items;
    for (const KBakcupFileInfoStorage& entry : entries) {
        auto* item = new QTreeWidgetItem(QStringList(entry.name));
        for (const KBackupFileRecord& file : entry.files)
            new QTreeWidgetItem(item, QStringList(file.fileName + file.docSuffix));
        items.append(item);
    }
    tree.addTopLevelItems(items);
    if (!items.isEmpty())
        items.first()->setExpanded(true);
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
    const double ours = bestMs(kRuns, [&] {
        page.onBackupFilesReloaded();
        waitForPaint(tree->viewport());
    });

    const QVector<KBakcupFileInfoStorage> entries =
        catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    QTreeWidget bare;
    bare.resize(680, 316);
    bare.show();
    settle();
    const double floor = bestMs(kRuns, [&] { plainBigTree(bare, entries); });
    reportRatio("open_big_document", ours, floor);
    return 0;
}

// The longest time the event loop went without turning while `work` ran in it.
template <typename F>
double longestStallMs(F&& work)
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    QTimer ticks;
    ticks.setInterval(2);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    QTimer::singleShot(30, &loop, [&] { work(); });
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    clock.start();
    ticks.start();
    loop.exec();
    return double(worst) / 1e6;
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
    reportRatio("expand_big_document", ours, floor,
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
            writeBackup(path, document,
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
    const double scan = elapsedMs([&] {
        fresh = std::make_unique<KBackupFileInfoManager>([folder] { return QStringList{folder}; });
    });
    const double query = elapsedMs([&] {
        fresh->getBackupFiles(CategoryAll, today.addDays(-30), KBackupFileInfoManager::SortByTime);
    });
    fresh.reset();
    const double content = elapsedMs([&] { page->onUpdateContentWidget(); });
    settle();
    const double pageRebuild = elapsedMs([&] { page->onBackupFilesReloaded(); });
    settle();
    const double paint = elapsedMs([&] { waitForPaint(tree->viewport()); });
    const double list = content;
    const double suggestions = std::max(0.0, pageRebuild - content);

    // The floor: a raw listing of the folder and a bare tree of as many rows, shown.
    const double floor = elapsedMs([&] {
        bench::rawListing(folder);
        QTreeWidget bare;
        bare.resize(680, 316);
        QList<QTreeWidgetItem*> items;
        items.reserve(rows);
        const QStringList names = documentNames(10000);
        for (int i = 0; i < rows; ++i)
            items.append(new QTreeWidgetItem(QStringList(names.at(i % names.size()))));
        bare.addTopLevelItems(items);
        bare.show();
        waitForPaint(bare.viewport());
    });
    auto share = [ours](double part) { return 100.0 * part / ours; };
    reportRatio("open_100k", ours, floor,
                QStringLiteral(" (%1 rows; scan %2%, query %3%, list %4%, suggestions %5%, paint %6%;"
                               " peak RSS %7 MB)")
                    .arg(rows)
                    .arg(share(scan), 0, 'f', 0)
                    .arg(share(query), 0, 'f', 0)
                    .arg(share(list), 0, 'f', 0)
                    .arg(share(suggestions), 0, 'f', 0)
                    .arg(share(paint), 0, 'f', 0)
                    .arg(peak, 0, 'f', 0));
    return 0;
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
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir profile;
    orbalis::setProfileDir(profile.path());
    const QString folder = profile.filePath(QStringLiteral("backup"));
    QDir().mkpath(folder);
    int status = 0;
    {
        KCoreApplication app(argc, argv);
        const QStringList names = app.arguments().mid(1);
        if (names.size() != 1)
            return 2;
        const QString& name = names.first();
        // The add-on's icons and translations, as an open installs them; open_100k
        // measures that open itself.
        if (name != QLatin1String("open_100k"))
            SavrixManagerInstance::instance();
        if (name == QLatin1String("suggest_keystroke_2000"))
            status = suggest(2000);
        else if (name == QLatin1String("suggest_keystroke_20000"))
            status = suggest(20000);
        else if (name == QLatin1String("open_big_document"))
            status = openBigDocument(folder);
        else if (name == QLatin1String("expand_big_document"))
            status = expandBigDocument(folder);
        else if (name == QLatin1String("open_100k"))
            status = open100k(folder);
        else
            status = 2;
        SavrixManagerInstance::destroyInstance();
    }
    return status;
}
