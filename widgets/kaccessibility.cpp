/*
 * Lets screen readers see and press widgets that act on a click without being Qt buttons. Creating
 * the first actor installs a factory; when Qt asks it about a widget that is an actor, it answers
 * with an interface that forwards role, name and actions to that widget. Announcements use the
 * same path, through a label of no size kept in each window that has announced something. The
 * installed flag and the list of extra factories are shared by the whole process, and uninstall()
 * relies on both to take everything back.
 */
#include "widgets/kaccessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace {

const char kAnnouncerName[] = "savrixAnnouncement";

class KActorInterface : public QAccessibleWidget
{
public:
    // The role passed to the base is only a filler, as role() asks the actor at every call.
    KActorInterface(QWidget* widget, KAccessibleActor* actor)
        : QAccessibleWidget(widget, QAccessible::Client), actor(actor)
    {
    }

    QAccessible::Role role() const override { return actor->actorRole(); }

    QString text(QAccessible::Text t) const override
    {
        // A name or description set on the widget itself wins over the actor's answer.
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? actor->actorName() : own;
        }
        if (t == QAccessible::Description) {
            const QString own = widget()->accessibleDescription();
            return own.isEmpty() ? actor->actorDescription() : own;
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        // The actor's actions go first, so the one a click does leads the list. A disabled widget
        // loses them and keeps only what Qt offers, and a name known to both is listed once.
        QStringList names = actor->actorActions();
        if (!widget()->isEnabled())
            names.clear();
        const QStringList own = QAccessibleWidget::actionNames();
        for (const QString& name : own) {
            if (!names.contains(name))
                names.append(name);
        }
        return names;
    }

    void doAction(const QString& name) override
    {
        if (!widget()->isEnabled() || !actor->actorActions().contains(name)) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Later, from the event loop, as Qt's own buttons do: the screen reader waits for
        // this call to return, and an action may ask a question in a modal dialog.
        QPointer<QWidget> target(widget());
        KAccessibleActor* who = actor;
        QMetaObject::invokeMethod(
            target,
            [target, who, name] {
                // By the time this runs the widget may be deleted, disabled or offering other
                // actions, so all is tested again. The actor is the same object as the widget, so
                // it may be touched only once target is known to be alive.
                if (target && target->isEnabled() && who->actorActions().contains(name))
                    who->actorDo(name);
            },
            Qt::QueuedConnection);
    }

    QString localizedActionName(const QString& name) const override
    {
        // The actors' own actions come already translated.
        if (actor->actorActions().contains(name)
            && name != QAccessibleActionInterface::pressAction()
            && name != QAccessibleActionInterface::toggleAction())
            return name;
        return QAccessibleWidget::localizedActionName(name);
    }

private:
    KAccessibleActor* actor = nullptr;
};

// The window's status line for announcements: a notification to screen readers, which
// read it out when it shows.
class KAnnouncementLine : public QLabel, public KAccessibleActor
{
public:
    explicit KAnnouncementLine(QWidget* parent) : QLabel(parent) {}

    QAccessible::Role actorRole() const override { return QAccessible::Notification; }
    QString actorName() const override { return text(); }
    QStringList actorActions() const override { return {}; }
    void actorDo(const QString&) override {}
};

QAccessibleInterface* actorFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // QWidget and KAccessibleActor are unrelated bases, so only a dynamic_cast can find one from
    // the other. Null leaves the object to the other factories.
    if (auto* actor = dynamic_cast<KAccessibleActor*>(widget))
        return new KActorInterface(widget, actor);
    return nullptr;
}

} // namespace

KAccessibleActor::KAccessibleActor()
{
    KAccessibility::install();
}

namespace KAccessibility {

bool s_installed = false;
QList<QAccessible::InterfaceFactory> s_factories;

void install()
{
    if (s_installed)
        return;
    s_installed = true;
    QAccessible::installFactory(actorFactory);
}

void installFactory(QAccessible::InterfaceFactory factory)
{
    // This sets the installed flag, without which uninstall() would return at once and leave the
    // extra factory registered.
    install();
    if (!factory || s_factories.contains(factory))
        return;
    s_factories.append(factory);
    QAccessible::installFactory(factory);
}

void uninstall()
{
    if (!s_installed)
        return;
    s_installed = false;
    QAccessible::removeFactory(actorFactory);
    for (QAccessible::InterfaceFactory factory : qAsConst(s_factories))
        QAccessible::removeFactory(factory);
    s_factories.clear();
}

void announce(QWidget* widget, const QString& message)
{
    if (!widget || message.isEmpty())
        return;
    QWidget* window = widget->window();
    auto* line = window->findChild<QLabel*>(QLatin1String(kAnnouncerName),
                                            Qt::FindDirectChildrenOnly);
    if (!line) {
        // A status line of no size: read by screen readers, seen by nobody.
        line = new KAnnouncementLine(window);
        line->setObjectName(QLatin1String(kAnnouncerName));
        // Plain, so that a message with angle brackets is not taken for markup.
        line->setTextFormat(Qt::PlainText);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->setFixedSize(0, 0);
    }
    // Shown anew for every message: readers present a notification as it appears.
    line->hide();
    line->setText(message);
    line->show();
    QAccessibleEvent alert(line, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString lastAnnouncement(const QWidget* widget)
{
    if (!widget)
        return QString();
    const auto* line = widget->window()->findChild<QLabel*>(QLatin1String(kAnnouncerName),
                                                            Qt::FindDirectChildrenOnly);
    return line ? line->text() : QString();
}

void placeInTabOrder(QWidget* container)
{
    if (!container)
        return;
    QWidget* previous = nullptr;
    // Walks back to the nearest Tab stop outside the container. With A, B, container in the chain
    // and X, Y inside it, B is found and the order becomes A, B, X, Y. If the window itself is met
    // first there is nothing to follow, and the order stays.
    for (QWidget* w = container->previousInFocusChain(); w && w != container;
         w = w->previousInFocusChain()) {
        if (w->isWindow() && w == container->window())
            break;
        if ((w->focusPolicy() & Qt::TabFocus) && !container->isAncestorOf(w)) {
            previous = w;
            break;
        }
    }
    if (!previous)
        return;
    const QList<QWidget*> inside = container->findChildren<QWidget*>();
    for (QWidget* w : inside) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->isWindow())
            continue;
        QWidget::setTabOrder(previous, w);
        // Each stop is hung behind the one before it; with previous left at its first value they
        // would end up reversed.
        previous = w;
    }
}

bool isPressKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace KAccessibility
