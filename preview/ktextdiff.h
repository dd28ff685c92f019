#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// What changed between two versions of a text, word by word: how many words were added
// and removed, and a few changed passages of the newer text with their added words.
class KTextDiff
{
public:
    struct Piece
    {
        QString text;
        bool added = false;   // words of the newer text that the older lacks
        bool removed = false; // words of the older text that the newer lacks
    };
    // A changed passage: a few words of context, the change, a few words of context.
    using Passage = QVector<Piece>;

    static KTextDiff compare(const QStringList& older, const QStringList& newer, int maxPassages = 3);

    int added = 0;
    int removed = 0;
    QVector<Passage> passages;
    // The words were too many to line up exactly: the counts compare the two sets of
    // words, and no passage is given.
    bool approximate = false;

    // The passage as plain text, added words as "[+…]" and removed ones as "[-…]".
    static QString plainText(const Passage& passage);
};
