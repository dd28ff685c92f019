/*
 * Finds out whether translucent windows come out right, which outside X11 is taken as given. A
 * forced answer wins; otherwise an X11 session is asked once over a short connection of its own,
 * and the result is kept for the life of the process.
 */
#include "kcompositing_p.h"

#include <QByteArray>
#include <QGuiApplication>

#if !defined(Q_OS_WIN) && defined(ORBALIS_HAVE_XCB)
#include <xcb/xcb.h>
#include <cstdlib>
#endif

namespace {

// Holds -1 while nothing is forced, else 0 or 1.
int& forced()
{
    static int answer = -1;
    return answer;
}

#if !defined(Q_OS_WIN) && defined(ORBALIS_HAVE_XCB)
// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
bool x11Composites()
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        // With no display to ask, translucency is assumed, as on the other platforms.
        return true;
    }
    // Screen 0 gives "_NET_WM_CM_S0".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    bool owned = false;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    if (atom) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        // A failed request leaves owner null and counts as no compositor.
        owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}
#endif

}

namespace orbalis {

bool screenShowsTranslucency()
{
    if (forced() >= 0)
        return forced() == 1;
#if !defined(Q_OS_WIN) && defined(ORBALIS_HAVE_XCB)
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Asked once: a compositor that starts later is seen by the next run.
        static const bool composites = x11Composites();
        return composites;
    }
#endif
    return true;
}

void setScreenShowsTranslucency(int answer)
{
    forced() = answer < 0 ? -1 : (answer ? 1 : 0);
}

}
