// One blocking HTTP exchange for every client of the core: the SOAP
// transport, the object store client and the tools.
//
// The exchange runs on a short-lived thread of its own with its own network
// access manager while the calling thread blocks, so no event of the caller's
// thread (a window's timer, a click, a queued call) is handled in the middle
// of it, and a caller without an event loop can call too. Safe to call from
// several threads at once. Usage:
//
//   THttpRequest request;
//   request.method = "PUT";
//   request.url = QUrl("http://127.0.0.1:8080/score/a.jpg");
//   request.headers = {{"Content-Type", "image/jpeg"}};
//   request.bodyFile = "/data/Image/7/a.jpg";
//   const THttpReply reply = HttpExchange(request);
//   if (reply.failure == THttpFailure::None && reply.status == 200) { ... }
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace tallisk {

struct THttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // Sent as given, in this order.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body; ignored when bodyFile is set.
    QByteArray body;
    // A local file streamed as the body.
    QString bodyFile;
    // Longest silence of the transfer before it is given up; 0: no limit.
    int transferTimeoutMs = 30000;
    // Longest time of the whole exchange before it is aborted; 0: no limit.
    int deadlineMs = 0;
};

enum class THttpFailure {
    None,            // an HTTP answer arrived (any status)
    InvalidAddress,  // not an http or https URL; nothing was sent
    BodyFile,        // the body file cannot be opened; nothing was sent
    TimedOut,        // no answer within the transfer time-out or the deadline
    Network,         // connection refused, reset, host not found, ...
};

struct THttpReply {
    THttpFailure failure = THttpFailure::None;
    // HTTP status; 0 when no answer arrived.
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Qt's text of the failure (it may name the address); empty on an answer.
    QString error;
};

// Sends the request (redirects are not followed, HTTP/1.1 only) and waits for
// the whole answer.
THttpReply HttpExchange(const THttpRequest& request);

}  // namespace tallisk
