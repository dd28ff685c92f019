#pragma once

// The benchmark registry of savrix-bench. A benchmark measures an operation of ours and a
// floor (the least any implementation must pay) in the same run and prints the ratio.

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <limits>

namespace bench {

using BenchFunction = void (*)();

// Adds a benchmark to the registry; the macro below calls it while the program starts.
bool registerBenchmark(const char* name, BenchFunction function);

// Prints "name: ours X ms, floor Y ms, ratio R", then extra (" (...)") where given.
void reportRatio(const char* name, double oursMs, double floorMs, const QString& extra = QString());
// Prints "name: N bytes per file".
void reportBytes(const char* name, double bytesPerFile);

// Runs benchmark name in helper, an executable next to savrix-bench that writes its lines
// to the same stdout; a line "name: failed" where it did not end well.
void runInHelper(const char* helper, const char* name);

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

// Best of several runs: the least disturbed one is the most repeatable figure.
template <typename F>
double bestMs(int runs, F&& f)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i)
        best = std::min(best, elapsedMs(f));
    return best;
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
