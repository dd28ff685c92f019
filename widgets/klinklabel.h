#pragma once

#include "widgets/kaccessibility.h"

#include <QLabel>

// A rich-text label whose link is a control: a screen reader meets a link it can press,
// and pressing it activates the label's first link as a click on it does.
class KLinkLabel : public QLabel, public KAccessibleActor
{
    Q_OBJECT
public:
    explicit KLinkLabel(QWidget* parent = nullptr);

    // The address of the first link the label shows, else the one set here: a link that
    // shows only under the pointer is still one for those who cannot point.
    QString firstLink() const;
    void setLink(const QString& link) { standingLink = link; }

    QAccessible::Role actorRole() const override;
    QString actorName() const override;
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

private:
    QString standingLink;
};
