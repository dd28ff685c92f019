#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

// The local backup page's empty state: a picture and a link to the retention setting.
class KBackupFileEmptyWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KBackupFileEmptyWidget(QWidget* parent = nullptr);

    // Backup folders that could not be read: the page says so instead of only
    // "Nothing found?". Empty hides the line.
    void setUnreadableFolders(const QStringList& folders);
    QString reasonText() const;

Q_SIGNALS:
    void openSettingPage();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void showReason();

    bool built = false;
    QStringList unreadable;
    QLabel* reason = nullptr;
};
