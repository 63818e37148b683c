#pragma once

#include "WebBrowser.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class QVariant;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace orvanta {

class TBrowserProfile;
class TWebEnginePage;
struct TLoadOutcome;

// The embedded browser: a Qt WebEngine view presented to the core as IWebBrowser.
//
// Qt WebEngine reads the DOM only asynchronously, so every completed load of a
// document in the main frame (succeeded or failed) is followed by one snapshot of
// the page; when it arrives it becomes the current document and DocumentComplete
// is emitted. Snapshots and their handling run strictly one after another: a load
// that completes while one is under way waits its turn, so two steps never
// interleave. Same-document navigations and frame loads are not notifications,
// except that a Navigate ends in one notification even when the engine serves it
// by moving within the shown document.
//
// Each document tells which Navigate its load completes and how the load ended.
//
// Which document answers which request is decided in one place, Answer(), for
// the page shown and the pages loaded ahead alike. A document answers a
// Navigate only when:
// - its load is the one that Navigate began: TWebEnginePage gives each load the
//   request it belongs to, and a page's own navigation, a reload or a load of a
//   page loaded ahead that its own script sent on belongs to none
//   (tst_webenginebrowser ownLoadsAnswerNoNavigate, tst_lookahead
//   pageAheadSentOnIsNoAnswer); a Navigate while the page shown still loads goes
//   to a page of its own, the busy one stopped and its end heard no more, since
//   the engine folds a navigation begun during a load into that load and may
//   report the earlier load's end for it (answersMatchedToRequests,
//   laterNavigateSupersedes, walkAsksWhileAPageStillLoads);
// - no other load of its page began before it was read (walkAsksWhileAPageStillLoads);
// - its address is the one asked for, or where a server redirect of that load
//   led (loadOutcome "redirected"); an earlier document still shown, or one that
//   gave itself another address as it loaded, is no answer
//   (pageAheadSentOnIsNoAnswer, pageAheadWithoutDocumentIsNoAnswer);
// - its document is 'complete', not 'loading' or 'interactive';
// - it has settled: none of the document's own requests (fetch, XHR, scripts and
//   frames it adds) in flight for the quiet time (SetSettle), counted inside the
//   page by RequestWatch.js since the engine reports no request's end; past the
//   bound it is read as it stands, with Settled false (tst_lookahead
//   pagesFilledLate). A page with nothing in flight at its load is read at once.
// A load that fails one of these (but the first) completes its request as a
// failed load, so that a walk asks again rather than reading another page.
//
// During a walk the browser loads the next addresses the walk names (LoadAhead)
// in background pages of the same profile. A place in flight is a request for a
// document the server has not answered yet (TWebEnginePage::AwaitsAnswer): the
// page shown's, one loading ahead, one dropped and still stopping. The next
// page ahead starts as soon as an answer comes, while that page is still being
// parsed, settled and read (tst_lookahead slotFreedByTheAnswer, walkWithPagesAhead),
// up to PagesAheadFor pages ahead; a page's own data requests take no place. A
// refusal (429, 503) starts none until the walk names its next pages. A
// Navigate to an address loaded or loading ahead shows that page at once; its
// notification follows as soon as it has loaded, right away when its snapshot
// was taken meanwhile.
//
// Each page has a view of its own, all of the browser's size; only the view of the
// page shown lies inside the browser, the others just outside it. So a page
// loaded ahead is laid out and painted at the size it is shown at (a page in no
// view has no size at all, and a hidden one drops its painting), and showing it
// moves a view instead of making one. The browser owns all its pages and views.
class TWebEngineBrowser final : public QWidget, public IWebBrowser {
    Q_OBJECT

public:
    // AProfile is borrowed and must outlive the browser; without one the browser
    // keeps its own, off the record.
    explicit TWebEngineBrowser(QWidget* AParent = nullptr, TBrowserProfile* AProfile = nullptr);
    ~TWebEngineBrowser() override;
    Q_DISABLE_COPY_MOVE(TWebEngineBrowser)

    // Process-wide set-up, before QApplication is made: as root Chromium's sandbox
    // cannot run, so it is turned off (the program says so, in the user's language).
    static void PrepareProcess();

    // Throws EOrvantaError when AURL is empty or not an absolute address: Qt
    // WebEngine would load a blank page or nothing in its place, and a walk would
    // wait for a page that never comes. A later Navigate supersedes this one.
    quint64 Navigate(const QString& AURL, TSnapshotKind AKind = TSnapshotKind::Full) override;
    void Stop() override;
    TDocumentPtr Document() const override { return FDocument; }

    // Takes a fresh snapshot of the page as it is shown now, after any snapshot
    // already waiting, then calls ACallback with it as the current document.
    // Nothing is called when AContext has gone by then.
    void RefreshDocument(QObject* AContext, std::function<void()> ACallback);

