// The Win32 layer run for real, with Windows' functions as Wine provides them. Built by
// scripts/check-windows.sh with MinGW beside its helpers: argsecho.exe (carries a version
// resource and reports the arguments it received), mutexholder.exe, probe.dll, and copies
// of argsecho.exe signed with a throwaway certificate (signed.exe, and tampered.exe changed
// after signing). That script also maps D: as a CD-ROM and N: as a network drive, so that
// the drive list has drives to leave out, and the share \\savrixhost\share to a folder.
#include "harness.h"
#include "shell/platform_win32.h"
#include "shell/platform_win32_args.h"

#include <windows.h>
#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>
#include <utility>
#include <vector>

// The program's import table slots of the file functions the layer calls (MinGW's names).
extern "C" {
extern decltype(&GetFileAttributesW) __imp_GetFileAttributesW;
extern decltype(&SetFileAttributesW) __imp_SetFileAttributesW;
extern decltype(&GetFileVersionInfoSizeW) __imp_GetFileVersionInfoSizeW;
extern decltype(&GetFileVersionInfoW) __imp_GetFileVersionInfoW;
extern decltype(&WinVerifyTrust) __imp_WinVerifyTrust;
}

using savrix::win32::joinArguments;

namespace {
using Arguments = std::vector<std::wstring>;

// A null module means the program itself. The buffer holds the longest path Windows can name, so
// there is no retry for a cut result, and a failed call gives length 0 and so an empty string.
std::wstring moduleName(HMODULE module)
{
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
    return std::wstring(buffer.data(), length);
}

// Keeps the final backslash, so that callers can append a file name directly: "C:\a\b.exe" gives
// "C:\a\". With no backslash at all, npos + 1 wraps to 0 and the result is empty.
std::wstring folderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The folder of the test program, where its helpers lie.
std::wstring ownFolder()
{
    return folderOf(moduleName(nullptr));
}

// Paths past MAX_PATH are reached through the "\\?\" form ("\\?\UNC\" on a share).
std::wstring unlimited(const std::wstring& path)
{
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    if (path.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

bool makeFolders(const std::wstring& folder)
{
    // A share's server and share name are no folders to make.
    size_t first = 3;
    if (folder.compare(0, 2, L"\\\\") == 0)
        first = folder.find(L'\\', folder.find(L'\\', 2) + 1) + 1;
    for (size_t at = folder.find(L'\\', first); at != std::wstring::npos;
         at = folder.find(L'\\', at + 1)) {
        const std::wstring part = unlimited(folder.substr(0, at));
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

// A fresh folder of this run under the temp folder, ending in "\".
std::wstring scratch(const std::wstring& name)
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // The process id keeps the folders of separate runs apart. GetTempPathW ends its answer with a
    // backslash, so the name can follow directly.
    const std::wstring folder = std::wstring(temp, length) + L"savrix-win32-"
        + std::to_wstring(GetCurrentProcessId()) + L"\\" + name + L"\\";
    return makeFolders(folder) ? folder : std::wstring();
}

// check-windows.sh maps this share to a folder of the build (Wine's dosdevices/unc).
const wchar_t kShare[] = L"\\\\savrixhost\\share\\";

// A fresh folder of this run on the share, ending in "\".
std::wstring shareScratch(const std::wstring& name)
{
    const std::wstring folder = kShare + std::wstring(L"savrix-win32-")
        + std::to_wstring(GetCurrentProcessId()) + L"\\" + name + L"\\";
    return makeFolders(folder) ? folder : std::wstring();
}

// A folder under base such that folder + leaf is exactly length units long.
std::wstring folderForLength(const std::wstring& base, const std::wstring& leaf, size_t length)
{
    // The 2 is the smallest folder that can be added, one letter and its backslash. Anything
    // tighter cannot be met and gives an empty string, as does a folder that cannot be created.
    if (base.size() + leaf.size() + 2 > length)
        return std::wstring();
    std::wstring folder = base;
    size_t left = length - base.size() - leaf.size();
    // Each round uses up a part and its backslash. With 300 units left the parts are 150 and 148
    // long (151 + 149 = 300). With 152 left, a part of 150 would leave one unit, room for a
    // backslash but no name, so 149 is taken and the last part is one letter.
    for (wchar_t letter = L'a'; left > 0; ++letter) {
        // Each part at most 150 units, and never a last part of nothing.
        const size_t part = left > 151 ? (left == 152 ? 149 : 150) : left - 1;
        folder += std::wstring(part, letter) + L'\\';
        left -= part + 1;
    }
    return makeFolders(folder) ? folder : std::wstring();
}

// As the Qt side hands paths over: with forward slashes.
std::wstring slashed(std::wstring path)
{
    for (wchar_t& c : path)
        c = c == L'\\' ? L'/' : c;
    return path;
}

// Replaces a file that is there already. A write that stores fewer bytes than asked counts as a
// failure.
bool writeFile(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(unlimited(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr)
        && written == bytes.size();
    CloseHandle(file);
    return ok;
}

bool copyFile(const std::wstring& from, const std::wstring& to)
{
    // The final FALSE lets the copy overwrite an existing target.
    return CopyFileW(unlimited(from).c_str(), unlimited(to).c_str(), FALSE) != 0;
}

// What argsecho.exe wrote: the arguments as split by CommandLineToArgvW, then as its C
// runtime read them. False when the file is not there (yet) or malformed.
bool readEcho(const std::wstring& path, Arguments& split, Arguments& runtime)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The report is raw wchar_t data with no mark at its start, so the size in bytes divided by
    // the unit size is the number of characters.
    std::wstring text(GetFileSize(file, nullptr) / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    const bool ok = ReadFile(file, &text[0], DWORD(text.size() * sizeof(wchar_t)), &read, nullptr)
        && read == text.size() * sizeof(wchar_t);
    CloseHandle(file);
    if (!ok)
        return false;
    size_t at = 0;
    // Reads the digits from at up to the end mark and moves at past it. A missing mark or an empty
    // number is refused before stoul, which would throw when given no digits.
    auto number = [&](wchar_t end, size_t& value) {
        const size_t stop = text.find(end, at);
        if (stop == std::wstring::npos || stop == at)
            return false;
        value = std::stoul(text.substr(at, stop - at));
        at = stop + 1;
        return true;
    };
    // Each list is its count and a newline, then every argument as length, colon and text: {"/S",
    // "a b"} is "2", a newline, then "2:/S3:a b". As lengths set the bounds, arguments may
    // themselves hold colons, quotes or newlines.
    for (Arguments* list : {&split, &runtime}) {
        list->clear();
        size_t count = 0;
        if (!number(L'\n', count))
            return false;
        for (size_t i = 0; i < count; ++i) {
            size_t length = 0;
            if (!number(L':', length) || at + length > text.size())
                return false;
            list->push_back(text.substr(at, length));
            at += length;
        }
    }
    // Text left over after both lists means the report is malformed.
    return at == text.size();
}

// Waits for argsecho.exe in folder to report, up to 30 s.
bool waitForEcho(const std::wstring& folder, Arguments& split, Arguments& runtime)
{
    for (int i = 0; i < 300; ++i) {
        if (readEcho(folder + L"args.out", split, runtime))
            return true;
        Sleep(100);
    }
    return false;
}

// Rows of a path and what a path function must answer for it.
using Rows = std::vector<std::pair<std::string, std::pair<std::wstring, std::wstring>>>;

void checkEachRow(std::wstring (*function)(const std::wstring&), const Rows& rows)
{
    for (const auto& row : rows) {
        // The Row must be a named variable: its destructor clears the row's name, so an unnamed
        // temporary would lose it before the check runs.
        harness::Row name(row.first);
        CHECK_EQ(function(row.second.first), row.second.second);
    }
}

// The paths that Windows' file functions receive from the layer, recorded on their way
// through the program's import table. Wine lifts the MAX_PATH limit that Windows keeps, so
// a long path that reaches a function in its plain form works here: only what the call
// itself received tells it.
class FilePathRecorder
{
public:
    FilePathRecorder()
    {
        self = this;
        hook(&__imp_GetFileAttributesW, &getAttributes, &onGetAttributes);
        hook(&__imp_SetFileAttributesW, &setAttributes, &onSetAttributes);
        hook(&__imp_GetFileVersionInfoSizeW, &versionSize, &onVersionSize);
        hook(&__imp_GetFileVersionInfoW, &versionInfo, &onVersionInfo);
        hook(&__imp_WinVerifyTrust, &verifyTrust, &onVerifyTrust);
    }
    ~FilePathRecorder()
    {
        hook(&__imp_GetFileAttributesW, &getAttributes, getAttributes);
        hook(&__imp_SetFileAttributesW, &setAttributes, setAttributes);
        hook(&__imp_GetFileVersionInfoSizeW, &versionSize, versionSize);
        hook(&__imp_GetFileVersionInfoW, &versionInfo, versionInfo);
        hook(&__imp_WinVerifyTrust, &verifyTrust, verifyTrust);
        self = nullptr;
    }
    FilePathRecorder(const FilePathRecorder&) = delete;
    FilePathRecorder& operator=(const FilePathRecorder&) = delete;

    std::vector<std::wstring> paths;

private:
    template<typename Function>
    static void hook(Function* slot, Function* original, Function replacement)
    {
        DWORD protection = 0;
        VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection);
        if (*slot != replacement)
            *original = *slot;
        *slot = replacement;
        VirtualProtect(slot, sizeof(*slot), protection, &protection);
    }
    static void record(LPCWSTR path) { self->paths.push_back(path ? path : L""); }

    static DWORD WINAPI onGetAttributes(LPCWSTR path)
    {
        record(path);
        return getAttributes(path);
    }
    static BOOL WINAPI onSetAttributes(LPCWSTR path, DWORD attributes)
    {
        record(path);
        return setAttributes(path, attributes);
    }
    static DWORD WINAPI onVersionSize(LPCWSTR path, LPDWORD handle)
    {
        record(path);
        return versionSize(path, handle);
    }
    static BOOL WINAPI onVersionInfo(LPCWSTR path, DWORD handle, DWORD size, LPVOID data)
    {
        record(path);
        return versionInfo(path, handle, size, data);
    }
    static LONG WINAPI onVerifyTrust(HWND window, GUID* action, LPVOID data)
    {
        const auto* trust = static_cast<const WINTRUST_DATA*>(data);
        if (trust && trust->dwUnionChoice == WTD_CHOICE_FILE && trust->pFile
            && trust->dwStateAction == WTD_STATEACTION_VERIFY)
            record(trust->pFile->pcwszFilePath);
        return verifyTrust(window, action, data);
    }

    static FilePathRecorder* self;
    static decltype(&GetFileAttributesW) getAttributes;
    static decltype(&SetFileAttributesW) setAttributes;
    static decltype(&GetFileVersionInfoSizeW) versionSize;
    static decltype(&GetFileVersionInfoW) versionInfo;
    static decltype(&WinVerifyTrust) verifyTrust;
};
FilePathRecorder* FilePathRecorder::self = nullptr;
decltype(&GetFileAttributesW) FilePathRecorder::getAttributes = nullptr;
decltype(&SetFileAttributesW) FilePathRecorder::setAttributes = nullptr;
decltype(&GetFileVersionInfoSizeW) FilePathRecorder::versionSize = nullptr;
decltype(&GetFileVersionInfoW) FilePathRecorder::versionInfo = nullptr;
decltype(&WinVerifyTrust) FilePathRecorder::verifyTrust = nullptr;

// Awkward arguments, each list as a program must receive it.
std::vector<std::pair<std::string, Arguments>> argumentRows()
{
    // Every seventh piece is a backslash, a quote and a space, the others end in a backslash. From
    // the second such piece on, two backslashes therefore stand before the quote, which quoting
    // must double correctly. The resize cuts the text to exactly 2000 units.
    std::wstring long2000;
    for (int i = 0; long2000.size() < 2000; ++i)
        long2000 += i % 7 == 0 ? L"\\\" " : L"segment\\";
    long2000.resize(2000);
    return {
        {"the repair tool's own", {L"/S", L"-rf:ovixoffice"}},
        {"spaces", {L"-rf:Ovix Office", L" leading", L"trailing ", L"   "}},
        {"tabs and newlines", {L"a\tb", L"line\none", L"\v"}},
        {"embedded quotes", {L"say \"hi\"", L"\"", L"\"\"", L"\"quoted\""}},
        {"trailing backslashes",
         {L"C:\\Program Files\\", L"C:\\dir\\\\", L"C:\\plain\\", L"\\"}},
        {"backslashes before a quote", {L"a\\\"b", L"a\\\\\"b", L"\\\"", L"x \\\\\\\" y"}},
        {"an empty argument", {L"", L"between", L""}},
        {"only an empty argument", {L""}},
        {"Chinese", {L"\u6587\u6863\u4fee\u590d", L"-rf:\u529e\u516c \u5957\u4ef6"}},
        {"a 2,000-character argument", {long2000, L"after"}},
        {"an attempt at a second argument", {L"x\" /evil \"", L"y\\\" /evil"}},
        {"shell characters", {L"a&b|c", L"<in>", L"^", L"%PATH%"}},
    };
}

// WIN32_CASE registers the function through a static object, so the cases of this file are listed
// in the order they are written before wmain starts.
WIN32_CASE(quotedCommandLineSplitsBackExactly)
{
    for (const auto& row : argumentRows()) {
        harness::Row name(row.first);
        // CommandLineToArgvW reads the first word as the program name, by simpler quoting rules
        // than the rest. A plain name is put there, and parts + 1 skips it, so that the arguments
        // are all split by the ordinary rules.
        const std::wstring line = L"C:\\tools\\Fixwell.exe " + joinArguments(row.second);
        int count = 0;
        wchar_t** parts = CommandLineToArgvW(line.c_str(), &count);
        REQUIRE(parts);
        const Arguments split(parts + 1, parts + count);
        // The pointers and their texts lie in one block, so this single call frees them all. The
        // split list has its own copies by then.
        LocalFree(parts);
        CHECK_EQ(split, row.second);
    }
}

// Starts argsecho.exe in folder through startElevated and compares what it received.
void checkElevatedStart(const std::wstring& folder, const Arguments& arguments)
{
    // Removes the report of an earlier start, which waitForEcho would otherwise take for the new
    // one at once.
    DeleteFileW((folder + L"args.out").c_str());
    // A failing REQUIRE leaves only this helper, so a caller that loops over rows goes on with the
    // next one.
    REQUIRE(savrix::win32::startElevated(folder + L"argsecho.exe", arguments));
    Arguments split;
    Arguments runtime;
    REQUIRE(waitForEcho(folder, split, runtime));
    // Both readings are compared because the system's splitter and the C runtime each parse the
    // command line themselves and could disagree on quotes and backslashes.
    CHECK_EQ(split, arguments);
    CHECK_EQ(runtime, arguments);
}

WIN32_CASE(elevatedStartDeliversEachArgumentWhole)
{
    const std::wstring folder = ownFolder();
    // The rows share one args.out in the program's folder, so they must run one after another,
    // each waiting for its report.
    for (const auto& row : argumentRows()) {
        harness::Row name(row.first);
        checkElevatedStart(folder, row.second);
    }
}

WIN32_CASE(elevatedStartOfProgramInAwkwardFolder)
{
    // Where the suite installs: spaces, brackets and a non-Latin name in the folder.
    const std::wstring folder = scratch(L"Program Files (x86)\\\u529e\u516c tool");
    REQUIRE(!folder.empty());
    REQUIRE(copyFile(ownFolder() + L"argsecho.exe", folder + L"argsecho.exe"));
    checkElevatedStart(folder, {L"/S", L"-rf:ovixoffice"});

    harness::Row name("missing program");
    CHECK(!savrix::win32::startElevated(folder + L"missing.exe", {L"/S"}));
}

// A global, so that its address lies in the data of the program's own image and not on the stack
// or the heap.
int programData = 0;

WIN32_CASE(moduleOfAnAddressInTheProgram)
{
    const std::wstring program = moduleName(nullptr);
    REQUIRE(!program.empty());
    const std::vector<char> heap(64);
    // An address that belongs to no loaded module must give an empty string, for null as for a
    // valid heap block.
    const std::vector<std::pair<std::string, std::pair<const void*, std::wstring>>> rows = {
        {"code", {reinterpret_cast<const void*>(&ownFolder), program}},
        {"data", {&programData, program}},
        {"no module", {nullptr, L""}},
        {"the heap", {heap.data(), L""}},
    };
    for (const auto& row : rows) {
        harness::Row name(row.first);
        CHECK_EQ(savrix::win32::moduleFileForAddress(row.second.first), row.second.second);
    }
}

WIN32_CASE(moduleOfAnAddressInADllUnderALongPath)
{
    using Probe = const void* (*)();
    const std::wstring base = scratch(L"dll");
    REQUIRE(!base.empty());
    // Around the 260 units of MAX_PATH, and far past it; loaded by its plain path and by
    // its "\\?\" form (which the module list then keeps).
    const std::vector<std::pair<size_t, bool>> rows = {
        {120, false}, {259, false}, {260, false}, {261, false}, {259, true},
        {260, true},  {261, true},  {520, true},  {1000, true}, {1000, false},
    };
    for (const auto& row : rows) {
        harness::Row name(std::to_string(row.first) + " units"
                          + (row.second ? ", loaded by the \\\\?\\ form" : ""));
        const std::wstring leaf = L"probe.dll";
        // Each row gets a folder of its own, named by its length with a "p" for the prefixed form.
        // Otherwise the two rows of 260 units would use the same file. The leaf takes 9 units, so
        // for that length the folder is 251 long.
        const std::wstring folder =
            folderForLength(base + std::to_wstring(row.first) + (row.second ? L"p\\" : L"\\"),
                            leaf, row.first);
        REQUIRE(!folder.empty());
        const std::wstring path = folder + leaf;
        REQUIRE(path.size() == row.first);
        REQUIRE(copyFile(ownFolder() + leaf, path));
        // The string made by unlimited lives until the end of this whole statement, so its c_str
        // stays valid during the call.
        HMODULE module = LoadLibraryW(row.second ? unlimited(path).c_str() : path.c_str());
        REQUIRE(module);
        // The step through void (*)() is the neutral function type that GCC accepts between unlike
        // signatures without a cast warning.
        const auto probe = reinterpret_cast<Probe>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "probeAddress")));
        CHECK(probe);
        // A CHECK and an if, where a REQUIRE would leave the case without reaching FreeLibrary.
        if (probe) {
            // Asks with the address of the DLL's data and then of its code. Both must give the
            // plain path, even when the module was loaded by its prefixed form.
            CHECK_EQ(savrix::win32::moduleFileForAddress(probe()), path);
            CHECK_EQ(savrix::win32::moduleFileForAddress(reinterpret_cast<const void*>(probe)),
                     path);
        }
        FreeLibrary(module);
    }
}

WIN32_CASE(fileVersionFromTheVersionResource)
{
    const std::wstring folder = scratch(L"version");
    REQUIRE(!folder.empty());
    const std::wstring versioned = ownFolder() + L"argsecho.exe";
    // Makes folder and file name together 400 units long, well past the 260 of MAX_PATH.
    const std::wstring deep = folderForLength(folder + L"deep\\", L"argsecho.exe", 400);
    REQUIRE(!deep.empty());
    REQUIRE(copyFile(versioned, deep + L"argsecho.exe"));
    REQUIRE(writeFile(folder + L"notes.exe", "not a program"));

    // The last part of the expected version is above 32767, so reading it as a signed 16-bit
    // number would show -25536 instead of 40000. The folder x in the ".." row is never created:
    // the path has to be resolved as text before any prefix is added, since a prefixed path takes
    // ".." literally.
    const Rows rows = {
        {"program with a version resource", {versioned, L"10.2.30.40000"}},
        {"written with forward slashes", {slashed(versioned), L"10.2.30.40000"}},
        {"under a path past MAX_PATH", {deep + L"argsecho.exe", L"10.2.30.40000"}},
        {"past MAX_PATH, with forward slashes and a .. part",
         {slashed(deep + L"x\\..\\argsecho.exe"), L"10.2.30.40000"}},
        {"program without one", {moduleName(nullptr), L""}},
        {"not a program", {folder + L"notes.exe", L""}},
        {"missing file", {folder + L"missing.exe", L""}},
        {"empty path", {L"", L""}},
    };
    checkEachRow(&savrix::win32::fileVersion, rows);
}

WIN32_CASE(fixedDrivesListsOnlyFixedDrives)
{
    const std::vector<std::wstring> drives = savrix::win32::fixedDrives();
    auto listed = [&drives](const std::wstring& root) {
        for (const std::wstring& drive : drives) {
            if (drive == root)
                return true;
        }
        return false;
    };
    CHECK(listed(L"C:\\"));
    // The test's own drives that are there but not fixed.
    for (const wchar_t* root : {L"D:\\", L"N:\\"}) {
        harness::Row name(harness::show(root));
        // Makes sure that the drive exists and is not fixed. Without this, its absence from the
        // list would prove nothing.
        REQUIRE(GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR && GetDriveTypeW(root) != DRIVE_FIXED);
        CHECK(!listed(root));
    }
    for (size_t i = 0; i < drives.size(); ++i) {
        harness::Row name(harness::show(drives[i]));
        CHECK_EQ(GetDriveTypeW(drives[i].c_str()), UINT(DRIVE_FIXED));
        // Compares each drive with those before it, so a drive listed twice is reported once for
        // each earlier copy.
        for (size_t j = 0; j < i; ++j)
            CHECK(drives[j] != drives[i]);
    }
}

WIN32_CASE(setHiddenBothWays)
{
    const std::wstring folder = scratch(L"hidden");
    REQUIRE(!folder.empty());
    struct HiddenRow
    {
        std::string name;
        std::wstring path;
        bool file;
        // Attributes to set before the call under test; 0 leaves the item as it was created.
        DWORD before;
        // The value handed to setHidden, and so whether the hidden attribute must be set
        // afterwards.
        bool hidden;
    };
    const std::wstring deep = folderForLength(folder + L"deep\\", L"brisvane", 300);
    REQUIRE(!deep.empty());
    const std::vector<HiddenRow> rows = {
        {"folder hidden", folder + L"brisvane", false, 0, true},
        {"hidden folder shown", folder + L"shown", false, FILE_ATTRIBUTE_HIDDEN, false},
        {"hidden folder stays hidden", folder + L"again", false, FILE_ATTRIBUTE_HIDDEN, true},
        {"plain folder stays shown", folder + L"plain", false, 0, false},
        {"read-only kept when hiding", folder + L"readonly", false, FILE_ATTRIBUTE_READONLY,
         true},
        {"read-only kept when showing", folder + L"readonly2", false,
         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, false},
        {"a file", folder + L"file.txt", true, 0, true},
        {"folder under a path past MAX_PATH", deep + L"brisvane", false, 0, true},
    };
    for (const HiddenRow& row : rows) {
        harness::Row name(row.name);
        const std::wstring native = unlimited(row.path);
        if (row.file)
            REQUIRE(writeFile(row.path, "x"));
        else
            REQUIRE(CreateDirectoryW(native.c_str(), nullptr));
        if (row.before)
            REQUIRE(SetFileAttributesW(native.c_str(), row.before));
        // Read back from the system and not taken from the row, because Windows adds attributes of
        // its own. A read-only hidden folder reads as 0x13 (directory 0x10, hidden 0x2, read-only
        // 0x1); kept is then 0x11, which is what must remain once it is shown.
        const DWORD kept = (GetFileAttributesW(native.c_str()) & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
        CHECK(savrix::win32::setHidden(row.path, row.hidden));
        CHECK_EQ(GetFileAttributesW(native.c_str()),
                 kept | (row.hidden ? DWORD(FILE_ATTRIBUTE_HIDDEN) : DWORD(0)));
    }
    {
        // As the settings page names the folder: with forward slashes.
        harness::Row name("forward slashes");
        const std::wstring path = folder + L"slashes";
        REQUIRE(CreateDirectoryW(path.c_str(), nullptr));
        CHECK(savrix::win32::setHidden(slashed(path), true));
        CHECK((GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0);
        const std::wstring longPath = deep + L"slashes";
        REQUIRE(CreateDirectoryW(unlimited(longPath).c_str(), nullptr));
        // The folder x does not exist here either, so the slashes and the ".." must both be
        // resolved before the long path is used.
        CHECK(savrix::win32::setHidden(slashed(deep + L"x\\..\\slashes"), true));
        CHECK((GetFileAttributesW(unlimited(longPath).c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0);
    }
    harness::Row name("missing");
    CHECK(!savrix::win32::setHidden(folder + L"missing", true));
    // Showing a missing folder must fail as well, although there is nothing left to unhide.
    CHECK(!savrix::win32::setHidden(folder + L"missing", false));
}

WIN32_CASE(namedMutexOfAnotherProcess)
{
    // The name the suite's cloud service uses, odd characters and all.
    const std::wstring name = L"__#_NIMBO_MUTEX_KEY_#__" + std::to_wstring(GetCurrentProcessId());
    // Both events must exist before the other process starts, as mutexholder.exe only opens them
    // and exits with 3 when one is missing. They are manual-reset events and start unset.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str());
    HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, (name + L"-quit").c_str());
    REQUIRE(ready && quit);
    CHECK(!savrix::win32::namedMutexExists(name));

    // CreateProcessW may write into its command line, so it needs a string of its own that can be
    // changed. The first word only fills argv[0]; the program to run is given separately.
    std::wstring line = L"mutexholder.exe " + joinArguments({name});
    const std::wstring program = ownFolder() + L"mutexholder.exe";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    REQUIRE(CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &process));
    CloseHandle(process.hThread);
    // The holder sets this event after creating the mutex, so asking sooner could find no mutex
    // yet. A timeout is recorded but does not leave the case, so the holder is still told to quit.
    const bool held = WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0;
    CHECK(held);
    if (held)
        CHECK(savrix::win32::namedMutexExists(name));
    SetEvent(quit);
    CHECK_EQ(WaitForSingleObject(process.hProcess, 30000), DWORD(WAIT_OBJECT_0));
    // Starts as 1 so that a failed query cannot pass for a clean exit.
    DWORD code = 1;
    CHECK(GetExitCodeProcess(process.hProcess, &code));
    CHECK_EQ(code, DWORD(0));
    CloseHandle(process.hProcess);
    // A mutex vanishes with its last handle. This therefore also shows that the earlier query,
    // made while the holder ran, left no handle open in this process.
    CHECK(!savrix::win32::namedMutexExists(name));
    CloseHandle(ready);
    CloseHandle(quit);
}

WIN32_CASE(namedMutexOnlyForAMutex)
{
    const std::wstring name = L"savrix-win32-kinds-" + std::to_wstring(GetCurrentProcessId());
    {
        harness::Row row("an event of that name");
        // Events and mutexes share one set of names, so this name is taken, but by the wrong kind
        // of object.
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
        REQUIRE(event);
        CHECK(!savrix::win32::namedMutexExists(name));
        CloseHandle(event);
    }
    {
        harness::Row row("a mutex of this process, then closed");
        // TRUE makes this thread the owner from the start. The answer must still be yes, since the
        // question is whether the mutex exists and not whether it is free.
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
        REQUIRE(mutex);
        CHECK(savrix::win32::namedMutexExists(name));
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        CHECK(!savrix::win32::namedMutexExists(name));
    }
    harness::Row row("no name");
    CHECK(!savrix::win32::namedMutexExists(L""));
}

WIN32_CASE(authenticodeRefusesWhatIsNotSigned)
{
    const std::wstring folder = scratch(L"trust");
    REQUIRE(!folder.empty());
    // Begins with the two letters that open every Windows program file, but has no valid header
    // behind them.
    REQUIRE(writeFile(folder + L"Fixwell.exe", "MZ but not a program at all"));
    REQUIRE(writeFile(folder + L"notes.txt", "plain text"));
    const std::vector<std::pair<std::string, std::wstring>> rows = {
        {"unsigned program", moduleName(nullptr)},
        {"unsigned program with a version resource", ownFolder() + L"argsecho.exe"},
        {"not a program, named like one", folder + L"Fixwell.exe"},
        {"not a program", folder + L"notes.txt"},
        {"missing file", folder + L"missing.exe"},
        {"a folder", folder},
        {"empty path", L""},
    };
    for (const auto& row : rows) {
        harness::Row name(row.first);
        CHECK(!savrix::win32::verifyAuthenticode(row.second));
        CHECK(!savrix::win32::isTrustedTool(row.second));
    }
}

// Returns the whole file as bytes. A file that cannot be opened or is read only in part gives an
// empty string, the same as an empty file, so the caller must refuse an empty result.
std::string readFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    if (!ReadFile(file, &bytes[0], DWORD(bytes.size()), &read, nullptr) || read != bytes.size())
        bytes.clear();
    CloseHandle(file);
    return bytes;
}

// Takes the certificate out of the user's root store again.
void distrust(const std::string& der)
{
    PCCERT_CONTEXT wanted = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size()));
    HCERTSTORE store = CertOpenSystemStoreW(0, L"Root");
    if (wanted && store) {
        // The lookup finds the store's own copy of the certificate. Deleting it also frees that
        // context, even when the deletion fails, so found is not freed here while wanted is.
        if (PCCERT_CONTEXT found = CertFindCertificateInStore(
                store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr))
            CertDeleteCertificateFromStore(found);
    }
    if (store)
        CertCloseStore(store, 0);
    if (wanted)
        CertFreeCertificateContext(wanted);
}

