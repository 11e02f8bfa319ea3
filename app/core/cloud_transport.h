#pragma once
// What the cloud's operations share below `Cloud::_call`: the request to the
// service's address with its TLS settings, one exchange within the two time
// limits, and the decoding of an answer. Private to the cloud unit.

#include "app/shared/http.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>

namespace lumavex::cloud_detail {

struct Answer {
    int status = 0;
    http::Headers headers;
    QByteArray body;
};

// The base URL followed by `path`, which is sent as given.
QUrl cloudUrl(const QString& path);
// A request to `path` with the cloud's TLS settings and no headers yet.
http::Request cloudRequest(const QByteArray& method, const QString& path);
// Status and headers within `headerTimeout`, then the body within
// `bodyTimeout`; throws CloudError code 0 when no whole answer came.
QCoro::Task<Answer> exchange(http::Request request, std::chrono::milliseconds headerTimeout,
                             std::chrono::milliseconds bodyTimeout);
// Throws CloudFormatError for bytes that are not UTF-8.
QString decodeUtf8(const QByteArray& bytes);
// Without the white space around it.
QString trimSpace(const QString& text);

} // namespace lumavex::cloud_detail
