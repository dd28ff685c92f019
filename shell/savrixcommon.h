#pragma once

#include <QIcon>
#include <QRect>
#include <QString>
#include <QVector>

class QFont;
struct KBackupFileRecord;
struct UserInfo;
class KCloudServiceInterface;

// Shared helpers of the pages: icons, sizes, document types, the suite's launcher,
// sign-in state and the auto-roaming texts.
// A base pixel size through the host's DPI scaling, rounded: style sheets ignore
// fractional pixel sizes, and layouts want whole pixels.
int scaledPx(double value);
// A scaled corner radius for a control of the given (scaled) height: never more than half
// of it, since Qt draws square corners when two radii exceed the height.
int scaledRadius(double radius, int height);
QString iconPath(const QString& name);
QIcon makeIcon(const QString& names);
QString gifPath(const QString& name);
QString fileSizeText(const QString& path);
int fileType(const QString& suffix);
bool openBackupFiles(const QVector<KBackupFileRecord>& files);
QRect textRect(const QFont& font, const QString& text);
// The width a label needs to show text whole: the ink can be narrower than the advance.
int textWidth(const QFont& font, const QString& text);

// The host's cloud service, asked anew on each use; null when the suite has none.
KCloudServiceInterface* cloudService();
bool isLoggedIn();
void getUserInfo(UserInfo& info);
QString userTypeText();
void showLogin();
void logout();
void openUrlSignedIn(const QString& url);
void setRoamingMode(bool on);

QString roamingName();
QString roamingText(const QString& text);
QString roamingFeatureName();
QString roamingDescription();
QString roamingRecommendText();
QString turnOnSyncText();

bool isCloudClientInstalled();
bool isCloudServiceRunning();
int randomNumber(int base, int range);
bool isIndependentMode();
