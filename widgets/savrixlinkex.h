#pragma once

#include <QString>
#include <QWidget>

class SavrixLink;

// One line of text in three parts, some of which act as links.
class SavrixLinkEx : public QWidget
{
    Q_OBJECT
public:
    explicit SavrixLinkEx(QWidget* parent = nullptr, int alignment = Qt::AlignLeft);

    void setTexts(const QString& first, const QString& second, const QString& third);
    // 1, 2 or 3: that part is the link; 4: all three; anything else: none.
    void setLinkPart(int part);
    void setTextColors(const QString& colors);

    // The part 0, 1 or 2 (for tests and owners that need to reach one part).
    SavrixLink* part(int index) const;

Q_SIGNALS:
    void clicked();

private:
    void apply();

    SavrixLink* firstLink = nullptr;
    SavrixLink* secondLink = nullptr;
    SavrixLink* thirdLink = nullptr;
    QString linkColors = QStringLiteral("#5087E5,#7CABF2,#3966BF");
    QString textColors = QStringLiteral("#424242");
    int linkPart = 0;
    int alignment = Qt::AlignLeft;
};
