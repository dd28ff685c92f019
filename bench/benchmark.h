#pragma once

// The benchmark registry of savrix-bench. A benchmark measures an operation of ours and a
// floor (the same work by the fastest plain means) in the same run, repeats both, and prints
// the least, the median and the most of each and of their ratio.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <vector>

namespace bench {

using BenchFunction = void (*)();

// Adds a benchmark to the registry; the macro below calls it while the program starts.
bool registerBenchmark(const char* name, BenchFunction function);

// The values of one figure over repeated runs.
class Samples
{
public:
    Samples() = default;
    explicit Samples(double value) { add(value); }

    void add(double value) { values.push_back(value); }
    bool isEmpty() const { return values.empty(); }
    int size() const { return int(values.size()); }
    double min() const;
    double median() const;
    double max() const;
    // "least/median/most" with the given decimals.
    QString text(int decimals = 2) const;
    const std::vector<double>& all() const { return values; }

private:
    std::vector<double> values;
};

// Our times, the floor's and, run by run, their ratio.
struct Comparison
{
    Samples ours;
    Samples floor;
    Samples ratio;

    // One more run of both.
    void add(double oursMs, double floorMs);
};

// How many times a comparison runs when the benchmark does not say.
constexpr int kDefaultRuns = 7;

// Runs floor and ours in turn, runs times each, so that both meet the same state of the
// machine and its caches. Each callable does one run and answers its milliseconds (so a
// run may leave out its own set-up, or time only part of what it does).
template <typename Ours, typename Floor>
Comparison compare(int runs, Ours&& ours, Floor&& floor)
{
    Comparison result;
    for (int run = 0; run < runs; ++run) {
        const double floorMs = floor();
        const double oursMs = ours();
        result.add(oursMs, floorMs);
    }
    return result;
}

// Prints "name: ours A/B/C ms, floor A/B/C ms, ratio A/B/C (least/median/most of N runs)",
// then extra where given; unit in place of ms for figures of another kind.
void reportRatio(const char* name, const Comparison& comparison, const QString& extra = QString(),
                 const char* unit = "ms");
// The same for a figure of one run of each.
void reportRatio(const char* name, double oursMs, double floorMs, const QString& extra = QString());
// Prints "name: A/B/C bytes per file (least/median/most of N runs)".
void reportBytes(const char* name, const Samples& bytesPerFile, const char* unit = "file");
void reportBytes(const char* name, double bytesPerFile);
// Prints "name: A/B/C unit (least/median/most of N runs)", then extra: figures that are
// no comparison (a longest stall, a delay).
void reportValue(const char* name, const Samples& values, const char* unit, const QString& extra = QString());

// Runs benchmark name in helper, an executable next to savrix-bench that writes its lines
// to the same stdout; a line "name: failed" where it did not end well. arguments go to the
// helper after the name.
void runInHelper(const char* helper, const char* name, const QStringList& arguments = QStringList());

// A folder of this run, removed at exit.
QString scratchPath(const QString& name);

// Bytes the heap holds right now.
double heapInUse();

template <typename F>
double elapsedMs(F&& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs f runs times and answers each run's milliseconds.
template <typename F>
Samples repeatMs(int runs, F&& f)
{
    Samples samples;
    for (int i = 0; i < runs; ++i)
        samples.add(elapsedMs(f));
    return samples;
}

// Best of several runs.
template <typename F>
double bestMs(int runs, F&& f)
{
    return repeatMs(runs, f).min();
}

} // namespace bench

#define SAVRIX_BENCHMARK(name)                                                \
    static void savrixBench_##name();                                         \
    static const bool savrixBenchRegistered_##name =                          \
        bench::registerBenchmark(#name, savrixBench_##name);                  \
    static void savrixBench_##name()

// A benchmark that runs in helper, which knows it by the same name.
#define SAVRIX_HELPER_BENCHMARK(name, helper)                                 \
    SAVRIX_BENCHMARK(name)                                                    \
    {                                                                         \
        bench::runInHelper(helper, #name);                                    \
    }
