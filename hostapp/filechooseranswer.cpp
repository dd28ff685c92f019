#include "filechooseranswer.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QTimer>

#include <cstdio>

FileChooserAnswer::FileChooserAnswer(const QStringList& files, QObject* parent) : QObject(parent)
{
    for (const QString& file : files)
        m_files.append(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
    // A native chooser cannot be answered from here.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    qApp->installEventFilter(this);
}

bool FileChooserAnswer::eventFilter(QObject* watched, QEvent* event)
{
    if (m_answered || event->type() != QEvent::Show)
        return false;
    auto* chooser = qobject_cast<QFileDialog*>(watched);
    if (!chooser)
        return false;
    m_answered = true;
    qApp->removeEventFilter(this);
    QPointer<QFileDialog> target(chooser);
    const QStringList files = m_files;
    // Once the chooser runs its own loop.
    QTimer::singleShot(0, chooser, [target, files] {
        if (!target || FileChooserAnswer::answer(target.data(), files))
            return;
        std::fprintf(stderr, "ravovu: the files of --choose are not all there to choose: %s\n",
                     qPrintable(files.join(QStringLiteral(", "))));
        target->reject();
    });
    return false;
}

// Typed names are split at quotes and resolved against one folder, so a name holding '"' or
// files from two folders do not survive the name box: the files are selected in the chooser's
// own model instead, as a user's clicks select them, and the chooser hands over exactly those.
bool FileChooserAnswer::answer(QFileDialog* chooser, const QStringList& files)
{
    auto* view = chooser->findChild<QListView*>(QStringLiteral("listView"));
    auto* model = chooser->findChild<QFileSystemModel*>();
    if (!view || !model || !view->selectionModel() || files.isEmpty())
        return false;
    chooser->setDirectory(QFileInfo(files.first()).absolutePath());
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(view->model());
    QItemSelectionModel* selection = view->selectionModel();
    // The name box must not retype the selection and select what its text resolves to.
    const QSignalBlocker blocker(selection);
    selection->clearSelection();
    for (const QString& file : files) {
        QModelIndex index = model->index(file);
        if (proxy)
            index = proxy->mapFromSource(index);
        if (!index.isValid())
            return false;
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QMetaObject::invokeMethod(chooser, "accept"); // as its Open button does
    return true;
}
