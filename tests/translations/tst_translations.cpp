// The Simplified Chinese translation must cover every translatable text of the add-on's
// code, keep the placeholders of each text, and reach the built savrix.qm unchanged.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

namespace {

// One message element of a .ts file, together with the name of the context around it. Context,
// source and comment identify the message; the other fields say how it is translated.
struct TsMessage
{
    QString context;
    QString source;
    QString comment;
    QString translation;
    // True when the translation has text and no type attribute, so text marked "unfinished" does
    // not count.
    bool finished = false;
    bool numerus = false;
};

// The messages of a .ts file; those lupdate keeps only as history are left out.
QVector<TsMessage> readTs(const QString& path, QString* error)
{
    // The error text is written on failure alone, so the caller must pass in an empty string.
    // After an XML error, the messages read up to that point are still returned.
    QVector<TsMessage> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return messages;
    }
    QXmlStreamReader xml(&file);
    // Kept from one message to the next, since the name stands once at the head of a context and
    // holds for the messages that follow.
    QString context;
    TsMessage message;
    bool keep = true;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            // A message is stored at its end tag, when its child elements have been read in
            // whatever order they came.
            if (xml.isEndElement() && xml.name() == QLatin1String("message") && keep)
                messages.append(message);
            continue;
        }
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starts from an empty message, otherwise one without a comment would inherit the
            // comment of the message before it.
            message = TsMessage();
            message.context = context;
            message.numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            keep = true;
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            keep = type != QLatin1String("vanished") && type != QLatin1String("obsolete");
            // Child elements must be allowed, because readElementText() by default raises an error
            // on <numerusform>. The line breaks and indentation around that child come along too
            // and are trimmed for plural messages alone; other texts keep their outer spaces,
            // since they are later compared exactly with the .qm file.
            message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // Chinese has one plural form; its text sits inside <numerusform>.
            if (message.numerus)
                message.translation = message.translation.trimmed();
            message.finished = type.isEmpty() && !message.translation.trimmed().isEmpty();
        }
    }
    if (xml.hasError())
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    return messages;
}

// The separator 0x1f may not occur in XML 1.0 text, so the parts cannot run into each other: "ab"
// with "c" and "a" with "bc" give different keys. The comment belongs to the key because the same
// source text may be translated differently under another comment.
QString messageKey(const TsMessage& m)
{
    return m.context + QChar(0x1f) + m.source + QChar(0x1f) + m.comment;
}

QString describe(const TsMessage& m)
{
    QString text = m.source;
    // Keeps a text of several lines on one line in row names and in the list of missing texts.
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QStringLiteral("[%1] %2").arg(m.context, text);
}

// %1 … %99, %L1 … and %n, each as often as it occurs.
QStringList placeholders(const QString& text)
{
    // Takes up to two digits, so "%12" is found as one placeholder and not as "%1" followed by a
    // 2.
    static const QRegularExpression re(QStringLiteral("%(?:n|L?[1-9][0-9]?)"));
    QStringList found;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    // A translation may change the order: "%1 of %2" and "%2 / %1" both give %1, %2. Repeats stay
    // in the list, so dropping one of two "%1" is still noticed.
    std::sort(found.begin(), found.end());
    return found;
}

// A read error is just a warning here, and the data functions skip if no message was read. The
// failure for the same error comes from everySourceTextIsTranslated().
QVector<TsMessage> committedMessages()
{
    QString error;
    const QVector<TsMessage> messages = readTs(QStringLiteral(SAVRIX_TS_FILE), &error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return messages;
}

} // namespace

// The first test has lupdate collect the texts from the sources and compares them with the
// committed .ts file. The other two make one row for each finished message of that file: one
// compares the translation with its source, the other with what the built .qm returns.
class tst_Translations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySourceTextIsTranslated();
    void translationsKeepPlaceholders_data();
    void translationsKeepPlaceholders();
    void releasedFileMatchesTs_data();
    void releasedFileMatchesTs();

private:
    QTranslator m_translator;
    // Lets the first row load the file for all rows. A failed load is stored as 0 and not tried
    // again, and each row then fails on its own check.
    int m_loaded = -1; // -1 not tried yet, else whether the load succeeded
};