    // The view of the page shown, for tests and benchmarks that drive the page directly.
    QWebEngineView* View() const { return FView; }
    // The view that fills the browser. While a walk runs, it follows the page
    // shown only when ShowWalkPage is called (at a pace a person can follow), so
    // that pages read in between are not composed into the window; otherwise it
    // is the view of the page shown.
    QWebEngineView* DisplayedView() const;
    void ShowWalkPage();
    QWebEnginePage* Page() const;

    // How long a snapshot may take before the page counts as holding no document
    // (a script result that never comes, for instance when the renderer dies).
    void SetSnapshotTimeout(int AMilliseconds) { FSnapshotTimeout = AMilliseconds; }
    // Runs just before each snapshot is asked of the page. Tests hold the page's
    // renderer there, so that a late snapshot is certain.
    void SetBeforeSnapshot(std::function<void()> AHook) { FBeforeSnapshot = std::move(AHook); }

    // Set while a walk runs: then nothing a page asks waits for the user (see
    // TWebEnginePage::SetWalking). Cleared, it also drops the pages loaded ahead
    // and the idle ones kept for them.
    void SetWalking(bool AWalking);

    // Outside a walk: loads the page shown again, in full, when its load while
    // walking left out what only a person needs. A page that lacks nothing is
    // not loaded again under the hands of a user who may be filling it in.
    void LoadShownInFull();

    void LoadAhead(const QStringList& AURLs, TSnapshotKind AKind = TSnapshotKind::Full,
                   const QStringList& AInFull = {}) override;
    TDocumentPtr AheadDocument(const QString& AURL) const override;
    void SetAheadRead(std::function<void()> ACallback) override { FAheadRead = std::move(ACallback); }
    void HoldAhead() override { FAheadHeld = true; }
    // Held: pages loaded ahead and not yet read are dropped (what the hold
    // blocked would be missing from them), and every page sends nothing.
    void SetRequestsHeld(bool AHeld) override;
    // How long a page's own requests must have been quiet before it is read, and
    // the longest it is waited for after its load, in ms.
    void SetSettle(int AQuiet, int ABound);
    int SettleQuiet() const { return FSettleQuiet; }
    int SettleBound() const { return FSettleBound; }
    static constexpr int DefaultSettleQuiet = 100;
    static constexpr int DefaultSettleBound = 5000;
    // How many of the walk's loads may await their answers at once, the page
    // shown included: 1 to MaxPagesInFlight, the user's setting. Lowered, it
    // drops the pages loaded ahead beyond it.
    void SetPagesInFlight(int APages);
    int PagesInFlight() const { return FPagesInFlight; }
    // The walk's pace, never above the setting; lowered, it starts fewer loads
    // and drops none.
    void SetRequestsInFlight(int APages) override;
    // Loads under way whose answers have not come: the page shown's, those of
    // pages loaded ahead, and of pages dropped and still stopping.
    int AwaitingAnswers() const;
    // The addresses loading or loaded ahead, in the walk's order; and those of
    // them loaded and read, whose notification follows a Navigate at once.
    QStringList PagesAhead() const;
    // Pages dropped while loading and not yet stopped: they count in flight.
    int PagesStopping() const { return static_cast<int>(FStopping.size()); }
    QStringList PagesAheadRead() const;
    // Deletes the profile's cookies and cache (see TBrowserProfile::ForgetSignIn).
    void ForgetSignIn();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

Q_SIGNALS:
    // A document has completed and is now Document().
    void DocumentComplete();
    // While walking, the page shown refused a navigation of its own (see
    // TWebEnginePage::SetWalking); told after the refusal, never during it.
    void OwnNavigationRefused();

private:
    struct TRequest {
        bool FNotification = false;
        // The page a notification is for: it lapses when another page is shown.
        QPointer<TWebEnginePage> FPage;
        std::shared_ptr<const TLoadOutcome> FOutcome; // FOutcome->URL stands in for an error page's
        quint64 FLoadsStarted = 0; // FPage's loads started when its load completed
        // A snapshot already taken (of a page loaded ahead): no script needs to run.
        bool FTaken = false;
        TDocumentPtr FDocument;
        TSnapshotKind FKind = TSnapshotKind::Full; // what the snapshot takes
        QPointer<QObject> FContext;
        std::function<void()> FCallback;
    };

    // A page loading or loaded ahead of the walk.
    struct TAheadPage {
        TWebEnginePage* FPage = nullptr;
        QString FURL; // as the walk named it
        std::shared_ptr<const TLoadOutcome> FOutcome; // set once loaded
        quint64 FLoadsStarted = 0;                    // the page's loads started then
        bool FTaken = false;                          // its snapshot is in FDocument
        TDocumentPtr FDocument;
        TSnapshotKind FKind = TSnapshotKind::Full; // what its snapshot takes
        quint64 FGeneration = 0; // tells its own snapshot's result from a late one
    };

