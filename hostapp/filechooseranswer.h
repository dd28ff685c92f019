#pragma once

#include <QObject>
#include <QStringList>

class QFileDialog;

// Answers the next file chooser of the add-on with the files of --choose, as a user picking
// them would: they are selected in the chooser and it is accepted.
class FileChooserAnswer : public QObject
{
    Q_OBJECT
public:
    explicit FileChooserAnswer(const QStringList& files, QObject* parent = nullptr);

    bool answered() const { return m_answered; }
    // Selects files (absolute paths) in a shown chooser and accepts it; false when one of
    // them is not in its model.
    static bool answer(QFileDialog* chooser, const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList m_files;
    bool m_answered = false;
};
