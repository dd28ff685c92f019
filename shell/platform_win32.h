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
bool startElevated(const std::wstring& program, const std::wstring& parameters);
// Quotes one argument for a Windows command line so that it reads back as one argument.
std::wstring quoteArgument(const std::wstring& argument);
}
}
