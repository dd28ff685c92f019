/*
 * Checks that a stored roaming name that is not valid Base64 gives way to a default name, on its
 * own and inside the recommendation text.
 */
#include "host/ksettings.h"
#include "shell/savrixcommon.h"
#include "tests/common/savrixtestmain.h"

#include <QtTest>

class tst_RoamingName : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void invalidBase64FallsBackToDefault();
};

void tst_RoamingName::invalidBase64FallsBackToDefault()
{
    {
        // The inner scope ends this object before roamingName() reads the value.
        KOvixCloudSettings settings;
        settings.setValue(QStringLiteral("NimboRoamingName"), QStringLiteral("%%not base64%%"));
    }
    QCOMPARE(roamingName(), QStringLiteral("文档云同步"));
    // The texts that embed the name use the fallback too.
    QVERIFY(roamingRecommendText().contains(QStringLiteral("文档云同步")));
    QVERIFY(!roamingFeatureName().isEmpty());
}

SAVRIX_TEST_MAIN(tst_RoamingName)
#include "tst_roamingname.moc"
