/*
 * Shows three links side by side as one line of text, of which one part, all parts or none can be
 * clicked. The setters store their value and call a common method that works out colours and
 * clickability for all three again. A click on any part comes out as the same signal, which does
 * not tell the part.
 */
#include "widgets/savrixlinkex.h"

#include "widgets/savrixlink.h"

#include <QHBoxLayout>

SavrixLinkEx::SavrixLinkEx(QWidget* parent, int align) : QWidget(parent), alignment(align)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch before the links pushes them right, the one after them left, and both together
    // centre them. The value is compared whole, so a combination such as AlignLeft | AlignVCenter
    // gets no stretch.
    if (alignment == Qt::AlignRight || alignment == Qt::AlignHCenter
        || alignment == Qt::AlignCenter)
        layout->addStretch();
    firstLink = new SavrixLink(this);
    secondLink = new SavrixLink(this);
    thirdLink = new SavrixLink(this);
    for (SavrixLink* link : {firstLink, secondLink, thirdLink}) {
        layout->addWidget(link);
        connect(link, &SavrixLink::clicked, this, &SavrixLinkEx::clicked);
    }
    if (alignment == Qt::AlignLeft || alignment == Qt::AlignHCenter
        || alignment == Qt::AlignCenter)
        layout->addStretch();
    apply();
}

void SavrixLinkEx::setTexts(const QString& first, const QString& second, const QString& third)
{
    firstLink->setText(first);
    secondLink->setText(second);
    thirdLink->setText(third);
    apply();
}

// Counts from 1, unlike part(): setLinkPart(2) makes part(1) the link. 4 stands for all three, and
// other values for none.
void SavrixLinkEx::setLinkPart(int part)
{
    linkPart = part;
    apply();
}

void SavrixLinkEx::setTextColors(const QString& colors)
{
    textColors = colors;
    apply();
}

SavrixLink* SavrixLinkEx::part(int index) const
{
    switch (index) {
    case 0:
        return firstLink;
    case 1:
        return secondLink;
    case 2:
        return thirdLink;
    default:
        return nullptr;
    }
}

void SavrixLinkEx::apply()
{
    if (!firstLink || !secondLink || !thirdLink)
        return;
    // All parts go back to plain text first, or a change from part 1 to part 3 would leave the
    // first one clickable. setColors keeps the entries it is not given, so textColors has to name
    // as many colours as linkColors to replace them all.
    for (SavrixLink* link : {firstLink, secondLink, thirdLink}) {
        link->setColors(textColors);
        link->setClickable(false);
    }
    QList<SavrixLink*> links;
    switch (linkPart) {
    case 1:
        links = {firstLink};
        break;
    case 2:
        links = {secondLink};
        break;
    case 3:
        links = {thirdLink};
        break;
    case 4:
        links = {firstLink, secondLink, thirdLink};
        break;
    default:
        break;
    }
    // qAsConst keeps the loop from detaching the list.
    for (SavrixLink* link : qAsConst(links)) {
        link->setColors(linkColors);
        link->setClickable(true);
    }
}
