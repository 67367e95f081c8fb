// The object store half of platform-sim: PUT and GET of the objects of one
// bucket, kept as files under a folder, with the version-1 header signature
// checked against the configured key.
//
// Object requests are those signed with the "OSS " scheme, whatever their
// path, so these routes never shadow the server's other routes. Unsigned
// requests are left to them (usually the missing handler's 404).
//
// Admin routes for tests (no signature):
//   POST /_sim/oss/fail?count=N[&status=S]  the next N object requests answer
//                                           S (default 500) without effect
//   GET  /_sim/oss/stats                    {"requests": object requests so
//                                           far, "failNext": N left,
//                                           "lastHeaders": {name: value} of
//                                           the last object request}
#pragma once

#include <QString>

class QHttpServer;

struct ObjectStoreOptions {
    QString folder;  // objects live at folder + "/" + key
    QString bucket;
    QString accessKeyId;
    QString accessKeySecret;
};

void addObjectStoreRoutes(QHttpServer& server, const ObjectStoreOptions& options);
