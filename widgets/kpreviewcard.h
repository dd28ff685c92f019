#pragma once

#include <QWidget>

class QLabel;

// The floating card beside a backup row that tells the copy apart from the others: its
// kind, first lines and what changed. The look of the kit's floating tips: dark,
// translucent, rounded, white text. It never takes the focus.
class KPreviewCard : public QWidget
{
    Q_OBJECT
public:
    explicit KPreviewCard(QWidget* parent = nullptr);

    // plain is what the card says as text (a screen reader hears it); rich is how it
    // shows it.
    void setContent(const QString& plain, const QString& rich);
    QString text() const { return plainText; }
    // Shows the card beside a row: to its right within the screen, else below it.
    void showBeside(const QRect& globalRow);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QLabel* label = nullptr;
    QString plainText;
};