WIN32_CASE(authenticodeAcceptsOnlyATrustedIntactSignature)
{
    // check-windows.sh signs a copy of argsecho.exe with a throwaway certificate
    // (signer.der), and changes one byte of another signed copy.
    const std::wstring folder = ownFolder();
    const std::wstring signedTool = folder + L"signed.exe";
    const std::wstring tampered = folder + L"tampered.exe";
    const std::string der = readFile(folder + L"signer.der");
    REQUIRE(!der.empty());
    // Windows trusts the signer only with its certificate among the roots. (Wine accepts
    // it without, so an untrusted signer cannot be asked for here.)
    REQUIRE(CertAddEncodedCertificateToSystemStoreW(
        L"Root", reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size())));
    {
        harness::Row row("signer trusted");
        CHECK(savrix::win32::verifyAuthenticode(signedTool));
        CHECK(savrix::win32::isTrustedTool(signedTool));
        CHECK(savrix::win32::verifyAuthenticode(slashed(signedTool)));
    }
    {
        // Runs while the signer is still among the roots, so the refusal must come from the
        // changed byte and not from an unknown signer.
        harness::Row row("changed after signing");
        CHECK(!savrix::win32::verifyAuthenticode(tampered));
        CHECK(!savrix::win32::isTrustedTool(tampered));
    }
    // The checks since the certificate was added are CHECKs, which carry on after a failure, so
    // the root store is put back even when one of them fails.
    distrust(der);
}

