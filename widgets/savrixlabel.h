#pragma once

#include "widgets/kaccessibility.h"

#include <QString>
#include <QWidget>

class QLabel;

// A clickable label; it shows its text as plain text, never as markup.
class SavrixLabel : public QWidget, public KAccessibleActor
{
    Q_OBJECT
public:
    explicit SavrixLabel(QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignLeft);
    SavrixLabel(const QString& text, QWidget* parent = nullptr,
                Qt::Alignment alignment = Qt::AlignLeft);

    void setText(const QString& text);
    // Elides the text at its right end to maxWidth (0: never) and fixes the width to it.
    void setText(const QString& text, int maxWidth);
    void setLabelStyleSheet(const QString& styleSheet);

    // The whole text and the text as shown (elided when it did not fit).
    QString fullText() const { return text; }
    QString shownText() const;

    // A tool tip that shows text as typed: QToolTip would render a name like "<b>x</b>"
    // as markup.
    static QString plainToolTip(const QString& text);
    // A label whose click someone listens to is a button for screen readers and keys.
    bool acts() const;

    QAccessible::Role actorRole() const override;
    QString actorName() const override;
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void connectNotify(const QMetaMethod& signal) override;

private:
    void build(const QString& initialText);

    QLabel* label = nullptr;
    Qt::Alignment alignment;
    QString text;
};
