#pragma once

#include <QWidget>

class QLabel;

// The dark floating "please wait" strip shown while backup files are deleted; its close
// button asks to cancel the deletion.
class KFloatTips : public QWidget
{
    Q_OBJECT
public:
    explicit KFloatTips(QWidget* parent = nullptr);

    QString labelText() const;

Q_SIGNALS:
    void closeTips();

public Q_SLOTS:
    void onCloseBtnClicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void retranslate();

    QLabel* label = nullptr;
    class KLiteButton* closeButton = nullptr;
};
