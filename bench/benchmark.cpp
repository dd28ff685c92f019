// The lines of savrix-bench, printed alike by it and by its helpers.

#include "benchmark.h"

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bench {

namespace {

std::vector<double> sorted(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

QString runsText(int runs)
{
    return runs == 1 ? QStringLiteral("1 run") : QStringLiteral("least/median/most of %1 runs").arg(runs);
}

void printLine(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

double Samples::min() const
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Samples::max() const
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double Samples::median() const
{
    if (values.empty())
        return 0;
    const std::vector<double> order = sorted(values);
    const size_t middle = order.size() / 2;
    return order.size() % 2 ? order[middle] : (order[middle - 1] + order[middle]) / 2;
}

QString Samples::text(int decimals) const
{
    if (values.size() == 1)
        return QString::number(values.front(), 'f', decimals);
    return QStringLiteral("%1/%2/%3")
        .arg(min(), 0, 'f', decimals)
        .arg(median(), 0, 'f', decimals)
        .arg(max(), 0, 'f', decimals);
}

void Comparison::add(double oursMs, double floorMs)
{
    ours.add(oursMs);
    floor.add(floorMs);
    ratio.add(floorMs > 0 ? oursMs / floorMs : 0.0);
}

void reportRatio(const char* name, const Comparison& comparison, const QString& extra, const char* unit)
{
    const QString suffix = *unit ? QLatin1Char(' ') + QLatin1String(unit) : QString();
    printLine(QStringLiteral("%1: ours %2%7, floor %3%7, ratio %4 (%5)%6")
                  .arg(QLatin1String(name), comparison.ours.text(), comparison.floor.text(),
                       comparison.ratio.text(), runsText(comparison.ratio.size()), extra, suffix));
}

void reportRatio(const char* name, double oursMs, double floorMs, const QString& extra)
{
    Comparison one;
    one.add(oursMs, floorMs);
    reportRatio(name, one, extra);
}

void reportBytes(const char* name, const Samples& bytesPerFile, const char* unit)
{
    printLine(QStringLiteral("%1: %2 bytes per %3 (%4)")
                  .arg(QLatin1String(name), bytesPerFile.text(0), QLatin1String(unit),
                       runsText(bytesPerFile.size())));
}

void reportBytes(const char* name, double bytesPerFile)
{
    reportBytes(name, Samples(bytesPerFile));
}

void reportValue(const char* name, const Samples& values, const char* unit, const QString& extra)
{
    printLine(QStringLiteral("%1: %2 %3 (%4)%5")
                  .arg(QLatin1String(name), values.text(0), QLatin1String(unit),
                       runsText(values.size()), extra));
}

double heapInUse()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
#else
    return 0;
#endif
}

} // namespace bench
