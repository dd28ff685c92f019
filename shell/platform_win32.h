#pragma once

// Win32 calls behind the platform layer, free of Qt so that they compile anywhere the
// Windows headers do.
#include <string>
#include <vector>

namespace savrix {
namespace win32 {
std::wstring moduleFileForAddress(const void* address);
std::wstring fileVersion(const std::wstring& path);
std::vector<std::wstring> fixedDrives();
bool setHidden(const std::wstring& path, bool hidden);
bool namedMutexExists(const std::wstring& name);
// Starts program with the "runas" verb; the arguments are quoted here, never joined by callers.
bool startElevated(const std::wstring& program, const std::vector<std::wstring>& arguments);
// Whether the file carries a valid Authenticode signature (WinVerifyTrust).
bool verifyAuthenticode(const std::wstring& path);
// Whether a downloaded tool may be started with raised rights: a file, not a folder, whose
// Authenticode signature verifies.
bool isTrustedTool(const std::wstring& path);

// The form in which a path reaches Windows' file functions: from MAX_PATH - 12 units on
// (the folder functions' limit) the "\\?\" form, "\\?\UNC\" for a share, made from the
// full path since that form takes no "/" and no "." or ".." parts; shorter paths, and paths
// already in a namespace form, as they are.
std::wstring forFileFunctions(const std::wstring& path);

// The path without the "\\?\" prefix that lifts the length limit ("\\?\UNC\" becomes
// "\\"), as the rest of the add-on and Qt expect a path.
std::wstring withoutLongPrefix(const std::wstring& path);
// The root of the drive that a path names ("D:\" for "d:/a/b"); empty when it names none
// (relative, UNC).
std::wstring driveRootOf(const std::wstring& path);
}
}
