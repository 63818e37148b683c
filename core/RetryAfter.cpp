#include "RetryAfter.h"

#include <QString>

#include <algorithm>

namespace orvanta {

QByteArray HeaderValue(const QMultiMap<QByteArray, QByteArray>& AHeaders, QByteArrayView AName) {
    // Ordered by name: the first of its names in any case.
    for (auto Header = AHeaders.cbegin(); Header != AHeaders.cend(); ++Header) {
        if (Header.key().compare(AName, Qt::CaseInsensitive) == 0)
            return Header.value();
    }
    return {};
}

qint64 RetryAfterDelay(const QByteArray& AValue, const QDateTime& ANow) {
    const QByteArray Value = AValue.trimmed();
    if (Value.isEmpty())
        return -1;
    bool Number = false;
    const qint64 Seconds = Value.toLongLong(&Number);
    if (Number)
        // A year stands for any longer wait, which the walk caps anyway; the
        // product of a huge value would overflow.
        return Seconds < 0 ? -1 : std::min<qint64>(Seconds, 365LL * 86400) * 1000;
    // An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") names its zone GMT, which the
    // e-mail date format that is otherwise the same leaves to an offset.
    QString Date = QString::fromLatin1(Value);
    if (Date.endsWith(QLatin1StringView(" GMT")))
        Date = Date.chopped(4) + QLatin1StringView(" +0000");
    const QDateTime When = QDateTime::fromString(Date, Qt::RFC2822Date);
    if (!When.isValid())
        return -1;
    return std::max<qint64>(ANow.msecsTo(When), 0);
}

qint64 RetryAfterDelay(const QMultiMap<QByteArray, QByteArray>& AHeaders, const QDateTime& ANow) {
    return RetryAfterDelay(HeaderValue(AHeaders, "Retry-After"), ANow);
}

} // namespace orvanta
