#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// One batch upload: local files into one folder of the user's cloud drive.
struct UploadCloudFileInfo
{
    QString path;
    QStringList fileList;
    QStringList extraList;
};

// Registered by name (not declared) so that it can be unregistered at shut-down.
typedef QVector<UploadCloudFileInfo> VECUPLOADCLOUDFILEINFO;
