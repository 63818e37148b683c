/*
 * Keeps a walk on its starting hosts: Begin stores them in HostOf's form, and Filter sorts links
 * by Admits, which compares in that same form.
 */
#include "LinkScope.h"

#include <QUrl>

namespace orvanta {

QString TLinkScope::HostOf(const QString& AURL) {
    const QUrl URL(AURL);
    if (!URL.isValid())
        return QString();
    const QString Scheme = URL.scheme().toLower();
    if (Scheme != QLatin1String("http") && Scheme != QLatin1String("https"))
        return QString();
    // The port is not part of the host, so example.com:8080 matches example.com.
    return URL.host(QUrl::EncodeUnicode).toLower();
}

void TLinkScope::Begin(const QStringList& AStartURLs) {
    // Set even when no start address yields a host; Admits then refuses every link.
    FBegun = true;
    FHosts.clear();
    FLeftOut.clear();
    FLeftOutSet.clear();
    for (const QString& URL : AStartURLs) {
        const QString Host = HostOf(URL);
        if (!Host.isEmpty() && !FHosts.contains(Host))
            FHosts.append(Host);
    }
}

bool TLinkScope::Admits(const QString& AURL) const {
    if (!FBegun)
        return true;
    const QString Host = HostOf(AURL);
    return !Host.isEmpty() && FHosts.contains(Host);
}

TURLArray TLinkScope::Filter(const TURLArray& AURLs) {
    TURLArray Admitted;
    Admitted.reserve(AURLs.size());
    for (const QString& URL : AURLs) {
        if (Admits(URL)) {
            Admitted.append(URL);
        } else if (!FLeftOutSet.contains(URL)) {
            // The set finds repeats quickly; the list keeps the order met.
            FLeftOutSet.insert(URL);
            FLeftOut.append(URL);
        }
    }
    return Admitted;
}

} // namespace orvanta
