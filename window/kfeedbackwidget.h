#pragma once

#include "widgets/kaccessibility.h"

#include <QString>
#include <QWidget>

// The title bar's feedback link; a press opens the suite's feedback page.
class KFeedbackWidget : public QWidget, public KAccessibleActor
{
    Q_OBJECT
public:
    explicit KFeedbackWidget(QWidget* parent = nullptr);

    // Opens the feedback page (signed in when possible) and reports the click.
    void openFeedback();
    // The feedback page address with its query, built once per process from the setting
    // and the suite's version and channel.
    static QString feedbackAddress();
    // base with the query of the feedback page; each value is percent-encoded whole.
    static QString buildFeedbackAddress(const QString& base, const QString& version,
                                        const QString& channel);

    // 0 normal, 1 hover, 2 pressed.
    int currentState() const { return state; }

    QAccessible::Role actorRole() const override { return QAccessible::Link; }
    QString actorName() const override { return tr("Feedback"); }
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int state = 0;
};
