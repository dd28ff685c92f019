#include "preview/kzipcontainer.h"

#include "preview/kpreviewlimits.h"
#include "preview/kreadwindow.h"

#include <unzip.h>

#include <QTextCodec>

namespace {

// The zip library's file functions over a read window: its reads of a few bytes each
// (it reads the directory field by field) are copies, not device calls.
struct WindowStream
{
    KReadWindow* window = nullptr;
    qint64 pos = 0;
};

voidpf ZCALLBACK streamOpen(voidpf, voidpf file, int)
{
    return file;
}

uLong ZCALLBACK streamRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* s = static_cast<WindowStream*>(stream);
    const qint64 n = s->window->read(s->pos, static_cast<char*>(buf), qint64(size));
    if (n <= 0)
        return 0;
    s->pos += n;
    return uLong(n);
}

uLong ZCALLBACK streamWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK streamTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<WindowStream*>(stream)->pos);
}

int ZCALLBACK streamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<WindowStream*>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = s->pos;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = s->window->size();
    // Offsets are unsigned: one that comes from a negative step wraps around.
    const qint64 to = base + qint64(offset);
    if (to < 0 || to > s->window->size())
        return -1;
    s->pos = to;
    return 0;
}

int ZCALLBACK streamClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK streamError(voidpf, voidpf)
{
    return 0;
}

QString memberName(const QByteArray& raw, uLong flag)
{
    // Writers that store UTF-8 do not all say so.
    if (flag & UNZ_ENCODING_UTF8)
        return QString::fromUtf8(raw);
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForMib(106)->toUnicode(raw.constData(), raw.size(), &state);
    if (state.invalidChars == 0)
        return utf8;
    return QTextCodec::codecForLocale()->toUnicode(raw);
}

// The unpacked bytes of a member kept whole.
class Collector : public KZipContainer::Visitor
{
public:
    explicit Collector(QByteArray* out) : out(out) {}
    bool begin(const QString&, qint64 size) override
    {
        out->clear();
        out->reserve(int(size));
        return true;
    }
    void data(const char* bytes, int size) override { out->append(bytes, size); }
    bool end(const QString&, KZipContainer::Result) override { return false; }

private:
    QByteArray* out;
};

} // namespace

struct KZipContainer::Private
{
    explicit Private(KReadWindow* window)
    {
        stream.window = window;
        functions.zopen64_file = streamOpen;
        functions.zread_file = streamRead;
        functions.zwrite_file = streamWrite;
        functions.ztell64_file = streamTell;
        functions.zseek64_file = streamSeek;
        functions.zclose_file = streamClose;
        functions.zerror_file = streamError;
        functions.opaque = nullptr;
        functions.zfakeclose_file = streamClose;
    }
    ~Private()
    {
        if (zip)
            unzClose(zip);
    }

    WindowStream stream;
    zlib_filefunc64_def functions{};
    unzFile zip = nullptr;
    // What the directory says of each member, in its order.
    struct Member
    {
        unz64_file_pos place;
        qint64 packed;
        qint64 size;
        uLong flag;
    };
    QVector<Member> members;
    QByteArray buffer;
};

KZipContainer::KZipContainer(QIODevice* device)
    : ownWindow(std::make_unique<KReadWindow>(device)), d(std::make_unique<Private>(ownWindow.get()))
{
}

KZipContainer::KZipContainer(KReadWindow* window) : d(std::make_unique<Private>(window)) {}

KZipContainer::~KZipContainer() = default;

bool KZipContainer::open()
{
    d->zip = unzOpen2_64(&d->stream, &d->functions);
    if (!d->zip)
        return false;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(d->zip, &global) != UNZ_OK
        || global.number_entry > ZPOS64_T(KPreviewLimits::current().members))
        return false;
    const int count = int(global.number_entry);
    memberNames.reserve(count);
    d->members.reserve(count);
    QByteArray name(256, Qt::Uninitialized);
    int more = unzGoToFirstFile(d->zip);
    for (; more == UNZ_OK; more = unzGoToNextFile(d->zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(d->zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        if (info.size_filename > uLong(name.size())) {
            name.resize(int(info.size_filename));
            if (unzGetCurrentFileInfo64(d->zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
                return false;
        }
        unz64_file_pos place;
        if (unzGetFilePos64(d->zip, &place) != UNZ_OK)
            return false;
        memberNames.append(memberName(QByteArray::fromRawData(name.constData(), int(info.size_filename)), info.flag));
        d->members.append({place, qint64(info.compressed_size), qint64(info.uncompressed_size), info.flag});
    }
    // A walk that ends on anything but the end of the list met a broken entry.
    return more == UNZ_END_OF_LIST_OF_FILE && memberNames.size() == count;
}

KZipContainer::Result KZipContainer::unpackCurrent(Visitor& visitor, int index)
{
    const Private::Member& member = d->members.at(index);
    const QString& name = memberNames.at(index);
    if (member.flag & 1)
        return Encrypted;
    // The declared sizes bound what the library unpacks; they are checked before any work.
    const KPreviewLimits& limits = KPreviewLimits::current();
    const qint64 declared = member.size;
    if (declared < 0)
        return TooLarge;
    if (declared > limits.ratioFloor && declared / qMax<qint64>(1, member.packed) > limits.ratio)
        return Suspicious;
    if (declared > limits.memberBytes || unpacked + declared > limits.archiveBytes)
        return TooLarge;

    const bool wanted = visitor.begin(name, declared);
    if (unzOpenCurrentFile(d->zip) != UNZ_OK)
        return Broken;
    if (d->buffer.isEmpty())
        d->buffer.resize(16 * 1024);
    qint64 got = 0;
    int n = 0;
    bool stopped = false;
    while ((n = unzReadCurrentFile(d->zip, d->buffer.data(), unsigned(d->buffer.size()))) > 0) {
        got += n;
        if (wanted)
            visitor.data(d->buffer.constData(), n);
        if (stop && stop->load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
    }
    // The library checks the checksum on closing a member read to its end.
    const int closed = unzCloseCurrentFile(d->zip);
    unpacked += got;
    if (stopped)
        return Stopped;
    if (n < 0 || got < declared)
        return Broken;
    if (closed == UNZ_CRCERROR)
        return BadChecksum;
    return closed == UNZ_OK ? Ok : Broken;
}

KZipContainer::Result KZipContainer::read(const QString& name, QByteArray* data)
{
    data->clear();
    const int index = memberNames.indexOf(name);
    if (index < 0 || unzGoToFilePos64(d->zip, &d->members.at(index).place) != UNZ_OK)
        return Missing;
    Collector collector(data);
    const Result result = unpackCurrent(collector, index);
    if (result != Ok)
        data->clear();
    return result;
}

bool KZipContainer::walk(Visitor& visitor)
{
    int index = 0;
    int more = unzGoToFirstFile(d->zip);
    for (; more == UNZ_OK; more = unzGoToNextFile(d->zip), ++index) {
        // The directory changed under the walk (it read it once already).
        if (index >= memberNames.size())
            return false;
        const Result result = unpackCurrent(visitor, index);
        if (!visitor.end(memberNames.at(index), result) || result == Stopped)
            return true;
    }
    return more == UNZ_END_OF_LIST_OF_FILE && index == memberNames.size();
}
