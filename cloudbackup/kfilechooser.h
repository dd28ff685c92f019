#pragma once

#include <QStringList>

#include <functional>

class QWidget;

// The multi-selection file chooser of the cloud page, with a seam for tests.
namespace kfilechooser {
using Chooser = std::function<QStringList(QWidget* parent, const QString& caption)>;
// The chosen files' absolute paths in the order the chooser gives them; empty when none.
QStringList chooseFiles(QWidget* parent, const QString& caption);
// Tests answer the chooser themselves; an empty function brings the platform's back.
void setChooser(const Chooser& chooser);
}
