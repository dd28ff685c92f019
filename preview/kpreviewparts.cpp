#include "preview/kpreviewparts.h"

#include "preview/kbackuppreview.h"
#include "preview/kxmlcheck.h"

#include <algorithm>

namespace {

KBackupPreview::Problem problemOf(KZipContainer::Result result)
{
    switch (result) {
    case KZipContainer::Ok:
        return KBackupPreview::NoProblem;
    case KZipContainer::Missing:
        return KBackupPreview::MissingPart;
    case KZipContainer::Broken:
        return KBackupPreview::BrokenMember;
    case KZipContainer::BadChecksum:
        return KBackupPreview::BadChecksum;
    case KZipContainer::TooLarge:
        return KBackupPreview::TooLarge;
    case KZipContainer::Suspicious:
        return KBackupPreview::Suspicious;
    case KZipContainer::Encrypted:
        return KBackupPreview::Locked;
    case KZipContainer::Stopped:
        break;
    }
    return KBackupPreview::BrokenMember;
}

bool isXmlName(const QString& name)
{
    return name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive);
}

} // namespace

namespace {

// The walk of a whole read: wanted members kept, other XML members parsed as they are
// unpacked, every other member unpacked only for its checksum.
class Collect : public KZipContainer::Visitor
{
public:
    Collect(const std::function<bool(const QString&)>& wanted, kpreviewparts::Parts* parts,
            KBackupPreview* preview)
        : wanted(wanted), parts(parts), preview(preview)
    {
    }

    bool begin(const QString& name, qint64 size) override
    {
        mode = wanted(name) ? Keep : isXmlName(name) ? Parse : Skip;
        if (mode == Keep) {
            kept.clear();
            kept.reserve(int(size));
        } else if (mode == Parse) {
            xml.begin();
        }
        return mode != Skip;
    }

    void data(const char* bytes, int size) override
    {
        if (mode == Keep)
            kept.append(bytes, size);
        else
            xml.feed(bytes, size);
    }

    bool end(const QString& name, KZipContainer::Result result) override
    {
        if (result == KZipContainer::Stopped) {
            preview->stopped = true;
            return false;
        }
        const KBackupPreview::Problem problem = problemOf(result);
        if (problem != KBackupPreview::NoProblem) {
            preview->fail(problem, name);
            damaged = KBackupPreview::isDamage(problem);
            return !damaged;
        }
        if (mode == Keep) {
            parts->insert(name, kept);
            kept.clear();
        } else if (mode == Parse && !xml.finish()) {
            preview->fail(KBackupPreview::BadXml, name);
            damaged = true;
            return false;
        }
        return true;
    }

    bool damaged = false;

private:
    enum Mode { Skip, Keep, Parse };
    const std::function<bool(const QString&)>& wanted;
    kpreviewparts::Parts* parts;
    KBackupPreview* preview;
    Mode mode = Skip;
    QByteArray kept;
    KXmlCheck xml;
};

} // namespace

bool kpreviewparts::collect(KZipContainer& zip, bool whole,
                            const std::function<bool(const QString&)>& wanted, Parts* parts,
                            KBackupPreview* preview)
{
    if (whole) {
        Collect walk(wanted, parts, preview);
        if (!zip.walk(walk)) {
            preview->fail(KBackupPreview::BrokenDirectory);
            return false;
        }
        return !walk.damaged && !preview->stopped;
    }
    QByteArray data;
    const QStringList names = zip.names();
    for (const QString& name : names) {
        if (!wanted(name))
            continue;
        const KZipContainer::Result result = zip.read(name, &data);
        if (result == KZipContainer::Stopped) {
            preview->stopped = true;
            return false;
        }
        const KBackupPreview::Problem problem = problemOf(result);
        if (problem != KBackupPreview::NoProblem) {
            preview->fail(problem, name);
            if (KBackupPreview::isDamage(problem))
                return false;
            continue;
        }
        parts->insert(name, data);
    }
    return true;
}

int kpreviewparts::numberedPart(const QString& name, const QString& prefix)
{
    if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".xml")))
        return -1;
    const QStringRef digits = name.midRef(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.isEmpty() || digits.size() > 6)
        return -1;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    return digits.toInt();
}

QStringList kpreviewparts::numbered(const QStringList& names, const QString& prefix)
{
    QVector<QPair<int, QString>> found;
    for (const QString& name : names) {
        const int n = numberedPart(name, prefix);
        if (n >= 0)
            found.append({n, name});
    }
    std::sort(found.begin(), found.end());
    QStringList sorted;
    for (const auto& f : qAsConst(found))
        sorted.append(f.second);
    return sorted;
}
