#include "preview/kplaintextreader.h"

#include "preview/kbackuppreview.h"

#include <QTextCodec>

namespace {

// Text holds few control characters besides tabs and line ends.
bool looksLikeText(const QString& text)
{
    int controls = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != '\v')
            || u == 0x7f || u == 0xfffd)
            ++controls;
    }
    return controls * 100 <= text.size();
}

// Decodes strictly; false when the bytes are not in that encoding.
bool decode(QTextCodec* codec, const QByteArray& data, bool complete, QString* text)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *text = codec->toUnicode(data.constData(), data.size(), &state);
    // A head may end inside a character: what is left over is not an error then.
    return state.invalidChars == 0 && (!complete || state.remainingChars == 0);
}

} // namespace

bool KPlainTextReader::read(const QByteArray& data, bool complete, KBackupPreview* preview, bool wanted)
{
    if (data.isEmpty())
        return false;
    QString text;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    if (data.startsWith("\xff\xfe") || data.startsWith("\xfe\xff")) {
        QTextCodec* codec =
            QTextCodec::codecForName(data.startsWith("\xff\xfe") ? "UTF-16LE" : "UTF-16BE");
        decode(codec, data.mid(2), complete, &text);
        if (complete && data.size() % 2 != 0)
            preview->fail(KBackupPreview::CutShort);
    } else {
        // NUL is no character of text in any 8-bit encoding: such bytes are binary.
        if (data.contains('\0'))
            return false;
        if (data.startsWith("\xef\xbb\xbf")) {
            if (!decode(utf8, data.mid(3), complete, &text))
                return false;
        } else if (!decode(utf8, data, complete, &text)) {
            QTextCodec* local = QTextCodec::codecForLocale();
            if (!local || local->mibEnum() == utf8->mibEnum() || !decode(local, data, complete, &text))
                return false;
        }
    }
    if (!looksLikeText(text))
        return false;
    preview->kind = KBackupPreview::PlainText;
    if (!wanted)
        return true;
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    for (const QStringRef& line : lines) {
        if (preview->wordsFull())
            break;
        preview->addParagraph(line.toString());
    }
    return true;
}
