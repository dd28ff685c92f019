#pragma once

// Building a Windows command line from an argument list, free of Qt and of the Windows
// headers so that it is checked on every platform.
#include <string>
#include <vector>

namespace savrix {
namespace win32 {
// Quotes one argument so that the program's command-line parser reads it back whole.
inline std::wstring quoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == argument.size()) {
            // Doubled, so that they do not escape the closing quote.
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
            quoted += L'"';
        } else {
            quoted.append(backslashes, L'\\');
            quoted += argument[i];
        }
    }
    quoted += L'"';
    return quoted;
}

// The arguments quoted and joined by single spaces.
inline std::wstring joinArguments(const std::vector<std::wstring>& arguments)
{
    std::wstring line;
    for (const std::wstring& argument : arguments) {
        if (!line.empty())
            line += L' ';
        line += quoteArgument(argument);
    }
    return line;
}
}
}
