#pragma once

#include "RMSItemListPage/LinkScope.h"
#include "RMSItemListPage/RMSItemWalkObserver.h"
#include "RMSItemListPage/URLList.h"
#include "RMSItemListPage/WebBrowserState.h"
#include "SpreadsheetValues.h"
#include "WalkPace.h"
#include "WebBrowser.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace orvanta {

class TRMSItemPageList;

// How far a walk has come.
struct TRMSItemWalkProgress {
    qsizetype LinesWritten = 0;   // item pages read, one line each
    qsizetype ItemPagesKnown = 0; // item URLs found so far, read, skipped or waiting
    qsizetype ItemsSkipped = 0;   // item pages skipped in this walk: no line
    qsizetype ListPagesRead = 0;
    qsizetype ListPagesKnown = 0;
    qint64 Elapsed = 0;   // ms since Start
    qint64 Remaining = -1; // ms, estimated once no list page waits; -1 before
    qsizetype LinksLeftOut = 0; // matched links off the back-office, not loaded
    // Pages read at the browser's settle bound, requests of their own still going.
    qsizetype PagesUnsettled = 0;
};

// A walk of the window: drives the page states with the browser's
// notifications and keeps a long walk going through the faults that come with
// hours of page loads.
//
// - Only the notification of the request the walk is waiting for runs a step:
//   its document must carry the number the browser gave that Navigate. The
//   user's own browsing, frames and reports of loads that were superseded,
//   stopped or dropped are no steps and no failures.
// - A load that fails, takes longer than the time limit, is served with an HTTP
//   error status or lacks what its step needs is requested again after a pause,
//   once per pause in the retry pauses. A load past the time limit is stopped
//   first; its stopped status never counts.
// - The back-office sets the pace: a refusal (HTTP 429 or 503) makes every
//   request wait for a growing time (or as long as the back-office asked) and
//   uses up no retry, and the pages in flight adapt (see TWalkPace).
// - An item page that answers 404 or 410 every time it is asked for no longer
//   exists: it is skipped, in the open (no line, finished as skipped, told to
//   the observer and listed). Any other item page whose retries are spent may be
//   skipped by the user. A list page is never skipped.
// - With patience set (an unattended export), failed loads and server errors
//   that outlast the retries are met with further, doubling pauses until their
//   total reaches the patience; the host's pauses after refusals count towards
//   it, and a refusal once it is spent pauses the walk.
// - Only the back-office's own links are entered: http or https to the start
//   page's host. Any other link the patterns match is left out, and listed
//   (LeftOutURLs) so that the end can say so.
// - The walk pauses, its URL still waiting, when the retries are spent, when the
//   page came back under another address and lacks what its step needs (the
//   sign-in page once the session has ended), when the browser is refused its
//   credentials or a certificate, and when a line cannot be written. Continue
//   requests the waiting URL again.
//
// Everything runs on the thread of the browser's notifications; the walk never
// raises from a notification, a timer or Continue: failures become a pause, and
// those a person must read are also told through Failed.
class TRMSItemWalk final : public QObject {
    Q_OBJECT

public:
    enum class TRunState {
        None,     // no walk has started
        Running,  // a page is loading, or a retry waits its pause
        Paused,   // waits for Continue or Stop
        Finished, // every page was read
        Stopped,
    };
    Q_ENUM(TRunState)

    // The lists are borrowed and must outlive the walk; they are emptied at
    // every Start and kept when a walk ends.
    TRMSItemWalk(IWebBrowser& AWebBrowser, TURLList& AItemListPageURLList,
                 TURLList& AItemPageURLList, QObject* AParent = nullptr);
    ~TRMSItemWalk() override;
    Q_DISABLE_COPY_MOVE(TRMSItemWalk)

    // Borrowed; none by default. Takes effect at the next Start.
    void SetObserver(IRMSItemWalkObserver* AObserver) { FObserver = AObserver; }
    // How long a requested page may take to load, in ms; also for the load under
    // way, counted from its request.
    void SetTimeLimit(int AMilliseconds);
    int TimeLimit() const { return FTimeLimit; }
    // How long the walk waits for the stopped status of a load it stopped at the
    // time limit before it requests the page again, in ms: a load stopped before
    // it began reports nothing.
    void SetStopGrace(int AMilliseconds) { FStopGrace = std::max(AMilliseconds, 0); }
    // The pause before each retry of one page, in ms; their number is the number
    // of retries.
    void SetRetryPauses(const QList<int>& AMilliseconds) { FRetryPauses = AMilliseconds; }
    QList<int> RetryPauses() const { return FRetryPauses; }
    // The most pages in flight, as the user set it (at least 1); takes effect at once.
    void SetPagesInFlight(int APages);
    // The pages in flight the walk allows itself now: the setting or fewer.
    int PagesInFlight() const { return FPace.PagesInFlight(); }
    const TWalkPace& Pace() const { return FPace; }
    // The pause after a refusal, in ms: AFirst, doubling up to AMost.
    void SetRefusalPauses(int AFirst, int AMost) { FPace.SetRefusalPauses(AFirst, AMost); }
    // Where the pace takes its time from (a steady clock unless replaced).
    void SetPaceClock(TWalkPace::TClock AClock) { FPace.SetClock(std::move(AClock)); }
    // For a walk nobody watches: how long, in ms, further pauses may add up to
    // once the retries of a page that fails to load or is served with a server
    // error are spent; the first is AFirst ms and each next one twice as long.
    // The host's pauses after refusals count towards it too: a refusal once it
    // is spent pauses the walk. Unset (a person watches), or 0: the walk pauses
    // for the user when the retries are spent; unset, it waits out every
    // host's pause, and 0, none.
    void SetPatience(qint64 ATotal, int AFirst = 30000);

