// Feeds arbitrary command lines to the demo host's option parser: it answers Ok, Help or
// Error, gives a reason with every Error, and what it accepts is in range.

#include "fuzzcheck.h"
#include "ravovuoptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One argument a line, after the program's own name.
    QStringList arguments = fuzzcheck::lines(data, size);
    arguments.prepend(QStringLiteral("ravovu"));
    const QString all = arguments.join(QLatin1Char('\n'));
    RavovuOptions options;
    const RavovuOptions::Result result = options.parse(arguments);
    fuzzcheck::check(result == RavovuOptions::Ok || result == RavovuOptions::Help
                         || result == RavovuOptions::Error, "known result", all);
    fuzzcheck::check((result == RavovuOptions::Error) == !options.errorText().isEmpty(),
                     "a reason with every error", all);
    if (result == RavovuOptions::Ok) {
        fuzzcheck::check(options.uploadRate >= 0 && options.waitMs >= 0 && options.scale >= 0,
                         "no negative amounts", all);
    }
    return 0;
}
