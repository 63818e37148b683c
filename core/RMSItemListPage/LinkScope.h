#pragma once

#include "URLList.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace orvanta {

// The links a walk may load: only the back-office's own. A page that shows what
// others wrote (a caption, a message) can carry a link that matches the
// patterns; loaded, it would put another site's items into the file, read a
// local file or run a script in the back-office's page. So a link is entered
// only when it is an http or https address whose host name is one of the
// walk's hosts (the start page's); every other one is left out and kept, once
// each, to be told at the walk's end.
class TLinkScope final {
public:
    // Admits every link until Begin: for states used without a walk.
    TLinkScope() = default;

    // A new walk from the pages AStartURLs name (the start page's address and
    // the one it was asked for, say): their hosts are the walk's, and nothing is
    // left out yet.
    void Begin(const QStringList& AStartURLs);

    // Whether AURL is an http or https address on one of the walk's hosts.
    bool Admits(const QString& AURL) const;
    // The links of AURLs that are admitted, in their order; the others are
    // recorded as left out.
    TURLArray Filter(const TURLArray& AURLs);

    // The links left out since Begin, once each, in the order they were met.
    QStringList LeftOut() const { return FLeftOut; }
    QStringList Hosts() const { return FHosts; }

    // The host name of AURL as it is compared: in ASCII form, lower case; empty
    // when AURL is no http or https address.
    static QString HostOf(const QString& AURL);

private:
    bool FBegun = false;
    QStringList FHosts;
    QStringList FLeftOut;
    QSet<QString> FLeftOutSet;
};

} // namespace orvanta
