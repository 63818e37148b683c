#pragma once

#include "URLList.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace orvanta {

// The two kinds of page a walk visits, one URL list each.
enum class TURLKind {
    ItemListPage,
    ItemPage,
};

// Told what a walk did, step by step, in the order it happened: enough to build
// the lists and the file's length again without the pages. Calls come on the
// walk's thread, inside the step; an observer that throws fails the step like
// any other failure in it. The observer is borrowed and must outlive the walk.
class IRMSItemWalkObserver {
public:
    virtual ~IRMSItemWalkObserver() = default;

    // A walk is about to begin writing AFileName: nothing of it is in the file
    // yet. An observer that throws keeps the walk from starting.
    virtual void WalkStarting(const QString& /*AFileName*/) {}
    // A walk begins: the file has been created with its header (AFileLength bytes),
    // AStartURL is the page it starts from, the only URL waiting, and ALocaleName
    // names the collation of both lists.
    virtual void WalkStarted(const QString& AFileName, const QString& AStartURL,
                             const QString& ALocaleName, qint64 AFileLength) = 0;
    // A list page was read: the URLs its links entered into each list (those not
    // held before), in the order they were entered.
    virtual void LinksEntered(const TURLArray& AItemListPageURLs, const TURLArray& AItemPageURLs) = 0;
    // An item's line is about to be appended to the file: its bytes, CR LF
    // included. Nothing of it is in the file yet; an observer that throws keeps
    // it out.
    virtual void LinePending(QByteArrayView /*ALine*/) {}
    // An item's line is in the file, which is now AFileLength bytes long; ALine
    // holds its bytes, CR LF included (empty when the sink does not say). The
    // URLFinished of that item follows at once.
    virtual void LineWritten(qint64 AFileLength, QByteArrayView ALine) = 0;
    // AURL's page was read. The walk moves the URL to the finished list of AKind
    // only once this has returned: an observer that throws leaves it waiting.
    virtual void URLFinished(TURLKind AKind, const QString& AURL) = 0;
    // The item page AURL is skipped: the walk finishes it without a line.
    virtual void ItemSkipped(const QString& /*AURL*/) {}
    // The walk goes on after a step of AKind for AURL failed part-way (Continue):
    // whatever that step did and the observer could not keep is kept now. True
    // when the step turned out done (its line is in the file), so that the walk
    // finishes AURL instead of reading it again. Throws when it still cannot
    // keep it; the walk then stays paused.
    virtual bool Settle(TURLKind /*AKind*/, const QString& /*AURL*/) { return false; }
    // Nothing waits any more: the walk has ended with every page read.
    virtual void WalkFinished() = 0;
};

} // namespace orvanta
