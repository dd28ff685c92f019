#pragma once

#include "orbalis_global.h"
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

// The host's answer to a cloud request: a map from key to string.
class ORBALIS_EXPORT KRpcResponse
{
public:
    KRpcResponse() = default;
    explicit KRpcResponse(const QMap<QString, QString>& values) : m_values(values) {}

    // A missing key reads as an empty string.
    QString value(const QString& key) const { return m_values.value(key); }
    void insert(const QString& key, const QString& value) { m_values.insert(key, value); }
    const QMap<QString, QString>& values() const { return m_values; }

private:
    QMap<QString, QString> m_values;
};
Q_DECLARE_METATYPE(KRpcResponse)

// The host's record of the signed-in user; a fresh record says nobody is signed in.
struct UserInfo
{
    bool isLogin = false;
    QString nickName;
    QString avatarPath;
    QString avatarPathBackup;
    QString userId;
};

// The suite's cloud-document service as the host application offers it. An answer arrives
// later on the GUI thread as a call of the receiver's slot named replySlot with
// (bool bOk, const QString& taskId, const KRpcResponse& reponse).
class ORBALIS_EXPORT KCloudServiceInterface : public QObject
{
    Q_OBJECT
public:
    explicit KCloudServiceInterface(QObject* parent = nullptr);

    virtual QString callAsync(const QString& method, const QStringList& args, QObject* receiver,
                              const QString& replySlot) = 0;
    virtual void getUserInfo(UserInfo& info) = 0;
    virtual void showLogin(int from, const QString& arg1, const QString& arg2) = 0;
    virtual void logout(const QString& reason) = 0;

Q_SIGNALS:
    void userInfoChange(int reason);
    void logincancel();
    void disconnected();
};
