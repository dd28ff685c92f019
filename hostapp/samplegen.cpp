// savrix-samplegen: makes the demo's sample documents at build time, one real document
// per sample backup, each version a little different from the one before:
//   OUTDIR/<document name>/<n>   n = 0 for the oldest backup
// One backup is cut short, so that the demo shows a damaged copy.

#include "docmaker/kdocumentmaker.h"
#include "sampledocuments.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

const char* const kTopics[] = {"revenue", "costs", "hiring", "travel", "suppliers", "training",
                               "marketing", "support", "security", "planning"};

// The paragraphs of version v: a title, then one line per version so far, the latest one
// reworded, and a figure that changes.
QStringList paragraphs(const QString& title, int v)
{
    QStringList lines{title, QStringLiteral("Draft %1, reviewed by the team").arg(v + 1)};
    for (int i = 0; i <= v; ++i) {
        const QString topic = QString::fromLatin1(kTopics[i % 10]);
        lines.append(i == v ? QStringLiteral("New: %1 grew by %2 percent this quarter").arg(topic).arg(3 + v * 2)
                            : QStringLiteral("The %1 section was agreed in draft %2").arg(topic).arg(i + 1));
    }
    return lines;
}

QByteArray document(const sampledocuments::Document& d, int v)
{
    const QString title = QString::fromUtf8(d.base);
    const QStringList text = paragraphs(title, v);
    switch (d.content) {
    case sampledocuments::WordText:
        return kdocumentmaker::docx(text, 1 + v / 2);
    case sampledocuments::OpenText:
        return kdocumentmaker::odt(text, 1 + v / 2);
    case sampledocuments::Pdf:
        return kdocumentmaker::pdf({text.mid(0, 3), text.mid(3)});
    case sampledocuments::Sheet: {
        kdocumentmaker::Rows rows{{"Item", "Amount"}};
        for (int i = 0; i <= v + 2; ++i)
            rows.append({QString::fromLatin1(kTopics[i % 10]), QString::number(100 * (i + 1) + v * 7)});
        return kdocumentmaker::xlsx({rows, {{"Notes", text.value(1)}}});
    }
    case sampledocuments::Slides: {
        QVector<QStringList> slides{{title, text.value(1)}};
        for (int i = 2; i < text.size(); ++i)
            slides.append({text.at(i)});
        return kdocumentmaker::pptx(slides);
    }
    }
    return QByteArray();
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: savrix-samplegen OUTDIR\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const sampledocuments::Document& d : sampledocuments::kDocuments) {
        const QString name = QStringLiteral("%1.%2").arg(QString::fromUtf8(d.base), QString::fromLatin1(d.docExt));
        if (!out.mkpath(name))
            return 1;
        for (int v = 0; v < sampledocuments::backupCount(d); ++v) {
            QByteArray bytes = document(d, v);
            if (v == d.damagedVersion)
                bytes = bytes.left(bytes.size() * 2 / 3);
            QFile file(out.filePath(name + QLatin1Char('/') + QString::number(v)));
            if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "savrix-samplegen: cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
        }
    }
    return 0;
}
