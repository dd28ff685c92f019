#pragma once

// A small table-driven test harness for the Win32 tests: there is no Qt for Windows on the
// build machines, so these tests stand on the C++ library alone. A case is a function; a
// table is a loop over rows, each named with ROW so that a failure says which one.
#include <cstdio>
#include <string>
#include <vector>

namespace harness {
struct Case
{
    const char* name;
    void (*run)();
};

inline std::vector<Case>& cases()
{
    static std::vector<Case> all;
    return all;
}

struct Register
{
    Register(const char* name, void (*run)()) { cases().push_back({name, run}); }
};

inline std::string& currentRow()
{
    static std::string row;
    return row;
}

inline int& caseFailures()
{
    static int failures = 0;
    return failures;
}

// Names the row of a table while it lives.
class Row
{
public:
    explicit Row(std::string name) { currentRow() = std::move(name); }
    ~Row() { currentRow().clear(); }
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
};

inline std::string show(const std::wstring& text)
{
    // ASCII as it is, the rest as \uXXXX; long texts cut, with their length.
    std::string out = "\"";
    const size_t shown = text.size() > 120 ? 100 : text.size();
    for (size_t i = 0; i < shown; ++i) {
        const unsigned unit = static_cast<unsigned>(text[i]);
        if (unit >= 0x20 && unit < 0x7f) {
            out += char(unit);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", unit & 0xffffu);
            out += escaped;
        }
    }
    if (shown < text.size())
        out += "...(" + std::to_string(text.size()) + " units)";
    return out + "\"";
}

inline std::string show(const wchar_t* text)
{
    return show(std::wstring(text ? text : L""));
}

inline std::string show(const std::vector<std::wstring>& list)
{
    std::string out = "{";
    for (size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + show(list[i]);
    return out + "}";
}

inline std::string show(bool value)
{
    return value ? "true" : "false";
}

template<size_t N>
std::string show(const wchar_t (&text)[N])
{
    return show(std::wstring(text));
}

template<typename T>
std::string show(const T& value)
{
    return std::to_string(value);
}

inline void fail(const char* file, int line, const std::string& what)
{
    ++caseFailures();
    std::printf("    %s:%d:%s%s%s %s\n", file, line, currentRow().empty() ? "" : " [",
                currentRow().c_str(), currentRow().empty() ? "" : "]", what.c_str());
}

// Runs every case, or those named on the command line; 0 when all pass.
inline int runAll(int argc, wchar_t** argv)
{
    int failed = 0;
    int ran = 0;
    for (const Case& c : cases()) {
        bool wanted = argc <= 1;
        for (int i = 1; i < argc && !wanted; ++i) {
            const std::string name(c.name);
            wanted = std::wstring(name.begin(), name.end()) == argv[i];
        }
        if (!wanted)
            continue;
        ++ran;
        caseFailures() = 0;
        std::printf("  %s\n", c.name);
        std::fflush(stdout);
        c.run();
        currentRow().clear();
        if (caseFailures() != 0) {
            ++failed;
            std::printf("FAIL %s\n", c.name);
        }
        std::fflush(stdout);
    }
    std::printf("%d of %d Win32 cases passed\n", ran - failed, ran);
    return failed == 0 && ran > 0 ? 0 : 1;
}
}

#define WIN32_CASE(name)                                                                \
    static void name();                                                                \
    static const harness::Register name##Registered(#name, &name);                     \
    static void name()

// Records a failure and carries on with the case.
#define CHECK(condition)                                                                \
    do {                                                                                \
        if (!(condition))                                                               \
            harness::fail(__FILE__, __LINE__, "CHECK(" #condition ")");                  \
    } while (0)

#define CHECK_EQ(actual, expected)                                                      \
    do {                                                                                \
        const auto& actual_ = (actual);                                                 \
        const auto& expected_ = (expected);                                             \
        if (!(actual_ == expected_))                                                    \
            harness::fail(__FILE__, __LINE__,                                           \
                          #actual " is " + harness::show(actual_) + ", expected "       \
                              + harness::show(expected_));                              \
    } while (0)

// Records a failure and leaves the case (or the lambda it stands in): what follows needs it.
#define REQUIRE(condition)                                                              \
    do {                                                                                \
        if (!(condition)) {                                                             \
            harness::fail(__FILE__, __LINE__, "REQUIRE(" #condition ")");                \
            return;                                                                     \
        }                                                                               \
    } while (0)
