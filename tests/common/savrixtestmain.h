#pragma once

// The main function of a test executable: a KCoreApplication named "ovixoffice" (the name
// the add-on checks for write-through), the offscreen platform unless another one is
// asked for, the stand-in's environment switches cleared, and a temporary profile that
// lives for the whole run.
//
//     SAVRIX_TEST_MAIN(tst_Foo)
//
// A test that wants a profile of its own per test function keeps a SavrixTestProfile
// (below) for as long as it needs it.

#include "host/kcoreapplication.h"
#include "host/standin/kprofile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A fresh, empty profile folder for as long as the object lives; the previous profile is
// put back afterwards.
class SavrixTestProfile
{
public:
    SavrixTestProfile() : m_previous(orbalis::profileDirOverride())
    {
        orbalis::setProfileDir(m_dir.path());
    }
    ~SavrixTestProfile() { orbalis::setProfileDir(m_previous); }
    SavrixTestProfile(const SavrixTestProfile&) = delete;
    SavrixTestProfile& operator=(const SavrixTestProfile&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

namespace savrixtest {
// The user's own settings of the stand-in must not leak into a test run.
inline void clearStandInEnvironment()
{
    for (const char* name : {"RAVOVU_HOME", "RAVOVU_DPI_SCALE", "RAVOVU_LANG", "RAVOVU_LAUNCHER"})
        qunsetenv(name);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
}

#define SAVRIX_TEST_MAIN(TestClass)                                                         \
    int main(int argc, char** argv)                                                         \
    {                                                                                       \
        savrixtest::clearStandInEnvironment();                                              \
        QCoreApplication::setApplicationName(QStringLiteral("ovixoffice"));                 \
        KCoreApplication app(argc, argv);                                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                            \
        app.setApplicationName(QStringLiteral("ovixoffice"));                               \
        std::unique_ptr<SavrixTestProfile> profile(new SavrixTestProfile);                  \
        if (!profile->isValid())                                                            \
            return 1;                                                                       \
        int status = 0;                                                                     \
        {                                                                                   \
            TestClass tc;                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                      \
            status = QTest::qExec(&tc, argc, argv);                                         \
        }                                                                                   \
        return status;                                                                      \
    }

namespace savrixtest {
template <typename TestClass>
int runTests(int argc, char** argv)
{
    clearStandInEnvironment();
    QCoreApplication::setApplicationName(QStringLiteral("ovixoffice"));
    KCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    app.setApplicationName(QStringLiteral("ovixoffice"));
    std::unique_ptr<SavrixTestProfile> profile(new SavrixTestProfile);
    if (!profile->isValid())
        return 1;
    TestClass tc;
    return QTest::qExec(&tc, argc, argv);
}
}

// As SAVRIX_TEST_MAIN, but a run whose first argument is childFlag returns
// child(argc, argv) instead: for checks that need a process of their own, such as what
// happens when the application object or the process ends.
#define SAVRIX_TEST_MAIN_WITH_CHILD(TestClass, childFlag, child)                            \
    int main(int argc, char** argv)                                                         \
    {                                                                                       \
        if (argc > 1 && qstrcmp(argv[1], childFlag) == 0)                                   \
            return child(argc, argv);                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                          \
        return savrixtest::runTests<TestClass>(argc, argv);                                 \
    }
