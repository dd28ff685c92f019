#pragma once

#include <QMenu>

// A frameless, translucent popup menu that the host decorates with a soft shadow on its
// first show.
class SavrixMenu : public QMenu
{
    Q_OBJECT
public:
    explicit SavrixMenu(QWidget* parent = nullptr);

    // Runs the menu modally at a global point; the triggered action or null.
    QAction* execAt(const QPoint& globalPos);
    // The host's look, asked for once; done on the first show, or before it by an owner
    // that places the menu by its panel (which the host may take away).
    void stylize();
    bool isStylized() const { return stylized; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool stylized = false;
};