    // Begins a new walk to AFileName from the document the browser shows, which
    // must have loaded and be an HTML document: otherwise this throws, creates no
    // file and leaves a walk under way as it was. So does a file that cannot be
    // created. Then the page shown is read as the first list page; a page
    // without links ends the walk at once. With ADocument the walk starts from
    // that document instead of the one shown now (which may have moved on
    // since ADocument was checked).
    void Start(const QString& AFileName, TDocumentPtr ADocument = nullptr);
    // Picks up a walk that was cut off, as the lists hold it (refilled from its
    // journal): its lines so far are in AFileName, which the walk goes on
    // appending to, and the first waiting URL is requested. ASkippedURLs are the
    // items it skipped before it was cut off, in that order; AStartURL is the
    // page it began on, whose host its links must be on (without it, the first
    // waiting URL's). Leaves a walk under way as it was and returns false when
    // nothing waits.
    //
    // With APace, the pages in flight go on from that pace (a walk stopped after
    // refusals) rather than from the setting.
    bool Resume(const QString& AFileName, const QStringList& ASkippedURLs = {},
                const QString& AStartURL = {}, const TWalkPace* APace = nullptr);
    // The back-office's pause outlives a stop and a new walk: the next request,
    // of this walk or of the next Start or Resume, waits AMilliseconds first, as
    // in a host pause. 0 holds nothing.
    void HoldNextRequest(qint64 AMilliseconds) { FHoldNext = std::max<qint64>(AMilliseconds, 0); }
    // A document has completed in the browser.
    void DocumentComplete();
    // Ends a running or paused walk; the lists and the file stay as they are.
    void Stop();
    // Paused: has the observer settle the step that failed (a line written whose
    // record is missing is recorded, not written again), then requests the
    // waiting URL again and goes on; stays paused when the observer cannot.
    // Waiting for a retry: retries at once. During a host pause nothing: pressing
    // the back-office that refused is what gets a shop's account locked.
    // Otherwise nothing.
    void Continue();
    // Paused with the retries of an item page spent (CanSkip): finishes it as
    // skipped, without a line, and goes on with the next URL. Otherwise nothing.
    void Skip();
    bool CanSkip() const { return FRunState == TRunState::Paused && FCanSkip; }
    // The item URLs skipped in this walk, in the order they were skipped.
    QStringList SkippedURLs() const { return FSkippedURLs; }
    // The links of this walk's list pages that were not entered, since they lead
    // off the back-office: once each, in the order they were met.
    QStringList LeftOutURLs() const { return FLinkScope.LeftOut(); }
    // What the file of the walk that finished last holds that a spreadsheet may
    // not take as text; counted from the whole file when the walk finished (none
    // when it could not be read).
    TSpreadsheetValues SpreadsheetValues() const { return FSpreadsheetValues; }
    // What the end of the walk that finished last has to say besides its lines,
    // one sentence each: the links left out, the values a spreadsheet may not
    // take as text. Empty when there is nothing to say.
    QStringList EndNotes() const;

    // The back-office refused a page (429 or 503) and every request waits: the ms
    // left, or -1 when no host pause runs.
    qint64 HostPauseLeft() const;
    bool InHostPause() const { return FHostPause; }
    // Running, with a retry waiting its pause (no host pause): Continue retries at once.
    bool WaitingToRetry() const
    {
        return FRunState == TRunState::Running && !FHostPause && FRetryTimer.isActive();
    }
    // Ends a host pause now, as its time running out does: for tests, which cannot
    // wait as long as a back-office asks.
    void EndHostPause();

