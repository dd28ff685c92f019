#pragma once

#include <QWidget>

class QStackedWidget;
class KCloudBackupHomeWidget;

// The window's cloud backup page: a stack holding its one view.
class KCloudBackupWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KCloudBackupWidget(QWidget* parent = nullptr);

    KCloudBackupHomeWidget* homeWidget() const { return home; }

public Q_SLOTS:
    void onShowMainContent();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();

    bool initialized = false;
    QStackedWidget* stack = nullptr;
    KCloudBackupHomeWidget* home = nullptr;
};
