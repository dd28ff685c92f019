// Home page benchmark: its full refresh over a catalogue of 100,000 backup files kept in
// the retention period. It needs widgets, so it runs in the helper savrix-bench-gui.

#include "benchmark.h"

SAVRIX_HELPER_BENCHMARK(home_refresh_100k, "savrix-bench-gui")
