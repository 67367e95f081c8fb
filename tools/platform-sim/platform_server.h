// platform-sim's HTTP face: the SOAP service, its description, the admin
// routes and the object store, installed on one QHttpServer. Everything the
// program does but reading its command line, so that a test can serve the
// same platform from within its own process.
#pragma once

#include "object_store_routes.h"
#include "soap_platform.h"

#include <QByteArray>

class QHttpServer;

// The service description with its address set to 127.0.0.1:`port`.
QByteArray ServiceDescription(quint16 port);

// The routes of the SOAP platform: the operations at /webservice/ZelkService
// (POST, with or without "?wsdl"), the description (GET ?wsdl, its address
// read from `*boundPort` when asked), /_sim/soap/expire-tokens,
// /_sim/soap/fail?count=N (the next N operations answer HTTP 500 without an
// envelope) and /_sim/soap/stats. `platform` and `boundPort` must outlive the server.
void AddPlatformRoutes(QHttpServer& server, TSoapPlatform& platform, const quint16* boundPort);
