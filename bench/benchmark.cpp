// The lines of savrix-bench, printed alike by it and by its helpers.

#include "benchmark.h"

#include <cstdio>

namespace bench {

void reportRatio(const char* name, double oursMs, double floorMs, const QString& extra)
{
    std::printf("%s: ours %.2f ms, floor %.2f ms, ratio %.2f%s\n", name, oursMs, floorMs,
                floorMs > 0 ? oursMs / floorMs : 0.0, qPrintable(extra));
    std::fflush(stdout);
}

void reportBytes(const char* name, double bytesPerFile)
{
    std::printf("%s: %.0f bytes per file\n", name, bytesPerFile);
    std::fflush(stdout);
}

} // namespace bench