    TRunState RunState() const { return FRunState; }
    // Why the walk is paused or retrying; empty otherwise.
    QString Reason() const { return FReason; }
    TRMSItemWalkProgress Progress() const;
    // The URL whose page the walk waits for, or will request on Continue; empty
    // when none.
    QString PendingURL() const;
    // The first ACount item URLs still waiting, in the order the walk will
    // request them (from the next one on).
    TURLArray WaitingItemURLs(qsizetype ACount) const;

Q_SIGNALS:
    void RunStateChanged(orvanta::TRMSItemWalk::TRunState ARunState);
    void ReasonChanged(const QString& AReason);
    // After every step, and whenever the counts may have changed.
    void ProgressChanged();
    // A failure a person should read (a line that cannot be written, a page the
    // browser refuses to load); the walk has paused.
    void Failed(const QString& AMessage);
    // The walk has asked the browser for AURL.
    void Requested(const QString& AURL);
    // The pages in flight the walk allows itself have changed.
    void PagesInFlightChanged(int APages);
    // A host pause has begun or ended.
    void HostPauseChanged(bool AInHostPause);

private:
    // Makes AWebBrowserState, with ARMSItemPageList, the walk under way, running.
    void BeginWalk(const std::shared_ptr<IRMSItemPageList>& ARMSItemPageList,
                   std::shared_ptr<IWebBrowserState> AWebBrowserState);
    void Request();
    // Tells the browser the walk's next requests after the pending one; with
    // AOnlyWhenChanged only when they differ from those it was told last.
    void NameNextPages(bool AOnlyWhenChanged);
    // The item URLs the step of the list page AListURL will enter, the first
    // ACount of them in the walk's order, once the browser has read that page
    // ahead; none before.
    TURLArray ItemURLsBehind(const QString& AListURL, qsizetype ACount);
    void AheadRead();
    // With AFixed, the step reads that document rather than the browser's.
    void RunStep(const TDocument& ADocument, const TDocumentPtr& AFixed = nullptr);
    // What a failed attempt says about its page.
    enum class TFault {
        Other,
        Gone,   // 404 or 410: the page does not exist
        Outage, // the back-office or the way to it is down: a failed load, a 5xx
    };
    void Retry(const QString& AReason, TFault AFault = TFault::Other);
    void Refused(const TDocument& ADocument);
    // Holds every request for AMilliseconds, as after a refusal, with AReason.
    void HoldRequests(qint64 AMilliseconds, const QString& AReason);
    void StoppedLoad();
    // Finishes the pending item URL as skipped and goes on; false when the
    // observer failed (the walk has paused).
    bool SkipPending();
    // The walk under way goes on from what the lists hold waiting.
    void GoOnFromLists();
    void SetPace(const std::function<void(TWalkPace&)>& AChange);
    void Pause(const QString& AReason);
    void Fail(const QString& AMessage);
    // Before Continue goes on: has the observer settle the step that failed;
    // false, paused and told, when it cannot.
    bool SettleStep();
    void Finish();
    void TimeLimitReached();
    void SetRunState(TRunState ARunState);
    void SetReason(const QString& AReason);
    void SetHostPause(bool AHostPause);
    void EndWalk();

    IWebBrowser& FWebBrowser;
    TURLList& FItemListPageURLList;
    TURLList& FItemPageURLList;
    TLinkScope FLinkScope;
    QString FFileName; // of the walk under way
    TSpreadsheetValues FSpreadsheetValues;
    IRMSItemWalkObserver* FObserver = nullptr;
    IRMSItemWalkObserver* FWalkObserver = nullptr; // the observer of the walk under way
    int FTimeLimit = 60000;
    QList<int> FRetryPauses{2000, 5000, 15000};

    TRunState FRunState = TRunState::None;
    QString FReason;
    // The state of the walk under way: it stands for the pending URL. Only the
    // states keep the writer alive.
    std::shared_ptr<IWebBrowserState> FWebBrowserState;
    std::weak_ptr<IRMSItemPageList> FRMSItemPageList;
    QString FPendingURL;
    bool FAwaitingLoad = false; // a Navigate for FPendingURL is under way
    quint64 FRequest = 0;       // its number
    bool FStopping = false;     // its load was stopped; its stopped status is awaited
    QString FStopReason;        // why it was stopped
    QTimer FStopTimer;          // a stop that reports nothing is waited for no longer
    int FStopGrace = 5000;
    int FRetries = 0;           // retries of FPendingURL so far
    bool FAllGone = true;       // every answer for FPendingURL so far was 404 or 410
    bool FCanSkip = false;
    QStringList FSkippedURLs;
    TWalkPace FPace;
    QStringList FAhead; // the URLs last named to LoadAhead
    // The list page read ahead whose item links ItemURLsBehind read last, and
    // those links, as the page gives them.
    TDocumentPtr FBehindDocument;
    TURLArray FBehindLinks;
    qint64 FHoldNext = 0; // see HoldNextRequest
    qint64 FPatience = -1; // -1: unset
    int FPatienceFirst = 30000;
    qint64 FPatienceUsed = 0; // since the last page that came
    int FPatiencePauses = 0;
    QTimer FLoadTimer;
    QElapsedTimer FLoadClock; // since the request under way
    QTimer FRetryTimer;
    bool FHostPause = false; // FRetryTimer holds every request after a refusal
    // When the last host pause ended (QElapsedTimer's clock), -1 before any:
    // a refusal of a request sent before then is covered by that pause.
    qint64 FHostPauseEnded = -1;
    qsizetype FPagesUnsettled = 0;
    QElapsedTimer FClock;
    qint64 FElapsedAtEnd = 0;
    qint64 FPausedTime = 0; // ms paused, left out of the estimate
    qint64 FPausedSince = -1;
};

} // namespace orvanta