WIN32_CASE(driveRootOfAPath)
{
    // The answer has a capital letter and a closing backslash however the path was written:
    // "d:/brisvane/ravovu6" gives "D:\". A path that names no drive letter gives an empty string.
    const Rows rows = {
        {"backslashes", {L"D:\\brisvane\\ravovu6\\backup", L"D:\\"}},
        {"forward slashes", {L"d:/brisvane/ravovu6", L"D:\\"}},
        {"the root itself", {L"C:\\", L"C:\\"}},
        {"a bare drive", {L"e:", L"E:\\"}},
        {"the \\\\?\\ form", {L"\\\\?\\c:\\long\\path", L"C:\\"}},
        {"relative", {L"brisvane\\backup", L""}},
        {"rooted without a drive", {L"\\brisvane", L""}},
        {"UNC", {L"\\\\server\\share\\backup", L""}},
        {"not a letter", {L"1:\\backup", L""}},
        {"empty", {L"", L""}},
    };
    checkEachRow(&savrix::win32::driveRootOf, rows);
}

WIN32_CASE(pathWithoutTheLongPrefix)
{
    const Rows rows = {
        {"drive", {L"\\\\?\\C:\\Program Files\\savrix.dll", L"C:\\Program Files\\savrix.dll"}},
        {"UNC", {L"\\\\?\\UNC\\server\\share\\savrix.dll", L"\\\\server\\share\\savrix.dll"}},
        // Wine names a module loaded from a share "UNC\\server\\...", which Windows never
        // does: the share's forms are read here, not through a module.
        {"UNC past MAX_PATH",
         {L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'a') + L"\\savrix.dll",
          L"\\\\server\\share\\" + std::wstring(300, L'a') + L"\\savrix.dll"}},
        {"plain", {L"C:\\savrix.dll", L"C:\\savrix.dll"}},
        {"plain UNC", {L"\\\\server\\share\\savrix.dll", L"\\\\server\\share\\savrix.dll"}},
        {"device namespace", {L"\\\\.\\pipe\\savrix", L"\\\\.\\pipe\\savrix"}},
        {"empty", {L"", L""}},
    };
    checkEachRow(&savrix::win32::withoutLongPrefix, rows);
}

