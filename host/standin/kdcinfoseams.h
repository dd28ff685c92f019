#pragma once

#include "kdcinfo.h"
#include <QHash>
#include <QList>
#include <QString>

// What the stand-in's collector offers beyond the suite's: tests read the events it
// recorded from memory.
namespace orbalis {
namespace standin {
struct DcEvent
{
    QString name;
    QHash<QString, QString> fields;
};

// The collector's events, oldest first.
ORBALIS_EXPORT QList<DcEvent> events(const KDcInfoC* collector);
ORBALIS_EXPORT void clearEvents(KDcInfoC* collector);
}
}
