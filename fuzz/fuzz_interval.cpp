// Feeds arbitrary texts to the interval boxes' clean-up and reading: the clean-up is
// stable, and an accepted interval lies between 0 and 11:59 and came from digits only.

#include "fuzzcheck.h"
#include "pages/kbackupmodeitem.h"

namespace {
// Compares with ASCII 0 to 9, since QChar::isDigit() would also let digits of other scripts
// through. An empty text passes.
bool digitsOnly(const QString& text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList parts = fuzzcheck::lines(data, size);
    // value() gives an empty text for a line that is not there, so an input without a newline
    // tests hours with empty minutes.
    const QString hours = parts.value(0);
    const QString minutes = parts.value(1);
    for (const QString& box : {hours, minutes}) {
        const QString clean = KBackupModeItem::normalizeInterval(box);
        // Cleaning a cleaned text again must change nothing.
        fuzzcheck::check(KBackupModeItem::normalizeInterval(clean) == clean, "clean-up is stable", box);
        fuzzcheck::check(clean == box || box.isEmpty() || box.startsWith(QLatin1Char('0')),
                         "only empty or leading-zero texts change", box);
        fuzzcheck::check(!clean.isEmpty(), "clean text not empty", box);
    }
    const int interval = KBackupModeItem::parseInterval(hours, minutes);
    const QString both = hours + QLatin1Char('|') + minutes;
    // The upper end is 11 * 60 + 59 = 719 minutes, and -1 is the one negative answer allowed; the
    // digit check below applies from 0 upwards.
    fuzzcheck::check(interval >= -1 && interval <= 11 * 60 + 59, "interval in range", both);
    if (interval >= 0)
        fuzzcheck::check(digitsOnly(hours) && digitsOnly(minutes) && hours.size() <= 2 && minutes.size() <= 2,
                         "accepted from digits only", both);
    return 0;
}
