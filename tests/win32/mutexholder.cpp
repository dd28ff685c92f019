// Another process for the named-mutex tests: creates the mutex named by its argument,
// signals the event "<name>-ready" and holds the mutex until "<name>-quit" is set.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    const std::wstring name = argv[1];
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"-ready").c_str());
    HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, (name + L"-quit").c_str());
    if (!mutex || !ready || !quit)
        return 3;
    SetEvent(ready);
    // Never outlive a test that failed to tell us to go.
    WaitForSingleObject(quit, 60000);
    CloseHandle(mutex);
    return 0;
}
