/*
 * Timer ticks measure the time since the one before, interval included, and keep the widest gap
 * together with its end time.
 */
#include "stallwatch.h"

StallWatch::StallWatch(int intervalMs)
{
    timer.setInterval(intervalMs);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
        const qint64 now = clock.nsecsElapsed();
        if (now - last > longest) {
            longest = now - last;
            longestEnd = now;
        }
        last = now;
    });
}

void StallWatch::start()
{
    clock.start();
    timer.start();
}

void StallWatch::stop()
{
    timer.stop();
}
