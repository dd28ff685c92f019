/*
 * Stands in for the cloud service in tests: getUserInfo hands out the record that signIn stored,
 * while callAsync, showLogin and logout leave a trace to check afterwards.
 */
#pragma once

#include "host/kcloudservice.h"

#include <QStringList>
#include <QVector>

// A cloud service that keeps a user record the test sets and notes every call it gets.
class RecordingCloudService : public KCloudServiceInterface
{
public:
    struct Call
    {
        QString method;
        QStringList args;
    };

    UserInfo user;
    QVector<Call> calls;
    int loginPrompts = 0;
    int logouts = 0;

    void signIn(const QString& name, const QString& avatar = QString())
    {
        // Starting from a fresh record keeps fields of an earlier sign-in from leaking into this
        // one.
        user = UserInfo();
        user.isLogin = true;
        user.nickName = name;
        user.avatarPath = avatar;
    }

    QString callAsync(const QString& method, const QStringList& args, QObject*,
                      const QString&) override
    {
        calls.append({method, args});
        // The size after the append is the id, so the first call returns "1".
        return QString::number(calls.size());
    }
    void getUserInfo(UserInfo& info) override { info = user; }
    void showLogin(int, const QString&, const QString&) override { ++loginPrompts; }
    void logout(const QString&) override { ++logouts; }
};
