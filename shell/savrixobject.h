#pragma once

#include "host/kappcontext.h"
#include <QObject>
#include <QVariantMap>

// The application object the suite asks the add-on for; holds nothing of its own.
class SavrixObject : public QObject
{
    Q_OBJECT
public:
    explicit SavrixObject(QObject* parent = nullptr);

    Q_INVOKABLE void trigger(const KAppContext& context);
    Q_INVOKABLE void trigger(KAppObj obj, const KAppContext& context);
};

// The one open operation behind both entry points.
bool openBackupCenter(int entry, const QVariantMap& params);
