#include "preview/kpreviewparts.h"

#include "preview/kbackuppreview.h"
#include "preview/kxmlwalker.h"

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
    }
    return KBackupPreview::BrokenMember;
}

bool isXmlName(const QString& name)
{
    return name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive);
}

} // namespace

bool kpreviewparts::collect(KZipContainer& zip, bool whole,
                            const std::function<bool(const QString&)>& wanted, Parts* parts,
                            KBackupPreview* preview)
{
    bool damaged = false;
    auto take = [&](const QString& name, KZipContainer::Result result, const QByteArray& data) {
        const KBackupPreview::Problem problem = problemOf(result);
        if (problem != KBackupPreview::NoProblem) {
            preview->fail(problem, name);
            damaged = KBackupPreview::isDamage(problem);
            return !damaged;
        }
        if (wanted(name)) {
            parts->insert(name, data);
        } else if (whole && isXmlName(name) && !KXmlWalker(data).checkToEnd()) {
            preview->fail(KBackupPreview::BadXml, name);
            damaged = true;
            return false;
        }
        return true;
    };
    if (whole) {
        if (!zip.readAll(take)) {
            preview->fail(KBackupPreview::BrokenDirectory);
            return false;
        }
        return !damaged;
    }
    QByteArray data;
    const QStringList names = zip.names();
    for (const QString& name : names) {
        if (!wanted(name))
            continue;
        if (!take(name, zip.read(name, &data), data))
            return false;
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
