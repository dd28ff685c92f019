#pragma once

#include "host/kcloudservice.h"
#include "shell/kroamingmoderequest.h"

#include <QWidget>

class QCheckBox;
class QLabel;

// The closing view of the crash recovery page: the files went back to the suite; offers
// to switch on automatic cloud roaming.
class KRecoverFileFinishedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KRecoverFileFinishedWidget(QWidget* parent = nullptr);

    QLabel* hintLabel = nullptr;
    QCheckBox* roamingCheckBox = nullptr;

public Q_SLOTS:
    void onAutoRoamingChanged();
    void onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void build();
    void updateHint();
    void setSwitch(bool on);

    bool initialized = false;
    KRoamingModeRequest m_roaming;
};
