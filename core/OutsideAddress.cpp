/*
 * Decides by the parsed scheme, refusing whatever no rule names.
 */
#include "OutsideAddress.h"

#include <QUrl>

namespace orvanta {

bool MayOpenAddress(const QString& AURL, TAddressOrigin AOrigin) {
    const QUrl URL(AURL);
    if (!URL.isValid() || URL.isRelative())
        return false;
    const QString Scheme = URL.scheme().toLower();
    // An address such as "http:page" has the scheme but no host, so it is refused.
    if (Scheme == QLatin1String("http") || Scheme == QLatin1String("https"))
        return !URL.host().isEmpty();
    return Scheme == QLatin1String("file") && AOrigin == TAddressOrigin::CommandLine;
}

} // namespace orvanta
