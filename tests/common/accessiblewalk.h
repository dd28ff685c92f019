#pragma once

// What a screen reader and a keyboard user meet in a window, checked the way they meet
// it: through the accessible interfaces (from the window down, and of every visible
// widget) and through the Tab chain.
//
//     const QStringList faults = AccessibleWalk::faults(window);
//     QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace AccessibleWalk {

inline bool acts(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Row:
        return true;
    default:
        return false;
    }
}

inline bool takesInput(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
        return true;
    default:
        return acts(role);
    }
}

// The widget shows the pointing hand of its own: it looks clickable.
inline bool looksClickable(const QWidget* w)
{
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor
           && !w->testAttribute(Qt::WA_TransparentForMouseEvents) && w->isEnabled();
}

inline QString describe(QAccessibleInterface* iface)
{
    QString where;
    if (QObject* object = iface->object()) {
        where = QString::fromLatin1(object->metaObject()->className());
        if (!object->objectName().isEmpty())
            where += QLatin1Char('#') + object->objectName();
        for (QObject* p = object->parent(); p; p = p->parent()) {
            if (!p->objectName().isEmpty()) {
                where += QStringLiteral(" in ") + p->objectName();
                break;
            }
        }
    } else if (QAccessibleInterface* parent = iface->parent()) {
        where = QStringLiteral("item of ") + describe(parent);
        if (QAccessibleTableCellInterface* cell = iface->tableCellInterface())
            where += QStringLiteral(" row %1 column %2").arg(cell->rowIndex()).arg(cell->columnIndex());
    }
    return QStringLiteral("%1 (role %2)").arg(where).arg(int(iface->role()), 0, 16);
}

// A label that shows a link acts when the link is clicked or activated from the keyboard.
inline bool showsLink(const QWidget* w)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    return label && label->isEnabled()
           && (label->textInteractionFlags()
               & (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard))
           && label->text().contains(QLatin1String("<a "), Qt::CaseInsensitive);
}

// A clickable-looking container is fine when something inside it is the real control.
inline bool hasActingChild(const QWidget* w)
{
    const QList<QWidget*> children = w->findChildren<QWidget*>();
    for (const QWidget* child : children) {
        if (!child->isVisible())
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(child));
        if (iface && acts(iface->role()))
            return true;
    }
    return false;
}

inline void check(QAccessibleInterface* iface, QStringList* found)
{
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    auto* widget = qobject_cast<QWidget*>(iface->object());
    if (widget && !widget->isVisible())
        return;
    const QAccessible::Role role = iface->role();
    const bool clickable =
        widget && (looksClickable(widget) || showsLink(widget)) && !hasActingChild(widget);
    const bool focusable = widget && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
    if (!takesInput(role) && !clickable && !focusable)
        return;
    const QString name = iface->text(QAccessible::Name).trimmed();
    // A row is named by its first cell; the others may be empty, as in any table.
    QAccessibleTableCellInterface* cell = iface->tableCellInterface();
    const bool namedElsewhere = cell && cell->columnIndex() > 0;
    if (name.isEmpty() && !namedElsewhere)
        found->append(QStringLiteral("no name: ") + describe(iface));
    // A control that cannot be used now offers nothing to do.
    if ((acts(role) || clickable) && !state.disabled) {
        QAccessibleActionInterface* actions = iface->actionInterface();
        // Taking the focus is no action of its own.
        QStringList names = actions ? actions->actionNames() : QStringList();
        names.removeAll(QAccessibleActionInterface::setFocusAction());
        if (names.isEmpty())
            found->append(QStringLiteral("no action: ") + describe(iface) + QLatin1Char(' ')
                          + name);
    }
}

inline void walk(QAccessibleInterface* iface, QSet<QAccessible::Id>* seen, QStringList* found,
                 int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 40)
        return;
    const QAccessible::Id id = QAccessible::uniqueId(iface);
    if (seen->contains(id))
        return;
    seen->insert(id);
    check(iface, found);
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i)
        walk(iface->child(i), seen, found, depth + 1);
}

// The first object below root (depth first, as a screen reader walks the tree) that
// matches; null when none does.
template <typename Match>
inline QAccessibleInterface* find(QAccessibleInterface* root, Match match, int depth = 0)
{
    if (!root || !root->isValid() || depth > 40)
        return nullptr;
    if (match(root))
        return root;
    const int count = root->childCount();
    for (int i = 0; i < count; ++i) {
        if (QAccessibleInterface* found = find(root->child(i), match, depth + 1))
            return found;
    }
    return nullptr;
}

// Faults of the window: visible objects a user can act on without a name or an action,
// Tab stops that cannot be seen (hidden, or smaller than 4 × 4 pixels) or have no name.
inline QStringList faults(QWidget* window)
{
    QStringList found;
    QSet<QAccessible::Id> seen;
    walk(QAccessible::queryAccessibleInterface(window), &seen, &found);
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (w->isVisible())
            walk(QAccessible::queryAccessibleInterface(w), &seen, &found);
    }
    // The Tab chain, as Tab walks it.
    QSet<QWidget*> stops;
    for (QWidget* w = window->nextInFocusChain(); w && w != window && !stops.contains(w);
         w = w->nextInFocusChain()) {
        stops.insert(w);
        if (w->window() != window || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled()
            || !w->isVisible())
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (w->width() < 4 || w->height() < 4)
            found.append(QStringLiteral("tab stop too small to see: ") + describe(iface));
        if (iface && iface->text(QAccessible::Name).trimmed().isEmpty())
            found.append(QStringLiteral("tab stop without a name: ") + describe(iface));
    }
    found.removeDuplicates();
    return found;
}

} // namespace AccessibleWalk
