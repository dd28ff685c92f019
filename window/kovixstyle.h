#pragma once

#include "host/klitestyle.h"

// The proxy style the add-on's dialogs hand to the host's shadow border so that it draws
// in the suite's base look.
class KOvixStyle : public KLiteStyle
{
    Q_OBJECT
public:
    explicit KOvixStyle(QStyle* baseStyle = nullptr);

    QString styleFlavor() const override;
};
