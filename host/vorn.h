#pragma once

#include "orbalis_global.h"
#include <QString>
#include <QStringList>

namespace vorn {
namespace product {
ORBALIS_EXPORT int versionID();
ORBALIS_EXPORT bool isSupported(const QString& feature);
ORBALIS_EXPORT bool isIndependentMode(bool defaultValue);
}

namespace i18n {
enum LangFormat { LangFormatShort = 0, LangFormatUnderscore = 1, LangFormatDash = 2 };
// The user's language, e.g. "zh_CN" for format 1.
ORBALIS_EXPORT QString language(LangFormat format, bool useUserSetting);
// The existing candidates for a language file, best first: <dir>/<lang>/<file>, then
// <dir>/default/<file>.
ORBALIS_EXPORT QStringList getFilePaths(const QString& dir, const QString& file,
                                        const QString& lang);
}

namespace dirs {
// The suite's launcher executable.
ORBALIS_EXPORT QString compactLaunchExePath();
}
}
