// One blocking HTTP exchange for every client of the core: the SOAP
// transport, the object store client and the tools.
//
// The exchange runs on a short-lived thread of its own with its own network
// access manager while the calling thread blocks, so no event of the caller's
// thread (a window's timer, a click, a queued call) is handled in the middle
// of it, and a caller without an event loop can call too. Safe to call from
// several threads at once.
//
// Every exchange is bounded three ways, so that a broken or hostile server
// can neither hold the caller nor fill its memory or disk: the silence
// between two pieces of the transfer, the time of the whole exchange and the
// size of the answer's body. Usage:
//
//   THttpRequest request;
//   request.method = "PUT";
//   request.url = QUrl("http://127.0.0.1:8080/score/a.jpg");
//   request.headers = {{"Content-Type", "image/jpeg"}};
//   request.bodyFile = "/data/Image/7/a.jpg";
//   const THttpReply reply = HttpExchange(request);
//   if (reply.failure == THttpFailure::None && reply.status == 200) { ... }
//
// A download straight into a file, never held in memory:
//
//   request.method = "GET";
//   request.responseFile = "/data/model/t.jpg";
//   request.maxBodyBytes = qint64(1) << 30;
//   request.deadlineMs = 10 * 60 * 1000;
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace tallisk {

// Whole-exchange limit unless the caller chooses one: long enough for any
// answer the core expects to be held in memory, short enough that a server
// sending a byte now and then gives a stuck call back.
inline constexpr int kHttpDefaultDeadlineMs = 120 * 1000;
// Body limit unless the caller chooses one; every body held in memory is
// bounded by it.
inline constexpr qint64 kHttpDefaultMaxBodyBytes = qint64(64) << 20;
// Largest body of a non-200 answer kept in memory when the request streams a
// 200 answer into a file: an error text, never a payload.
inline constexpr qint64 kHttpMaxErrorBodyBytes = qint64(1) << 20;

struct THttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // Sent as given, in this order.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body; ignored when bodyFile is set.
    QByteArray body;
    // A local file streamed as the body.
    QString bodyFile;
    // Where the body of a 200 answer goes instead of `body`: streamed into a
    // temporary file beside it, renamed over it only once the whole body has
    // arrived. On any failure, or any other status, the file stays as it was
    // and no temporary file is left; another status's body lands in `body`
    // (at most kHttpMaxErrorBodyBytes of it).
    QString responseFile;
    // Longest silence of the transfer before it is given up; 0: no limit.
    int transferTimeoutMs = 30000;
    // Longest time of the whole exchange before it is aborted, however
    // steadily bytes arrive; 0: no limit.
    int deadlineMs = kHttpDefaultDeadlineMs;
    // When above 0, the deadline grows by the time the answer's announced
    // body takes at this rate, once its header has arrived: a large download
    // gets the time its size needs, a small one stays bounded by deadlineMs.
    qint64 minBytesPerSecond = 0;
    // Largest body accepted, in memory or in `responseFile`; 0: no limit. A
    // larger one (announced or received) aborts the exchange.
    qint64 maxBodyBytes = kHttpDefaultMaxBodyBytes;
};

enum class THttpFailure {
    None,            // an HTTP answer arrived whole (any status)
    InvalidAddress,  // not an http or https URL; nothing was sent
    BodyFile,        // the body file cannot be opened; nothing was sent
    TimedOut,        // no answer within the transfer time-out or the deadline
    Network,         // connection refused, reset, host not found, answer cut off, ...
    TooLarge,        // the answer's body is larger than maxBodyBytes
    ResponseFile,    // the response file cannot be written
};

struct THttpReply {
    THttpFailure failure = THttpFailure::None;
    // HTTP status; 0 when no whole answer arrived.
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body, or empty when it went into the request's responseFile.
    QByteArray body;
    // The failure in words (Qt's text may name the address); empty on an
    // answer.
    QString error;
    // TimedOut by the deadline rather than by silence: another try would
    // likely take as long.
    bool pastDeadline = false;
};

// Sends the request (redirects are not followed, HTTP/1.1 only) and waits for
// the whole answer.
THttpReply HttpExchange(const THttpRequest& request);

}  // namespace tallisk
