#pragma once

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// What the suite hands an add-on's trigger: where it was invoked from and how.
struct KAppContext
{
    QPointer<QWidget> parentWidget;
    QVariantMap options;
    QString source;
};
Q_DECLARE_METATYPE(KAppContext)

// The suite's handle of an add-on object; add-ons may ignore it.
struct KAppObj
{
    QString id;
};
Q_DECLARE_METATYPE(KAppObj)
