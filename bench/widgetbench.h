#pragma once

// What the helpers of savrix-bench that need widgets share: their start, and the bare tree
// their floors fill.

#include "localbackup/kbackupfilerecord.h"

#include <QVector>

#include <functional>
#include <utility>
#include <vector>

class QTreeWidget;

namespace bench {

// A benchmark of a helper by name; it answers 0, or 1 when its run failed.
using HelperBenchmark = std::pair<const char*, std::function<int()>>;

// Runs the benchmarks named on the command line in a KCoreApplication on a fresh profile,
// under the clock and platform savrix-bench runs with; 2 for an unknown name.
int runHelper(int& argc, char* argv[], const std::vector<HelperBenchmark>& benchmarks);

// Fills tree with the rows of entries as plain text items, the first expanded; what is
// left to the caller is the paint it waits for.
void fillPlainTree(QTreeWidget& tree, const QVector<KBakcupFileInfoStorage>& entries);

} // namespace bench
