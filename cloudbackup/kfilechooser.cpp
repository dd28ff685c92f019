/*
 * Asks for files through the platform's dialog or a chooser set in its place, then returns the
 * focus and makes the paths absolute.
 */
#include "cloudbackup/kfilechooser.h"

#include "widgets/kfocusreturn.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QFileInfo>

namespace {
kfilechooser::Chooser& override()
{
    static kfilechooser::Chooser chooser;
    return chooser;
}
}

namespace kfilechooser {

QStringList chooseFiles(QWidget* parent, const QString& caption)
{
    // Noted before the dialog takes the focus; the QPointer turns null if that widget is deleted
    // meanwhile.
    const QPointer<QWidget> opener = QApplication::focusWidget();
    const QStringList chosen = override() ? override()(parent, caption)
                                          : QFileDialog::getOpenFileNames(parent, caption, QString(), QString());
    KFocusReturn::giveBack(opener);
    QStringList absolute;
    absolute.reserve(chosen.size());
    for (const QString& path : chosen) {
        // Empty entries are dropped, so a list holding nothing else counts as no choice.
        if (!path.isEmpty())
            absolute.append(QFileInfo(path).absoluteFilePath());
    }
    return absolute;
}

void setChooser(const Chooser& chooser)
{
    override() = chooser;
}
}
