// The child of the start tests: writes the arguments it received, as the system's splitter
// and as its C runtime read them, to "args.out" beside itself. Written under another name
// and renamed, so that the waiting test never reads half a file.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {
void append(std::wstring& out, const std::vector<std::wstring>& arguments)
{
    out += std::to_wstring(arguments.size()) + L'\n';
    for (const std::wstring& argument : arguments)
        out += std::to_wstring(argument.size()) + L':' + argument;
}
}

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> split;
    int count = 0;
    if (wchar_t** parts = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            split.emplace_back(parts[i]);
        LocalFree(parts);
    }
    std::vector<std::wstring> runtime(argv + (argc > 0 ? 1 : 0), argv + argc);

    std::wstring out;
    append(out, split);
    append(out, runtime);

    std::vector<wchar_t> self(32768);
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
    std::wstring folder(self.data(), length);
    folder.erase(folder.find_last_of(L'\\') + 1);
    const std::wstring part = folder + L"args.part";
    const std::wstring done = folder + L"args.out";

    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    const DWORD bytes = DWORD(out.size() * sizeof(wchar_t));
    const bool ok = WriteFile(file, out.data(), bytes, &written, nullptr) && written == bytes;
    CloseHandle(file);
    if (!ok || !MoveFileExW(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 3;
    return 0;
}
