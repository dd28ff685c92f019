// Cloud upload benchmarks: 1,000 and 5,000 files through the upload dialog into the
// stand-in's drive and 1,000 onto a WebDAV server of this machine, and one poll answer of 10,000 file
// states. They need widgets and a QApplication, so they run in the helper
// savrix-bench-cloud next to this executable.

#include "benchmark.h"

SAVRIX_HELPER_BENCHMARK(upload_1000, "savrix-bench-cloud")
SAVRIX_HELPER_BENCHMARK(upload_5000, "savrix-bench-cloud")
SAVRIX_HELPER_BENCHMARK(upload_1000_webdav, "savrix-bench-cloud")
SAVRIX_HELPER_BENCHMARK(upload_5000_webdav, "savrix-bench-cloud")
SAVRIX_HELPER_BENCHMARK(upload_200mb_webdav, "savrix-bench-cloud")
SAVRIX_HELPER_BENCHMARK(upload_poll_10k, "savrix-bench-cloud")
