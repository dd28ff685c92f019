/*
 * Passes the optional parent to QObject, which deletes its children.
 */
#include "kcloudservice.h"

KCloudServiceInterface::KCloudServiceInterface(QObject* parent) : QObject(parent) {}
