/*
 * Maps entry numbers to pages and pages to event names. The two numberings differ: entry 1 opens
 * the cloud page, whose enum value is 2, so entries must go through pageTypeFromEntry().
 */
#include "backupcenterpagetype.h"

int pageTypeFromEntry(int entry)
{
    switch (entry) {
    case 0: return PageHome;
    case 1: return PageCloud;
    case 2: return PageRepair;
    case 3: return PageCrashRecover;
    case 4: return PageLocal;
    case 10: return PageOnTop;
    default: return PageHome;
    }
}

const char* pageTypeName(int pageType)
{
    switch (pageType) {
    case PageHome: return "home";
    case PageLocal: return "local";
    case PageCloud: return "cloud";
    case PageRepair: return "repair";
    case PageCrashRecover: return "crashRecover";
    case PageSetup: return "setup";
    // Also reached by PageRecoverFinished and PageOnTop.
    default: return "other";
    }
}
