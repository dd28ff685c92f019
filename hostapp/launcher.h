#pragma once

#include <QStringList>

// The suite's launcher: the add-on starts this executable with "/ovix", "/prezl", "/grix"
// or "/pdf" first to open backups in the editors.
namespace launcher {
// Whether the command line (program name excluded) is a launcher start.
bool isLauncherStart(const QStringList& arguments);
// Records the start in <profile>/launch.jsonl and opens the files; returns the exit code.
// On POSIX both take the arguments' bytes from argv, not the lossy text of arguments.
int run(int& argc, char** argv, const QStringList& arguments);
}
