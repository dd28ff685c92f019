#include "widgets/kroamingswitch.h"

#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "widgets/ktipsdialog.h"

KRoamingSwitch::KRoamingSwitch(const QString& position, QWidget* page)
    : QCheckBox(page), eventPosition(position), questionParent(page)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(roamingFeatureName());
    setStyleSheet(switchStyle(QStringLiteral("#424242"), 14));
    // The text follows the box at once; the reply that confirms it may take a while.
    // Read from the box, not the signal: the question may have put it back meanwhile.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (textFollowsBox)
            setText(isChecked() ? tr("Opened") : turnOnSyncText());
    });
}

void KRoamingSwitch::setTextFollowsBox(bool follows)
{
    textFollowsBox = follows;
}

QString KRoamingSwitch::switchStyle(const QString& colour, double fontSize)
{
    return QStringLiteral(
               "QCheckBox {font-size:%1px;color:%7;font-family:'Microsoft YaHei';spacing:%6px;}"
               "QCheckBox::indicator{width:%2px;height:%3px;}"
               "QCheckBox::indicator:unchecked{image:url(%4);}"
               "QCheckBox::indicator:unchecked:hover{image:url(%4);}"
               "QCheckBox::indicator:unchecked:pressed{image:url(%4);}"
               "QCheckBox::indicator:checked{image:url(%5);}"
               "QCheckBox::indicator:checked:hover{image:url(%5);}"
               "QCheckBox::indicator:checked:pressed{image:url(%5);}")
        .arg(scaledPx(fontSize))
        .arg(scaledPx(20))
        .arg(scaledPx(12))
        .arg(iconPath(QStringLiteral("checkbox-uncheck")), iconPath(QStringLiteral("checkbox-check")))
        .arg(scaledPx(4))
        .arg(colour);
}

bool KRoamingSwitch::requestMode(QObject* receiver)
{
    return request.send(receiver);
}

bool KRoamingSwitch::takeReply(bool bOk, const QString& taskId, const KRpcResponse& reponse)
{
    if (!request.accept(taskId))
        return false;
    setOn(KRoamingModeRequest::isOn(bOk, reponse));
    return true;
}

void KRoamingSwitch::setOn(bool on)
{
    const QSignalBlocker blocker(this);
    // Not setChecked: called inside the box's own click (a declined question), that leaves
    // QCheckBox's record of the state it last reported wrong, and the next click is lost.
    setCheckState(on ? Qt::Checked : Qt::Unchecked);
    setText(on ? tr("Opened") : turnOnSyncText());
}

bool KRoamingSwitch::applyUserChange()
{
    // Whatever answer is still on its way describes the switch before this change.
    request.forget();
    if (!isLoggedIn()) {
        showLogin();
        setOn(false);
        return false;
    }
    const bool on = isChecked();
    if (!on) {
        KTipsDialog tips(questionParent);
        tips.setup(tr("important tips"), roamingRecommendText(), KTipsDialog::TipsButtons());
        tips.addButton(tr("keep open"), 4, 1, true);
        tips.addButton(tr("still close"), 5, 0, false);
        if (tips.exec() != 5) {
            if (textFollowsBox) {
                setOn(true);
            } else {
                const QSignalBlocker blocker(this);
                setCheckState(Qt::Checked);
            }
            return false;
        }
    }
    setRoamingMode(on);
    postUsageEvent(QStringLiteral("switch"),
                   {{QStringLiteral("name"), QStringLiteral("sync_auto")},
                    {QStringLiteral("status"), on ? QStringLiteral("open") : QStringLiteral("close")},
                    {QStringLiteral("position"), eventPosition}});
    return true;
}
