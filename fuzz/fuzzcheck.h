#pragma once

// What every fuzz target shares: a broken promise stops the run with the input shown.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

inline void check(bool condition, const char* what, const QString& input)
{
    if (condition)
        return;
    std::fprintf(stderr, "broken: %s for %s\n", what, input.toUtf8().toHex().constData());
    std::abort();
}

inline QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
}

// The input as several texts, cut at each newline.
inline QStringList lines(const uint8_t* data, size_t size)
{
    return text(data, size).split(QLatin1Char('\n'));
}

} // namespace fuzzcheck
