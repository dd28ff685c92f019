#pragma once

#include <QString>

// A repair plug-in package in the stand-in's local package folder, so that the demo's
// "Open Repair" fetches a real file with progress and starts it. The tool is a small
// script that records its start in <profile>/launch.jsonl.
namespace samplerepairpackage {
// Writes <profileDir>/packages/mendora unless it holds a package already; false when it
// cannot be written.
bool write(const QString& profileDir);
}
