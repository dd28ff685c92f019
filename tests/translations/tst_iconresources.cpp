// The built savrix.rcc must hold every drawn icon as a 1x and a 2x PNG of the SVG's size,
// every GIF as an animation, and every icon name that the add-on's code asks for.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QResource>
#include <QSvgRenderer>
#include <QtTest>

namespace {

QString rccPath()
{
    return qEnvironmentVariable("SAVRIX_BUILD_DIR") + QStringLiteral("/mui/default/savrix.rcc");
}

QStringList iconSources(const QString& pattern)
{
    QStringList names;
    const QFileInfoList files = QDir(QStringLiteral(SAVRIX_ICON_DIR))
                                    .entryInfoList({pattern}, QDir::Files, QDir::Name);
    for (const QFileInfo& fi : files)
        names.append(fi.completeBaseName());
    return names;
}

// An icon that renders fully transparent is as useless as a missing one.
bool hasVisiblePixels(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

class tst_IconResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void iconSourcesExist();
    void pngInBothSizes_data();
    void pngInBothSizes();
    void gifAnimates_data();
    void gifAnimates();
    void namesUsedByTheCode_data();
    void namesUsedByTheCode();

private:
    bool m_registered = false;
};

void tst_IconResources::initTestCase()
{
    QVERIFY2(QFile::exists(rccPath()), qPrintable(rccPath() + QStringLiteral(" was not built")));
    // Registered the way the add-on does it: an empty map root.
    m_registered = QResource::registerResource(rccPath());
    QVERIFY(m_registered);
}

void tst_IconResources::cleanupTestCase()
{
    if (m_registered)
        QVERIFY(QResource::unregisterResource(rccPath()));
}

void tst_IconResources::iconSourcesExist()
{
    QVERIFY(!iconSources(QStringLiteral("*.svg")).isEmpty());
    QVERIFY(!iconSources(QStringLiteral("*.gif")).isEmpty());
}

void tst_IconResources::pngInBothSizes_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names = iconSources(QStringLiteral("*.svg"));
    if (names.isEmpty())
        QSKIP("no SVG icons (checked by iconSourcesExist)");
    for (const QString& name : names)
        QTest::addRow("%s", qPrintable(name)) << name;
}

void tst_IconResources::pngInBothSizes()
{
    QFETCH(QString, name);
    QSvgRenderer svg(QStringLiteral(SAVRIX_ICON_DIR "/") + name + QStringLiteral(".svg"));
    QVERIFY(svg.isValid());
    const QSize size = svg.defaultSize();
    QVERIFY(!size.isEmpty());

    const QImage normal(QStringLiteral(":savrix/icons/") + name + QStringLiteral(".png"));
    QVERIFY2(!normal.isNull(), "no 1x PNG");
    QCOMPARE(normal.size(), size);
    QVERIFY(hasVisiblePixels(normal));

    const QImage highDpi(QStringLiteral(":savrix/icons-highdpi/") + name + QStringLiteral(".png"));
    QVERIFY2(!highDpi.isNull(), "no 2x PNG");
    QCOMPARE(highDpi.size(), size * 2);
    QVERIFY(hasVisiblePixels(highDpi));
}

void tst_IconResources::gifAnimates_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names = iconSources(QStringLiteral("*.gif"));
    if (names.isEmpty())
        QSKIP("no GIFs (checked by iconSourcesExist)");
    for (const QString& name : names)
        QTest::addRow("%s", qPrintable(name)) << name;
}

void tst_IconResources::gifAnimates()
{
    QFETCH(QString, name);
    QImageReader source(QStringLiteral(SAVRIX_ICON_DIR "/") + name + QStringLiteral(".gif"));
    QImageReader built(QStringLiteral(":savrix/icons/") + name + QStringLiteral(".gif"));
    QVERIFY2(built.canRead(), qPrintable(built.errorString()));
    QVERIFY(built.supportsAnimation());
    QVERIFY(built.imageCount() > 1);
    QCOMPARE(built.imageCount(), source.imageCount());
    const QImage first = built.read();
    QVERIFY(!first.isNull());
    QCOMPARE(first.size(), source.size());
}

void tst_IconResources::namesUsedByTheCode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("place");

    // A name literally handed to an icon function, or a "normal;hover;pressed" triple.
    static const QRegularExpression call(QStringLiteral(
        "\\b(iconPath|makeIcon|gifPath|setIconName|setImages|setIcon|setFirstIcon|setSecondIcon)"
        "\\(\\s*(?:QStringLiteral\\(|QLatin1String\\(|QString\\()?\\s*\"([^\"]*)\""));
    static const QRegularExpression triple(
        QStringLiteral("\"([a-z0-9_-]+(?:;[a-z0-9_-]*){2})\""));

    QSet<QString> seen;
    const QDir root(QStringLiteral(SAVRIX_SOURCE_DIR));
    const auto folders = QStringLiteral(SAVRIX_ADDON_DIRS).split(QLatin1Char(','));
    for (const QString& folder : folders) {
        if (!root.exists(folder))
            continue;
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                const QString place =
                    QStringLiteral("%1:%2").arg(root.relativeFilePath(file)).arg(i + 1);
                auto add = [&](const QString& names, const QString& suffix) {
                    const auto nameList = names.split(QLatin1Char(';'));
                    for (const QString& name : nameList) {
                        if (name.isEmpty())
                            continue;
                        const QString path = QStringLiteral(":savrix/icons/") + name + suffix;
                        if (seen.contains(path))
                            continue;
                        seen.insert(path);
                        QTest::addRow("%s", qPrintable(name + suffix)) << path << place;
                    }
                };
                auto calls = call.globalMatch(lines.at(i));
                while (calls.hasNext()) {
                    const auto m = calls.next();
                    add(m.captured(2), m.captured(1) == QLatin1String("gifPath")
                                           ? QStringLiteral(".gif")
                                           : QStringLiteral(".png"));
                }
                auto triples = triple.globalMatch(lines.at(i));
                while (triples.hasNext())
                    add(triples.next().captured(1), QStringLiteral(".png"));
            }
        }
    }
    if (seen.isEmpty())
        QSKIP("the add-on's code names no icon yet");
}

void tst_IconResources::namesUsedByTheCode()
{
    QFETCH(QString, path);
    QFETCH(QString, place);
    QVERIFY2(QFile::exists(path), qPrintable(QStringLiteral("%1 asks for %2, which savrix.rcc "
                                                             "does not hold")
                                                  .arg(place, path)));
    QVERIFY2(!QImage(path).isNull(), qPrintable(path));
}

QTEST_MAIN(tst_IconResources)
#include "tst_iconresources.moc"