    TWebEnginePage* NewPage();
    void PlaceViews();
    void PageLoadCompleted(TWebEnginePage* APage, const TLoadOutcome& AOutcome);
    void AheadSnapshotTaken(TWebEnginePage* APage, quint64 AGeneration, const QVariant& AResult,
                            bool ASettled);
    void Show(TAheadPage AAhead, quint64 ARequest);
    // A page no longer shown or loaded ahead: kept idle for the next loads ahead
    // while a walk wants them, otherwise stopped and destroyed.
    void Release(TWebEnginePage* APage);
    void Discard(TWebEnginePage* APage);
    void Stopped(TWebEnginePage* APage);
    // Keeps no more idle pages than a walk can load ahead.
    void TrimSpare();
    int InFlightLimit() const { return std::min(FPagesInFlight, FRequestsInFlight); }
    // Loads the next of the walk's addresses once a place in flight came free
    // (an answer came, a load ended, a page dropped has stopped), from the event
    // loop rather than from inside the engine's report.
    void LoadMoreAhead();
    void RunSnapshot(TWebEnginePage* APage, TSnapshotKind AKind,
                     std::function<void(const QVariant&)> ADone);
    // Takes the snapshot once the page has settled, or at the bound: ADone gets
    // the result and whether the page had settled. A load that did not succeed
    // is read at once: its page is not read for values.
    struct TSettleWait;
    void RunSettledSnapshot(TWebEnginePage* APage, TSnapshotKind AKind, bool ALoaded,
                            std::function<void(const QVariant&, bool)> ADone);
    void ProbeSettle(std::shared_ptr<TSettleWait> AWait, bool AWithSnapshot);
    void Enqueue(TRequest ARequest);
    void RunNext();
    void SnapshotTaken(quint64 AGeneration, const QVariant& AResult, bool ASettled = true);
    // The one place that decides what a snapshot of a completed load is to the
    // request the load belongs to (see the class comment). AMovedOn: another
    // load of the page began before the snapshot came back.
    TDocumentPtr Answer(const QVariant& AResult, const TLoadOutcome& AOutcome, bool AMovedOn,
                        bool ASettled) const;
    // Whether a load that ended on a page loaded ahead for AURL is that page's load.
    static bool LoadOf(const TLoadOutcome& AOutcome, const QString& AURL);
    TDocumentPtr DocumentFromResult(const QVariant& AResult, const TLoadOutcome& AOutcome) const;
    static TDocumentPtr FailedDocument(const TLoadOutcome& AOutcome, const QString& AReason);
    // The failed load of AOutcome when APage's renderer has ended; none otherwise.
    static TDocumentPtr RendererEndedDocument(const TWebEnginePage& APage,
                                              const TLoadOutcome& AOutcome);

    TBrowserProfile* FBrowserProfile = nullptr;
    QWebEngineProfile* FProfile = nullptr;
    QWebEngineView* FView = nullptr;  // the view of the page shown
    QPointer<QWebEngineView> FDisplayed; // see DisplayedView()
    TWebEnginePage* FPage = nullptr;  // the page shown
    std::vector<TAheadPage> FAhead;  // in the walk's order
    std::vector<TWebEnginePage*> FSpare; // idle pages, kept for the next loads ahead
    std::vector<TWebEnginePage*> FStopping; // dropped while loading, until the load ends
    QStringList FWantedAhead; // the walk's last LoadAhead
    TSnapshotKind FWantedAheadKind = TSnapshotKind::Full;
    QStringList FWantedInFull;
    std::function<void()> FAheadRead; // see SetAheadRead
    bool FAheadHeld = false; // see HoldAhead
    bool FRequestsHeld = false; // see SetRequestsHeld
    int FSettleQuiet = DefaultSettleQuiet;
    int FSettleBound = DefaultSettleBound;
    int FPagesInFlight = 1;
    int FRequestsInFlight = MaxPagesInFlight;
    bool FLoadMorePending = false;
    bool FWalking = false;
    quint64 FAheadGeneration = 0;
    QTimer* FSnapshotTimer = nullptr;
    int FSnapshotTimeout = 30000;
    std::function<void()> FBeforeSnapshot;

    TDocumentPtr FDocument;
    std::deque<TRequest> FRequests; // the front one is under way while FBusy
    bool FBusy = false;
    quint64 FGeneration = 0; // tells a late script result from the current one
    quint64 FLastRequest = 0; // the number of the last Navigate
    TSnapshotKind FLastKind = TSnapshotKind::Full; // what it asked to be taken
};

} // namespace orvanta
