#pragma once

#include <QObject>
#include <QStringList>

// Answers the next file chooser of the add-on with the files of --choose, as a user picking
// them would: they go into the chooser's name box and it is accepted.
class FileChooserAnswer : public QObject
{
    Q_OBJECT
public:
    explicit FileChooserAnswer(const QStringList& files, QObject* parent = nullptr);

    bool answered() const { return m_answered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList m_files;
    bool m_answered = false;
};