WIN32_CASE(pathFormForTheFileFunctions)
{
    const std::wstring deep = std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b');
    wchar_t current[MAX_PATH + 1];
    const DWORD currentLength = GetCurrentDirectoryW(MAX_PATH + 1, current);
    REQUIRE(currentLength > 0 && currentLength <= MAX_PATH);
    std::wstring here(current, currentLength);
    if (here.back() != L'\\')
        here += L'\\';
    const Rows rows = {
        {"short, on a drive", {L"C:\\brisvane\\backup", L"C:\\brisvane\\backup"}},
        {"short, on a share", {L"\\\\server\\share\\backup", L"\\\\server\\share\\backup"}},
        {"long, on a drive", {L"C:\\" + deep, L"\\\\?\\C:\\" + deep}},
        {"long, on a drive, with forward slashes and a .. part",
         {slashed(L"C:\\" + deep + L"\\x\\..\\f.docx"), L"\\\\?\\C:\\" + deep + L"\\f.docx"}},
        {"long, on a share", {L"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep}},
        {"long, on a share, with forward slashes and a .. part",
         {slashed(L"\\\\server\\share\\" + deep + L"\\x\\..\\f.docx"),
          L"\\\\?\\UNC\\server\\share\\" + deep + L"\\f.docx"}},
        {"260 units, on a drive", {L"C:\\" + std::wstring(257, L'c'), L"\\\\?\\C:\\" + std::wstring(257, L'c')}},
        {"260 units, on a share",
         {L"\\\\server\\share\\" + std::wstring(245, L'c'),
          L"\\\\?\\UNC\\server\\share\\" + std::wstring(245, L'c')}},
        {"long, relative", {deep, L"\\\\?\\" + here + deep}},
        {"already in the long form", {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep}},
        {"already in the long form of a share",
         {L"\\\\?\\UNC\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep}},
        {"long, in the device namespace", {L"\\\\.\\pipe\\" + deep, L"\\\\.\\pipe\\" + deep}},
        {"empty", {L"", L""}},
    };
    checkEachRow(&savrix::win32::forFileFunctions, rows);
}

// Every function of the layer that takes a file, given a path on a share far past MAX_PATH:
// it does its work there, and Windows' file functions receive the path in the long form.
WIN32_CASE(everyFileFunctionTakesALongSharePath)
{
    const std::wstring folder = shareScratch(L"long");
    REQUIRE(!folder.empty());
    const std::wstring deep = folderForLength(folder + L"deep\\", L"argsecho.exe", 400);
    REQUIRE(!deep.empty());
    REQUIRE(copyFile(ownFolder() + L"argsecho.exe", deep + L"argsecho.exe"));
    REQUIRE(copyFile(ownFolder() + L"signed.exe", deep + L"signed.exe"));
    REQUIRE(CreateDirectoryW(unlimited(deep + L"brisvane").c_str(), nullptr));
    const std::string der = readFile(ownFolder() + L"signer.der");
    REQUIRE(!der.empty());
    REQUIRE(CertAddEncodedCertificateToSystemStoreW(
        L"Root", reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size())));

    const std::wstring longForm = L"\\\\?\\UNC\\" + deep.substr(2);
    struct FileRow
    {
        std::string name;
        bool (*run)(const std::wstring& path); // the layer's call and its answer
        std::wstring path;                      // as the caller names it
        std::wstring leaf;                      // handed to Windows after the long form of deep
        DWORD hiddenAfter;                      // for a folder: its hidden bit afterwards
    };
    const auto version = [](const std::wstring& path) {
        return savrix::win32::fileVersion(path) == L"10.2.30.40000";
    };
    const auto trusted = [](const std::wstring& path) { return savrix::win32::isTrustedTool(path); };
    const DWORD none = INVALID_FILE_ATTRIBUTES;
    const std::vector<FileRow> rows = {
        {"fileVersion", version, deep + L"argsecho.exe", L"argsecho.exe", none},
        {"fileVersion, with forward slashes and a .. part", version,
         slashed(deep + L"x\\..\\argsecho.exe"), L"argsecho.exe", none},
        {"setHidden", [](const std::wstring& path) { return savrix::win32::setHidden(path, true); },
         deep + L"brisvane", L"brisvane", FILE_ATTRIBUTE_HIDDEN},
        {"setHidden, shown again",
         [](const std::wstring& path) { return savrix::win32::setHidden(path, false); },
         deep + L"brisvane", L"brisvane", 0},
        {"verifyAuthenticode",
         [](const std::wstring& path) { return savrix::win32::verifyAuthenticode(path); },
         deep + L"signed.exe", L"signed.exe", none},
        {"isTrustedTool", trusted, deep + L"signed.exe", L"signed.exe", none},
        {"isTrustedTool, with forward slashes", trusted, slashed(deep + L"signed.exe"),
         L"signed.exe", none},
    };
    for (const FileRow& row : rows) {
        harness::Row name(row.name);
        std::vector<std::wstring> handed;
        {
            FilePathRecorder recorder;
            CHECK(row.run(row.path));
            handed = recorder.paths;
        }
        CHECK(!handed.empty());
        for (const std::wstring& path : handed)
            CHECK_EQ(path, longForm + row.leaf);
        if (row.hiddenAfter != none)
            CHECK_EQ(GetFileAttributesW((longForm + row.leaf).c_str()) & DWORD(FILE_ATTRIBUTE_HIDDEN),
                     row.hiddenAfter);
    }
    distrust(der);
}
}

// Arguments are names of cases to run; with none, all run. The exit code is 0 only when at least
// one case ran and none failed, so a misspelt name on its own counts as a failure.
int wmain(int argc, wchar_t** argv)
{
    return harness::runAll(argc, argv);
}
