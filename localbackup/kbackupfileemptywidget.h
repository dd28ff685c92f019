#pragma once

#include <QWidget>

// The local backup page's empty state: a picture and a link to the retention setting.
class KBackupFileEmptyWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KBackupFileEmptyWidget(QWidget* parent = nullptr);

Q_SIGNALS:
    void openSettingPage();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();

    bool built = false;
};
