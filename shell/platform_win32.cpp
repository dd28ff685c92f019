#include "platform_win32.h"
#include "platform_win32_args.h"

#include <windows.h>
#include <shellapi.h>
#include <softpub.h>
#include <wintrust.h>

#include <cstdio>

namespace savrix {
namespace win32 {
std::wstring forFileFunctions(const std::wstring& path)
{
    if (path.size() < MAX_PATH - 12 || path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    if (full.size() > 2 && full.compare(0, 2, L"\\\\") == 0 && full[2] != L'.' && full[2] != L'?')
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() > 2 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    return path;
}

std::wstring moduleFileForAddress(const void* address)
{
    // No address names no module; the lookup would answer with the program instead.
    HMODULE module = nullptr;
    // The first flag makes the call read its second argument as an address inside the module,
    // hence the cast. The second takes no reference, so there is nothing to release.
    if (!address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return std::wstring();
    // Long install paths do not fit MAX_PATH: grow until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    // A name that was cut off reports the full buffer size as its length, so only a smaller length
    // is complete. The buffer doubles from 260 up to 66560 characters, then the search gives up.
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return std::wstring();
        // A module loaded by its "\\?\" form keeps that name.
        if (length < buffer.size())
            return withoutLongPrefix(std::wstring(buffer.data(), length));
        if (buffer.size() >= 32768 * 2)
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring fileVersion(const std::wstring& path)
{
    const std::wstring file = forFileFunctions(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0)
        return std::wstring();
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return std::wstring();
    // info will point into data, so it needs no freeing but must be read while data lives.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &infoSize) || !info)
        return std::wstring();
    wchar_t text[64];
    swprintf(text, 64, L"%lu.%lu.%lu.%lu", (unsigned long)HIWORD(info->dwFileVersionMS),
             (unsigned long)LOWORD(info->dwFileVersionMS),
             (unsigned long)HIWORD(info->dwFileVersionLS),
             (unsigned long)LOWORD(info->dwFileVersionLS));
    return text;
}

std::vector<std::wstring> fixedDrives()
{
    std::vector<std::wstring> roots;
    const DWORD mask = GetLogicalDrives();
    // Bit 0 stands for A, so a mask of 0xC yields "C:\" and "D:\". If the call fails the mask is 0
    // and the list stays empty.
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i)))
            continue;
        std::wstring root;
        root += wchar_t(L'A' + i);
        root += L":\\";
        if (GetDriveTypeW(root.c_str()) == DRIVE_FIXED)
            roots.push_back(root);
    }
    return roots;
}

bool setHidden(const std::wstring& path, bool hidden)
{
    const std::wstring file = forFileFunctions(path);
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // Only the hidden bit changes; the other attributes are written back as read. When the bit is
    // already right, nothing is written and the answer is true.
    const DWORD wanted = hidden ? (attributes | FILE_ATTRIBUTE_HIDDEN)
                                : (attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
    return wanted == attributes || SetFileAttributesW(file.c_str(), wanted) != 0;
}

bool namedMutexExists(const std::wstring& name)
{
    // Opens but never creates the mutex, so asking cannot bring it into being. A mutex that denies
    // this access also counts as absent.
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
}

bool startElevated(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    // info keeps bare pointers into this string and program, so both must outlive the call.
    const std::wstring parameters = joinArguments(arguments);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    // False also when the user declines the elevation prompt.
    const bool started = ShellExecuteExW(&info) != FALSE;
    // Nothing waits for the tool; the handle is only asked for to know it started.
    if (info.hProcess)
        CloseHandle(info.hProcess);
    return started;
}

bool verifyAuthenticode(const std::wstring& path)
{
    // Must outlive both WinVerifyTrust calls, as file points into it.
    const std::wstring name = forFileFunctions(path);
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = name.c_str();

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation lists need the network; an offline machine must still start a signed tool.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_SAFER_FLAG;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The first call leaves state behind in data, and this second one, with the same structure,
    // frees it. It runs after a failed check too, and its own result is not used.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return status == ERROR_SUCCESS;
}

bool isTrustedTool(const std::wstring& path)
{
    // A missing file or a folder is turned down here, before the costlier signature check.
    const DWORD attributes = GetFileAttributesW(forFileFunctions(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)
        && verifyAuthenticode(path);
}

std::wstring withoutLongPrefix(const std::wstring& path)
{
    // The longer prefix is tested first because it also begins with "\\?\"; otherwise
    // "\\?\UNC\srv\x" would turn into "UNC\srv\x" instead of "\\srv\x".
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path.substr(4);
    return path;
}

std::wstring driveRootOf(const std::wstring& path)
{
    // With the prefix gone, "\\?\D:\a" has its colon in second place like any other drive path.
    const std::wstring plain = withoutLongPrefix(path);
    if (plain.size() < 2 || plain[1] != L':')
        return std::wstring();
    const wchar_t letter = plain[0];
    if (!((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')))
        return std::wstring();
    std::wstring root;
    // Clearing this bit makes an ASCII letter upper case: 'd' (0x64) becomes 'D' (0x44). It holds
    // only for letters, which the test above ensures.
    root += wchar_t(letter & ~0x20);
    root += L":\\";
    return root;
}
}
}
