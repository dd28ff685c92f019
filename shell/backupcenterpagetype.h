#pragma once

#include <QMetaType>

// The window's pages; pages pass these to the window in signals.
enum BackupCenterPageType {
    PageHome = 0,
    PageLocal = 1,
    PageCloud = 2,
    PageRepair = 3,
    PageCrashRecover = 4,
    PageSetup = 5,
    PageRecoverFinished = 6,
    PageOnTop = 10,
};
Q_DECLARE_METATYPE(BackupCenterPageType)

// The entry number of an open to the page it shows; unknown entries open the home page.
int pageTypeFromEntry(int entry);
// The page's name in usage events ("other" for types without a page of their own).
const char* pageTypeName(int pageType);
