#pragma once

#include <QStringList>

// How the stand-in suite restores the documents that the Backup Center hands back after an
// unexpected quit: it opens them in the editors through its launcher, one start per
// editor, so that <profile>/launch.jsonl records them.
namespace crashrestore {
// The launcher switch of the editor that opens the file: /ovix, /prezl, /grix or /pdf.
QString editorSwitch(const QString& path);
// The files in their order, each once however often or however it is spelled (a link, a
// folder's other name): one file is one document to restore.
QStringList distinctFiles(const QStringList& files);
// Starts the launcher for the files, in their order within each editor; false when there
// is nothing to open or a start failed.
bool restore(const QStringList& files);
}
