#pragma once

#include "URLComparison.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>

namespace orvanta {

// A URL array: the links found on a page, in the order the extractor gives.
using TURLArray = QStringList;

// The URLs of one kind of page for one walk: those still waiting and those
// visited. A URL enters once per walk (letter case ignored, the form offered first
// kept), and the next URL handed out is always the smallest waiting one under the
// URL comparison.
//
// Both lists are balanced trees keyed by the URL's collation key, so lookups,
// insertions and taking the first entry cost O(log n) and no entry ever moves.
class TURLList final {
public:
    // Uses the collation of the user's locale at the moment of creation.
    TURLList();
    explicit TURLList(std::shared_ptr<const TURLCollation> ACollation);
    virtual ~TURLList() = default;
    TURLList(const TURLList&) = delete;
    TURLList& operator=(const TURLList&) = delete;

    void Clear();
    // Enters AURL into the waiting list unless either list holds an equal URL.
    void Add(const QString& AURL);
    // The one-URL Add for each element, in array order.
    void Add(const TURLArray& AURLs);
    // The smallest waiting URL; empty when none waits (an empty URL may wait too:
    // test IsEmpty).
    QString GetFirstURL() const;
    // True when no URL waits; finished URLs do not count.
    bool IsEmpty() const { return FWaitingList.empty(); }
    // Moves the first waiting URL to the finished list; nothing when none waits.
    void FinishFirstUrl();

    qsizetype WaitingCount() const { return static_cast<qsizetype>(FWaitingList.size()); }
    qsizetype FinishedCount() const { return static_cast<qsizetype>(FFinishedList.size()); }
    const TURLCollation& Collation() const { return *FCollation; }

private:
    // key -> the URL as first offered
    using TSortedList = std::map<std::string, QString, std::less<>>;

    std::shared_ptr<const TURLCollation> FCollation;
    TSortedList FWaitingList;
    TSortedList FFinishedList;
};

} // namespace orvanta
