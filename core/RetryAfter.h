#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QMultiMap>

namespace orvanta {

// The value of the response header AName, its name matched without regard to
// case (HTTP/2 sends names in lower case, HTTP/1.1 servers as they like); the
// first when several came; empty when none did.
QByteArray HeaderValue(const QMultiMap<QByteArray, QByteArray>& AHeaders, QByteArrayView AName);

// How long a Retry-After value asks the client to wait, in ms, counted from
// ANow: a number of seconds or an HTTP date; -1 when the value says neither.
qint64 RetryAfterDelay(const QByteArray& AValue, const QDateTime& ANow);

// The wait a response's headers ask for (see RetryAfterDelay); -1 when none.
qint64 RetryAfterDelay(const QMultiMap<QByteArray, QByteArray>& AHeaders, const QDateTime& ANow);

} // namespace orvanta
