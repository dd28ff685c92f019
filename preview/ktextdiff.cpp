#include "preview/ktextdiff.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr int kContext = 4;        // words of context each side of a change
constexpr int kPassageWords = 12;  // changed words shown in one passage at most
constexpr int kMaxEdits = 2000;    // beyond this many edits the words are only counted

// One run of the edit script: words kept, removed from the older or added from the newer.
struct Run
{
    enum Kind { Keep, Remove, Add } kind;
    int from; // index into older (Keep, Remove) or newer (Add)
    int count;
};

// Myers' O(ND) shortest edit script on word indexes; false when it needs more than
// kMaxEdits edits (the caller then only counts).
bool editScript(const QVector<int>& a, const QVector<int>& b, QVector<Run>* runs)
{
    const int n = a.size();
    const int m = b.size();
    const int max = qMin(n + m, kMaxEdits);
    const int offset = max + 1;
    QVector<int> v(2 * max + 3, 0);
    QVector<QVector<int>> trace;
    int found = -1;
    for (int d = 0; d <= max && found < 0; ++d) {
        // Only the diagonals this round can reach: the trace grows with d squared.
        trace.append(v.mid(offset - d - 1, 2 * d + 3));
        for (int k = -d; k <= d; k += 2) {
            int x;
            if (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                x = v[offset + k + 1];
            else
                x = v[offset + k - 1] + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0)
        return false;
    // Walk back through the trace, collecting single steps, then merge them into runs.
    QVector<Run> steps;
    int x = n;
    int y = m;
    for (int d = found; d > 0; --d) {
        const QVector<int>& pv = trace.at(d);
        const int base = d + 1; // diagonal k sits at pv[base + k]
        const int k = x - y;
        int prevK;
        if (k == -d || (k != d && pv[base + k - 1] < pv[base + k + 1]))
            prevK = k + 1;
        else
            prevK = k - 1;
        const int prevX = pv[base + prevK];
        const int prevY = prevX - prevK;
        while (x > prevX && y > prevY) {
            --x;
            --y;
            steps.append({Run::Keep, x, 1});
        }
        if (x == prevX)
            steps.append({Run::Add, prevY, 1});
        else
            steps.append({Run::Remove, prevX, 1});
        x = prevX;
        y = prevY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        steps.append({Run::Keep, x, 1});
    }
    std::reverse(steps.begin(), steps.end());
    for (const Run& s : qAsConst(steps)) {
        if (!runs->isEmpty() && runs->last().kind == s.kind
            && runs->last().from + runs->last().count == s.from)
            ++runs->last().count;
        else
            runs->append(s);
    }
    return true;
}

QString words(const QStringList& list, int from, int count)
{
    QStringList part;
    for (int i = from; i < from + count && i < list.size(); ++i)
        part.append(list.at(i));
    return part.join(QLatin1Char(' '));
}

} // namespace

KTextDiff KTextDiff::compare(const QStringList& older, const QStringList& newer, int maxPassages)
{
    KTextDiff diff;
    // Common head and tail cost nothing to line up.
    int head = 0;
    while (head < older.size() && head < newer.size() && older.at(head) == newer.at(head))
        ++head;
    int tail = 0;
    while (tail < older.size() - head && tail < newer.size() - head
           && older.at(older.size() - 1 - tail) == newer.at(newer.size() - 1 - tail))
        ++tail;

    // Words as numbers, so that the script compares integers.
    QHash<QString, int> ids;
    QVector<int> a;
    QVector<int> b;
    a.reserve(older.size() - head - tail);
    b.reserve(newer.size() - head - tail);
    for (int i = head; i < older.size() - tail; ++i)
        a.append(ids.insert(older.at(i), ids.value(older.at(i), ids.size())).value());
    for (int i = head; i < newer.size() - tail; ++i)
        b.append(ids.insert(newer.at(i), ids.value(newer.at(i), ids.size())).value());

    QVector<Run> runs;
    if (!editScript(a, b, &runs)) {
        // Too different to line up: count the words one has more of than the other.
        QHash<int, int> balance;
        for (int w : qAsConst(a))
            --balance[w];
        for (int w : qAsConst(b))
            ++balance[w];
        for (int n : qAsConst(balance)) {
            if (n > 0)
                diff.added += n;
            else
                diff.removed -= n;
        }
        diff.approximate = true;
        return diff;
    }

    // Runs index a and b; passages are told in the words of the whole texts.
    for (int r = 0; r < runs.size(); ++r) {
        const Run& run = runs.at(r);
        if (run.kind == Run::Add)
            diff.added += run.count;
        else if (run.kind == Run::Remove)
            diff.removed += run.count;
    }
    int r = 0;
    while (r < runs.size() && diff.passages.size() < maxPassages) {
        if (runs.at(r).kind == Run::Keep) {
            ++r;
            continue;
        }
        // A change: this run and the one right after it when that is the other kind.
        Passage passage;
        int newerAt = head; // where the change starts in newer
        for (int i = 0; i < r; ++i) {
            if (runs.at(i).kind != Run::Remove)
                newerAt += runs.at(i).count;
        }
        const int before = qMin(kContext, newerAt);
        if (before > 0)
            passage.append({words(newer, newerAt - before, before), false, false});
        int end = r;
        int newerEnd = newerAt;
        while (end < runs.size() && runs.at(end).kind != Run::Keep) {
            const Run& change = runs.at(end);
            const int shown = qMin(change.count, kPassageWords);
            if (change.kind == Run::Add) {
                QString text = words(newer, head + change.from, shown);
                if (shown < change.count)
                    text += QStringLiteral(" …");
                passage.append({text, true, false});
                newerEnd += change.count;
            } else {
                QString text = words(older, head + change.from, shown);
                if (shown < change.count)
                    text += QStringLiteral(" …");
                passage.append({text, false, true});
            }
            ++end;
        }
        const int after = qMin(kContext, newer.size() - newerEnd);
        if (after > 0)
            passage.append({words(newer, newerEnd, after), false, false});
        diff.passages.append(passage);
        r = end;
    }
    return diff;
}

QString KTextDiff::plainText(const Passage& passage)
{
    QStringList parts;
    for (const Piece& piece : passage) {
        if (piece.added)
            parts.append(QStringLiteral("[+%1]").arg(piece.text));
        else if (piece.removed)
            parts.append(QStringLiteral("[-%1]").arg(piece.text));
        else
            parts.append(piece.text);
    }
    return parts.join(QLatin1Char(' '));
}
