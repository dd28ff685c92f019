// Backup list benchmarks: filling the list, a sort click, and the GUI thread's longest
// stall while the list deletes through the worker. They need widgets and a QApplication,
// so they run in the helper savrix-bench-gui next to this executable.

#include "benchmark.h"

SAVRIX_HELPER_BENCHMARK(list_fill, "savrix-bench-gui")
SAVRIX_HELPER_BENCHMARK(list_sort, "savrix-bench-gui")
SAVRIX_HELPER_BENCHMARK(delete_stall, "savrix-bench-gui")
