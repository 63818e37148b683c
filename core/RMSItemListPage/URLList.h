#pragma once

#include "URLComparison.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace orvanta {

// A URL array: the links found on a page, in the order the extractor gives.
using TURLArray = QStringList;

// The URLs of one kind of page for one walk: those still waiting and those
// visited. A URL enters once per walk (letter case ignored, the form offered first
// kept), and the next URL handed out is always the smallest waiting one under the
// URL comparison.
//
// Both lists are kept sorted by the URL's collation key in a two-level structure
// (a sorted index of sorted blocks of at most a few hundred entries): lookups are
// binary searches, an insertion moves at most one block's entries, and the index
// is small enough to stay in the processor's cache for lists of a large shop.
class TURLList final {
public:
    // Uses the collation of the user's locale at the moment of creation.
    TURLList();
    explicit TURLList(std::shared_ptr<const TURLCollation> ACollation);
    virtual ~TURLList();
    TURLList(const TURLList&) = delete;
    TURLList& operator=(const TURLList&) = delete;

    void Clear();
    // Enters AURL into the waiting list unless either list holds an equal URL;
    // true when it was entered.
    bool Add(const QString& AURL);
    // The one-URL Add for each element, in array order.
    void Add(const TURLArray& AURLs);
    // The smallest waiting URL; empty when none waits (an empty URL may wait too:
    // test IsEmpty). The reference holds until the list is next changed.
    const QString& GetFirstURL() const;
    // True when no URL waits; finished URLs do not count.
    bool IsEmpty() const;
    // Moves the first waiting URL to the finished list; nothing when none waits.
    void FinishFirstUrl();
    // Moves the waiting URL equal to AURL to the finished list; false, and nothing
    // changed, when no such URL waits.
    bool FinishURL(const QString& AURL);
    // The first ACount waiting URLs (fewer when fewer wait), smallest first.
    TURLArray GetFirstURLs(qsizetype ACount) const;
    // Whether either list holds a URL equal to AURL: whether Add would leave
    // the lists as they are.
    bool Contains(const QString& AURL) const;

    qsizetype WaitingCount() const;
    qsizetype FinishedCount() const;
    const TURLCollation& Collation() const { return *FCollation; }
    std::shared_ptr<const TURLCollation> SharedCollation() const { return FCollation; }

private:
    class TSortedList;
    friend class TSortedList;

    TURLCollation::TKey MakeKey(const QString& AURL);
    std::uint64_t SliceOf(const TURLCollation::TKey& AKey) const;
    void SetCommonLength(size_t ALength);

    std::shared_ptr<const TURLCollation> FCollation;
    std::unique_ptr<TSortedList> FWaitingList;
    std::unique_ptr<TSortedList> FFinishedList;
    // Length of the beginning that every key entered since the last Clear shares
    // with FReferenceKey. The URLs of a walk share a long beginning (scheme, host,
    // path), so the entries keep the eight key bytes after it, and most
    // comparisons end there. Keys of the two forms differ in their first byte,
    // so while it is above zero all keys have one form and compare as bytes.
    TURLCollation::TKey FReferenceKey;
    size_t FCommonLength = 0;
};

} // namespace orvanta
