#pragma once

#include <QWidget>

// Holds a page's place in the stack until the page itself is built.
class KPlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    explicit KPlaceholderPage(const QString& name, QWidget* parent = nullptr);
};
