#pragma once

#include "preview/kzipcontainer.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class KBackupPreview;

// What the readers of zip-based documents share: unpacking the members they need (or all
// of them), and the numbered parts ("sheet3.xml") in their number's order.
namespace kpreviewparts {
using Parts = QMap<QString, QByteArray>;

// Unpacks the wanted members into parts. whole: every member is unpacked and checked, and
// every XML member that is not wanted is parsed. A damaged member marks the preview and
// ends the walk (false); a member too large to unpack is marked and left out.
bool collect(KZipContainer& zip, bool whole, const std::function<bool(const QString&)>& wanted,
             Parts* parts, KBackupPreview* preview);

// The number of a part named prefix + digits + ".xml", or -1.
int numberedPart(const QString& name, const QString& prefix);
// The names of such parts, by their number.
QStringList numbered(const QStringList& names, const QString& prefix);
}
