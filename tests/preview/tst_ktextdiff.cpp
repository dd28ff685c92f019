#include "preview/ktextdiff.h"

#include <QtTest>

namespace {

QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// n different words, none shared with another prefix's.
QStringList distinctWords(const QString& prefix, int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(prefix + QString::number(i));
    return list;
}

} // namespace

class tst_KTextDiff : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compare_data();
    void compare();
};

void tst_KTextDiff::compare_data()
{
    QTest::addColumn<QStringList>("older");
    QTest::addColumn<QStringList>("newer");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("passages");

    QTest::addRow("same") << words("a b c") << words("a b c") << 0 << 0 << QStringList();
    QTest::addRow("both empty") << QStringList() << QStringList() << 0 << 0 << QStringList();
    QTest::addRow("all new") << QStringList() << words("x y") << 2 << 0 << QStringList{"[+x y]"};
    QTest::addRow("all gone") << words("x y") << QStringList() << 0 << 2 << QStringList{"[-x y]"};
    QTest::addRow("word added in the middle, context each side")
        << words("one two three four five six seven eight nine ten")
        << words("one two three four five NEW six seven eight nine ten") << 1 << 0
        << QStringList{"two three four five [+NEW] six seven eight nine"};
    QTest::addRow("word replaced") << words("revenue grew by eleven percent")
                                   << words("revenue grew by twelve percent") << 1 << 1
                                   << QStringList{"revenue grew by [-eleven] [+twelve] percent"};
    QTest::addRow("at most three passages, in order")
        << words("a x b x c x d x e x f x g x h x i x j")
        << words("a x bb x cc x dd x ee x f x g x h x i x j")
        << 4 << 4
        << QStringList{"a x [-b] [+bb] x cc x dd", "a x bb x [-c] [+cc] x dd x ee",
                       "bb x cc x [-d] [+dd] x ee x f"};
    QTest::addRow("repeated words line up with the right copy")
        << words("the cat sat on the mat") << words("the cat sat on the the mat") << 1 << 0
        << QStringList{"cat sat on the [+the] mat"};
    QTest::addRow("too different to line up: counted by the words")
        << distinctWords("a", 6000) << distinctWords("b", 5000) << 5000 << 6000 << QStringList();
}

void tst_KTextDiff::compare()
{
    QFETCH(QStringList, older);
    QFETCH(QStringList, newer);
    QFETCH(int, added);
    QFETCH(int, removed);
    QFETCH(QStringList, passages);
    const KTextDiff diff = KTextDiff::compare(older, newer);
    QCOMPARE(diff.added, added);
    QCOMPARE(diff.removed, removed);
    QStringList shown;
    for (const KTextDiff::Passage& p : diff.passages)
        shown.append(KTextDiff::plainText(p));
    QCOMPARE(shown, passages);
}

QTEST_GUILESS_MAIN(tst_KTextDiff)
#include "tst_ktextdiff.moc"
