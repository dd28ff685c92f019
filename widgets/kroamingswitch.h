#pragma once

#include "shell/kroamingmoderequest.h"

#include <QCheckBox>
#include <QString>

class KRpcResponse;

// A page's automatic cloud roaming switch: its look and text, the question before roaming
// goes off, the change of mode with its usage event, and the guard that keeps a late
// answer of the cloud service from undoing the user's click.
class KRoamingSwitch : public QCheckBox
{
    Q_OBJECT
public:
    // position: the "position" field of the "switch" event that a change reports; page:
    // the parent, over which the question shows.
    KRoamingSwitch(const QString& position, QWidget* page);

    // The switch's style sheet; the page's other switches share it.
    static QString switchStyle(const QString& colour, double fontSize);

    // Asks for the roaming mode; the answer goes to receiver's "onGetRoamingMode", which
    // hands it to takeReply(). False when the host offers no cloud service.
    bool requestMode(QObject* receiver);
    // Shows the answer when it is the one to the newest request still pending, and says so.
    bool takeReply(bool bOk, const QString& taskId, const KRpcResponse& reponse);
    // The user toggled the box: the sign-in prompt when signed out, the question before
    // switching off, then the change of mode and its event. True when the mode changed.
    bool applyUserChange();
    // Ticked or not, with its text, without signals.
    void setOn(bool on);
    // Whether the text follows the box at once (the default) or waits for the cloud
    // service's next answer, as on the settings page.
    void setTextFollowsBox(bool follows);

private:
    QString eventPosition;
    bool textFollowsBox = true;
    // A layout may move the box into a group of the page; the question stays the page's.
    QWidget* questionParent = nullptr;
    KRoamingModeRequest request;
};
