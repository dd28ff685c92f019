// A DLL for the module tests: it hands out an address of its own.
namespace {
int marker = 0;
}

extern "C" __declspec(dllexport) const void* probeAddress()
{
    return &marker;
}
