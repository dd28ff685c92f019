#pragma once

#include "host/kcloudservice.h"
#include "widgets/kroamingswitch.h"

#include <QWidget>

class QLabel;

// The closing view of the crash recovery page: the files went back to the suite; offers
// to switch on automatic cloud roaming.
class KRecoverFileFinishedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KRecoverFileFinishedWidget(QWidget* parent = nullptr);

    QLabel* hintLabel = nullptr;
    KRoamingSwitch* roamingCheckBox = nullptr;

public Q_SLOTS:
    void onAutoRoamingChanged();
    void onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void build();
    void updateHint();

    bool initialized = false;
};
