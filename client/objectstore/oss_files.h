// The object store as the rest of the client uses it: one file in, one file
// out, under the keys "score/" + folder + file name. The account comes from
// config.ini section OSS (Endpoint, Bucket, AccessKeyId, AccessKeySecret,
// Vhost, UseSSL). Each call makes its own store client; neither raises.
#pragma once

#include "objectstore/ali_oss.h"

#include <QString>

namespace tallisk {

// Folders under "score/" of the subject title images and the update files.
inline constexpr const char* kOssTitleFolder = "model";
inline constexpr const char* kOssUpdateFolder = "Tallisk";

struct TOssAccount {
    QString endpoint;
    QString bucket;
    QString accessKeyId;
    QString accessKeySecret;
    QString vhost;
    bool useSsl = false;
};

// The account as configured now.
TOssAccount ReadOssAccount();

// "score/" + the folder without one leading "/" and with a trailing "/" +
// the local file's name (after its last "/" or "\"). An empty folder adds
// nothing between the prefix and the name.
QString OssObjectKey(const QString& folder, const QString& localFile);

// Fetches the object into `localFile`, streamed through a temporary file
// beside it. The file is replaced only after a 200 answer, as a whole: a
// failed download leaves it as it was. Errors, refused keys (see
// OssObjectKeyProblem) and any answer other than 200 (its status and key) are
// logged as "AliOssGetFile". `wait` replaces the sleep between attempts.
bool AliOssGetFile(const QString& folder, const QString& localFile, const TRetryWait& wait = {});

// Sends `localFile`, streamed from the disk, with the content type of its
// extension. Any answer other than 200, any error and a refused key are logged
// as "AliOssPutFile"; `problem`, when given, receives what failed.
struct TStoreProblem {
    bool answered = true;  // false: the store was not reached (no answer at all)
    QString text;          // the operator's words: not reached (and why), its answer, the error
};
bool AliOssPutFile(const QString& folder, const QString& localFile, const TRetryWait& wait = {},
                   TStoreProblem* problem = nullptr);

}  // namespace tallisk
