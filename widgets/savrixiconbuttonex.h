/*
 * A composite widget that hands its settings to three child widgets and reports clicks on the icon
 * and on the link through separate signals.
 */
#pragma once

#include <QWidget>

class QLabel;
class SavrixLink;
class SavrixIconButton;

// An icon, a title and a link in a row or a column.
class SavrixIconButtonEx : public QWidget
{
    Q_OBJECT
public:
    // spacing is the gap between icon and title; the one before the link is fixed.
    SavrixIconButtonEx(QWidget* parent, bool vertical, int spacing);

    void setIcon(const QString& names, bool clickable);
    void setTitle(const QString& text);
    void setTitleStyleSheet(const QString& styleSheet);
    void setLinkText(const QString& text);
    void setLinkColors(const QString& colors);
    void setLinkClickable(bool clickable);

    bool isIconClickable() const { return iconClickable; }

Q_SIGNALS:
    // Comes from the link; a click on the icon arrives as iconClicked.
    void clicked();
    void iconClicked(bool);

public Q_SLOTS:
    void onIconClicked(bool checked);

private:
    bool vertical = false;
    int spacing = 0;
    QLabel* title = nullptr;
    SavrixLink* link = nullptr;
    SavrixIconButton* icon = nullptr;
    bool iconClickable = true;
};
