#pragma once

// How long the event loop goes without turning: a timer that notes the longest gap between
// its ticks. Run the loop between start() and stop().

#include <QElapsedTimer>
#include <QTimer>

class StallWatch
{
public:
    explicit StallWatch(int intervalMs);

    void start();
    void stop();

    // Nanoseconds since start().
    qint64 elapsedNs() const { return clock.nsecsElapsed(); }
    double longestMs() const { return double(longest) / 1e6; }
    // When the longest stall ended, in milliseconds since start().
    double longestEndMs() const { return double(longestEnd) / 1e6; }
    // The timer, for whatever else a caller looks at on each tick.
    QTimer* ticks() { return &timer; }

private:
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestEnd = 0;
};
