#include "filechooseranswer.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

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
        if (!target)
            return;
        QStringList quoted;
        for (const QString& file : files)
            quoted.append(QLatin1Char('"') + file + QLatin1Char('"'));
        if (!files.isEmpty())
            target->setDirectory(QFileInfo(files.first()).absolutePath());
        if (auto* nameBox = target->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            nameBox->setText(files.size() == 1 ? files.first() : quoted.join(QLatin1Char(' ')));
        QMetaObject::invokeMethod(target.data(), "accept"); // as its Open button does
    });
    return false;
}