void tst_Translations::everySourceTextIsTranslated()
{
    // lupdate writes into a new file in a temporary folder, so the committed .ts file is not
    // touched and no earlier messages are merged into the result.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString current = dir.filePath(QStringLiteral("current_zh_CN.ts"));

    // The same collection as scripts/update-translations.sh makes.
    QStringList args{QStringLiteral("-silent"), QStringLiteral("-no-obsolete"),
                     QStringLiteral("-locations"), QStringLiteral("none"),
                     QStringLiteral("-no-ui-lines"), QStringLiteral("-extensions"),
                     QStringLiteral("cpp,h"), QStringLiteral("-I"),
                     QStringLiteral(SAVRIX_SOURCE_DIR), QStringLiteral("-target-language"),
                     QStringLiteral("zh_CN")};
    const QDir source(QStringLiteral(SAVRIX_SOURCE_DIR));
    int folders = 0;
    const auto ds = QStringLiteral(SAVRIX_ADDON_DIRS).split(QLatin1Char(','));
    for (const QString& d : ds) {
        if (source.exists(d)) {
            args.append(source.filePath(d));
            ++folders;
        }
    }
    QVERIFY2(folders > 0, "none of the add-on's source folders exists");
    // Comes after the folders, because lupdate takes the names following -ts as translation files
    // and not as sources.
    args << QStringLiteral("-ts") << current;

    QProcess lupdate;
    // With both channels merged, the failure message below also shows what lupdate wrote to its
    // error output.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(SAVRIX_LUPDATE), args);
    // Waits up to two minutes. It also returns false when the program could not be started.
    QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not finish");
    // A crash ends the process too, so the exit status is checked before the exit code, which
    // means something after a normal exit only.
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             lupdate.readAll().constData());

    QString error;
    const QVector<TsMessage> wanted = readTs(current, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // An empty collection would leave nothing to miss, and the test would pass without having
    // compared anything.
    QVERIFY2(!wanted.isEmpty(), "lupdate found no translatable text in the add-on's sources");

    QSet<QString> translated;
    const QVector<TsMessage> committed = readTs(QStringLiteral(SAVRIX_TS_FILE), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const TsMessage& m : committed) {
        if (m.finished)
            translated.insert(messageKey(m));
    }

    // Gathers all missing texts first, so that one run lists them together. Only this direction is
    // checked: a committed message that the sources no longer contain does not fail the test.
    QStringList missing;
    for (const TsMessage& m : wanted) {
        if (!translated.contains(messageKey(m)))
            missing.append(describe(m));
    }
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("%1 text(s) without a finished zh_CN translation (run "
                                       "scripts/update-translations.sh, add what it lists to "
                                       "resources/translations/glossary_zh_CN.tsv):\n  %2")
                            .arg(missing.size())
                            .arg(missing.join(QLatin1String("\n  ")))));
}

void tst_Translations::translationsKeepPlaceholders_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    int rows = 0;
    const auto committedMsgs = committedMessages();
    for (const TsMessage& m : committedMsgs) {
        if (m.finished) {
            QTest::addRow("%s", qPrintable(describe(m))) << m.source << m.translation;
            ++rows;
        }
    }
    if (rows == 0)
        QSKIP("no finished translation yet");
}

void tst_Translations::translationsKeepPlaceholders()
{
    QFETCH(QString, source);
    QFETCH(QString, translation);
    QCOMPARE(placeholders(translation), placeholders(source));
    // Line breaks must match in number but not in position, so a text of three lines stays one of
    // three lines.
    QCOMPARE(translation.count(QLatin1Char('\n')), source.count(QLatin1Char('\n')));
}

void tst_Translations::releasedFileMatchesTs_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("numerus");
    QTest::addColumn<QString>("translation");
    int rows = 0;
    const auto committedList = committedMessages();
    for (const TsMessage& m : committedList) {
        if (m.finished) {
            QTest::addRow("%s", qPrintable(describe(m)))
                << m.context << m.source << m.comment << m.numerus << m.translation;
            ++rows;
        }
    }
    if (rows == 0)
        QSKIP("no finished translation yet");
}

void tst_Translations::releasedFileMatchesTs()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, comment);
    QFETCH(bool, numerus);
    QFETCH(QString, translation);

    // Where the add-on's lookup finds it: mui/<lang>/savrix.qm next to the module.
    if (m_loaded < 0) {
        m_loaded = m_translator.load(qEnvironmentVariable("SAVRIX_BUILD_DIR")
                                     + QStringLiteral("/mui/zh_CN/savrix.qm"));
    }
    QVERIFY2(m_loaded == 1, "the built mui/zh_CN/savrix.qm cannot be loaded");

    const QByteArray ctx = context.toUtf8();
    const QByteArray src = source.toUtf8();
    const QByteArray disambiguation = comment.toUtf8();
    // A null comment stands for no disambiguation. The count -1 means a text without a plural; for
    // plural texts 1 will do, since Chinese has a single form that serves any count.
    QCOMPARE(m_translator.translate(ctx.constData(), src.constData(),
                                  comment.isEmpty() ? nullptr : disambiguation.constData(),
                                  numerus ? 1 : -1),
             translation);
}

QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"
