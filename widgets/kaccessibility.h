#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

class QWidget;

// A kit widget that acts on a click without being a QAbstractButton (labels, links,
// pictures, painted rows): screen readers see it through these answers, with its own
// role, name and named actions.
class KAccessibleActor
{
public:
    KAccessibleActor();
    virtual ~KAccessibleActor() = default;
    virtual QAccessible::Role actorRole() const = 0;
    virtual QString actorName() const = 0;
    // The actions it offers now; the first is what a click does. Empty: it is only text.
    virtual QStringList actorActions() const = 0;
    virtual void actorDo(const QString& action) = 0;
    virtual QString actorDescription() const { return QString(); }
};

namespace KAccessibility {

// Makes the kit's actors known to the accessibility framework; once per process.
void install();
// Takes them back: the suite may unload the add-on while its application runs on.
void uninstall();
// Installs another factory of the add-on's own, taken back by uninstall() with the rest.
void installFactory(QAccessible::InterfaceFactory factory);

// Reads message out to a screen reader, as an alert of a status line of widget's window.
void announce(QWidget* widget, const QString& message);
// The last message announced in widget's window (empty when none).
QString lastAnnouncement(const QWidget* widget);

// Puts the Tab stops inside container, in the order they were made, where container
// stands in its window's Tab order: widgets made after the rest of the window (built on
// first show) would otherwise come last.
void placeInTabOrder(QWidget* container);

// Return, Enter and Space: the keys that press a focused button.
bool isPressKey(int key);

} // namespace KAccessibility
