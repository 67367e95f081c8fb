#include "foundation/globals.h"

#include <QMutexLocker>

namespace tallisk {

TLoginInfo LoginInfo;
TPubBusinessInfo PubBusinessInfo;

QMutex LabelModelLock;
QMutex CourseInfoLock;
QMutex LocalTemplateLock;

TSignInFields TLoginInfo::signIn() const {
    QMutexLocker lock(&signInLock_);
    return signIn_;
}

void TLoginInfo::setSignIn(const TSignInFields& fields) {
    QMutexLocker lock(&signInLock_);
    signIn_ = fields;
}

QString TLoginInfo::userId() const {
    QMutexLocker lock(&signInLock_);
    return signIn_.UserID;
}

QString TLoginInfo::tokenId() const {
    QMutexLocker lock(&signInLock_);
    return signIn_.TokenID;
}

}  // namespace tallisk
