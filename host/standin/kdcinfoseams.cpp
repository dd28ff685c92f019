/*
 * Copies a collector's recorded events into plain DcEvent values and empties its record on
 * request, through one accessor class.
 */
#include "kdcinfoseams.h"

// Reaches the collector's private record for the seams below.
class KDcInfoSeams
{
public:
    static QList<orbalis::standin::DcEvent> events(const KDcInfoC* collector)
    {
        // The list is a snapshot: clearing the collector afterwards leaves it unchanged.
        QList<orbalis::standin::DcEvent> list;
        list.reserve(collector->m_events.size());
        for (const KDcInfoC::Event& event : collector->m_events)
            list.append({event.name, event.fields});
        return list;
    }
    static void clearEvents(KDcInfoC* collector) { collector->m_events.clear(); }
};

namespace orbalis {
namespace standin {

QList<DcEvent> events(const KDcInfoC* collector)
{
    return KDcInfoSeams::events(collector);
}

void clearEvents(KDcInfoC* collector)
{
    KDcInfoSeams::clearEvents(collector);
}

}
}
