#include "RMSItemWalk.h"

#include "Errors.h"
#include "RMSItemListPage/PageLinks.h"
#include "RMSItemPageList.h"
#include "WebBrowserUrils.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

namespace orvanta {

namespace {

// Why the load of ADocument failed, as a sentence naming its address.
QString LoadFailureText(const TDocument& ADocument)
{
    const QString URL = ADocument.RequestedURL.isEmpty() ? ADocument.URL : ADocument.RequestedURL;
    switch (ADocument.LoadError) {
    case TLoadError::HTTPStatus:
        return QCoreApplication::translate("orvanta::TRMSItemWalk",
                                           "The page %1 was served with the HTTP status %2.")
            .arg(URL)
            .arg(DescribeHTTPStatus(ADocument.HTTPStatus));
    case TLoadError::None:
        return QString();
    default:
        break;
    }
    QString Reason = ADocument.LoadErrorText;
    while (Reason.endsWith(u'.'))
        Reason.chop(1);
    if (Reason.isEmpty())
        return QCoreApplication::translate("orvanta::TRMSItemWalk",
                                           "The page %1 could not be loaded.")
            .arg(URL);
    return QCoreApplication::translate("orvanta::TRMSItemWalk",
                                       "The page %1 could not be loaded: %2.")
        .arg(URL, Reason);
}

QString ErrorMessage(const std::exception& AError)
{
    if (const auto* Error = dynamic_cast<const EOrvantaError*>(&AError))
        return Error->Message();
    return QString::fromLocal8Bit(AError.what());
}

} // namespace

TRMSItemWalk::TRMSItemWalk(IWebBrowser& AWebBrowser, TURLList& AItemListPageURLList,
                           TURLList& AItemPageURLList, QObject* AParent)
    : QObject(AParent)
    , FWebBrowser(AWebBrowser)
    , FItemListPageURLList(AItemListPageURLList)
    , FItemPageURLList(AItemPageURLList)
{
    FLoadTimer.setSingleShot(true);
    FRetryTimer.setSingleShot(true);
    // A host pause ends when it says, and its countdown never shows more.
    FRetryTimer.setTimerType(Qt::PreciseTimer);
    FStopTimer.setSingleShot(true);
    connect(&FLoadTimer, &QTimer::timeout, this, [this] { TimeLimitReached(); });
    connect(&FRetryTimer, &QTimer::timeout, this, [this] { Request(); });
    connect(&FStopTimer, &QTimer::timeout, this, [this] {
        if (FStopping)
            StoppedLoad();
    });
    FPace.SetSetting(MaxPagesInFlight);
    FPace.Begin();
}

// The browser may be gone already: nothing here calls it. A callback it still
// holds finds the walk gone.
TRMSItemWalk::~TRMSItemWalk() = default;

void TRMSItemWalk::SetTimeLimit(int AMilliseconds)
{
    FTimeLimit = AMilliseconds;
    if (FLoadTimer.isActive())
        FLoadTimer.start(static_cast<int>(
            std::max<qint64>(0, std::min<qint64>(AMilliseconds - FLoadClock.elapsed(), INT_MAX))));
}

void TRMSItemWalk::SetPagesInFlight(int APages)
{
    SetPace([APages](TWalkPace& APace) { APace.SetSetting(APages); });
}

void TRMSItemWalk::SetPatience(qint64 ATotal, int AFirst)
{
    FPatience = std::max<qint64>(ATotal, 0);
    FPatienceFirst = std::max(AFirst, 1);
}

void TRMSItemWalk::SetPace(const std::function<void(TWalkPace&)>& AChange)
{
    const int Before = FPace.PagesInFlight();
    AChange(FPace);
    FWebBrowser.SetRequestsInFlight(FPace.PagesInFlight());
    if (FPace.PagesInFlight() != Before)
        Q_EMIT PagesInFlightChanged(FPace.PagesInFlight());
}

QString TRMSItemWalk::PendingURL() const
{
    return FWebBrowserState ? FPendingURL : QString();
}

TURLArray TRMSItemWalk::WaitingItemURLs(qsizetype ACount) const
{
    return FItemPageURLList.GetFirstURLs(ACount);
}

TRMSItemWalkProgress TRMSItemWalk::Progress() const
{
    TRMSItemWalkProgress Progress;
    Progress.ItemsSkipped = FSkippedURLs.size();
    Progress.LinesWritten = FItemPageURLList.FinishedCount() - Progress.ItemsSkipped;
    Progress.ItemPagesKnown = FItemPageURLList.FinishedCount() + FItemPageURLList.WaitingCount();
    Progress.ListPagesRead = FItemListPageURLList.FinishedCount();
    Progress.ListPagesKnown = Progress.ListPagesRead + FItemListPageURLList.WaitingCount();
    Progress.LinksLeftOut = FLinkScope.LeftOut().size();
    Progress.PagesUnsettled = FPagesUnsettled;
    const bool Under = FRunState == TRunState::Running || FRunState == TRunState::Paused;
    Progress.Elapsed = Under ? FClock.elapsed() : FElapsedAtEnd;
    if (Under && FItemListPageURLList.IsEmpty() && Progress.LinesWritten > 0) {
        // Time spent paused says nothing about the pages.
        qint64 Working = Progress.Elapsed - FPausedTime;
        if (FPausedSince >= 0)
            Working -= Progress.Elapsed - FPausedSince;
        Progress.Remaining =
            Working * FItemPageURLList.WaitingCount() / Progress.LinesWritten;
    }
    return Progress;
}

void TRMSItemWalk::Start(const QString& AFileName, TDocumentPtr ADocument)
{
    // Everything that can fail comes before the walk under way is given up.
    const TDocumentPtr Document = ADocument ? std::move(ADocument) : FWebBrowser.Document();
    if (!Document)
        throw EPageError(tr("The walk cannot start: the page shown could not be read."));
    if (Document->LoadError != TLoadError::None)
        // The failure's text names the page already.
        throw EPageError(tr("The walk cannot start. %1").arg(LoadFailureText(*Document)));
    const QString StartURL = Document->AsHTMLDocument().URL;
    auto RMSItemPageList = std::make_shared<TRMSItemPageList>(AFileName);
    IRMSItemWalkObserver* const Observer = FObserver;
    RMSItemPageList->WriteBOM([Observer, &AFileName] {
        if (Observer)
            Observer->WalkStarting(AFileName);
    });

    EndWalk();
    FItemListPageURLList.Clear();
    FItemPageURLList.Clear();
    FItemListPageURLList.Add(StartURL);
    // The page shown, after any redirect the back-office made: its host is the
    // back-office's.
    FLinkScope.Begin({StartURL});
    FFileName = AFileName;
    BeginWalk(RMSItemPageList, std::make_shared<TWebBrowserLoadItemList>(
                                   FItemListPageURLList, FItemPageURLList,
                                   std::shared_ptr<IRMSItemPageList>(RMSItemPageList), FObserver,
                                   true, &FLinkScope));
    try {
        if (FWalkObserver)
            FWalkObserver->WalkStarted(AFileName, StartURL,
                                       FItemListPageURLList.Collation().LocaleName(),
                                       FRMSItemPageList.lock()->FileLength());
    } catch (const std::exception& Error) {
        Fail(ErrorMessage(Error));
        return;
    }
    if (!Document->Settled)
        ++FPagesUnsettled;
    RunStep(*Document, Document);
}

bool TRMSItemWalk::Resume(const QString& AFileName, const QStringList& ASkippedURLs,
                          const QString& AStartURL, const TWalkPace* APace)
{
    auto RMSItemPageList = std::make_shared<TRMSItemPageList>(AFileName);
    // The pick-up checked the file under the name: the walk goes on in that one.
    RMSItemPageList->BindToCurrentFile();
    std::shared_ptr<IWebBrowserState> State = MakeWebBrowserState(
        FItemListPageURLList, FItemPageURLList, RMSItemPageList, FObserver, &FLinkScope);
    if (!State)
        return false;
    EndWalk();
    FLinkScope.Begin({AStartURL.isEmpty() ? State->RequestedURL() : AStartURL});
    FFileName = AFileName;
    BeginWalk(RMSItemPageList, std::move(State));
    FSkippedURLs = ASkippedURLs;
    if (APace) {
        const int Setting = FPace.Setting();
        SetPace([&](TWalkPace& APaceNow) {
            APaceNow = *APace;
            APaceNow.SetSetting(Setting);
        });
    }
    Q_EMIT ProgressChanged();
    Request();
    return true;
}

void TRMSItemWalk::HoldRequests(qint64 AMilliseconds, const QString& AReason)
{
    SetReason(AReason);
    FWebBrowser.HoldAhead();
    FRetryTimer.start(static_cast<int>(std::min<qint64>(AMilliseconds, INT_MAX)));
    SetHostPause(true);
}

void TRMSItemWalk::BeginWalk(const std::shared_ptr<IRMSItemPageList>& ARMSItemPageList,
                             std::shared_ptr<IWebBrowserState> AWebBrowserState)
{
    FWalkObserver = FObserver;
    FRMSItemPageList = ARMSItemPageList;
    FWebBrowserState = std::move(AWebBrowserState);
    FPendingURL = FWebBrowserState->RequestedURL();
    FRetries = 0;
    FAllGone = true;
    FCanSkip = false;
    FSkippedURLs.clear();
    FSpreadsheetValues = {};
    FPagesUnsettled = 0;
    FPatienceUsed = 0;
    FPatiencePauses = 0;
    SetPace([](TWalkPace& APace) { APace.Begin(); });
    FPausedTime = 0;
    FPausedSince = -1;
    FClock.start();
    SetReason(QString());
    FWebBrowser.SetAheadRead([Walk = QPointer<TRMSItemWalk>(this)] {
        if (Walk)
            Walk->AheadRead();
    });
    FRunState = TRunState::Running;
    Q_EMIT RunStateChanged(FRunState);
}

void TRMSItemWalk::DocumentComplete()
{
    if (FRunState != TRunState::Running || !FAwaitingLoad)
        return;
    const TDocumentPtr Document = FWebBrowser.Document();
    // Loads the walk did not ask for (the user's, a page script's, a frame's) and
    // reports of earlier requests (superseded, stopped, dropped) are not steps.
    if (!Document || Document->Request == 0 || Document->Request != FRequest)
        return;
    FAwaitingLoad = false;
    FLoadTimer.stop();
    if (FStopping) {
        // Stopped, or come just then: either way the retry is under way.
        StoppedLoad();
        return;
    }

    switch (Document->LoadError) {
    case TLoadError::None:
        break;
    case TLoadError::Failed:
        // A renderer that ran out of memory on the page does so again: its
        // retries, then a pause, and no patience, which is for outages.
        Retry(LoadFailureText(*Document),
              Document->RendererEnded ? TFault::Other : TFault::Outage);
        return;
    case TLoadError::HTTPStatus: {
        const int Status = Document->HTTPStatus;
        if (Status == 429 || Status == 503) {
            Refused(*Document);
            return;
        }
        Retry(LoadFailureText(*Document), Status == 404 || Status == 410 ? TFault::Gone
                                          : Status >= 500               ? TFault::Outage
                                                                        : TFault::Other);
        return;
    }
    case TLoadError::Authentication:
        Pause(tr("The page %1 asks for a user name and password, which the walk does not give. "
                 "Sign in to it in the browser, then press [続行].")
                  .arg(FPendingURL));
        return;
    case TLoadError::Certificate:
        // The failure's text names the page already.
        Pause(tr("%1 Press [続行] once the connection can be trusted.")
                  .arg(LoadFailureText(*Document)));
        return;
    }
    // An XML error document or the like, as some servers send while they are
    // down: a failed load of the page, which may come right when loaded again.
    if (!Document->isHTML) {
        Retry(tr("The page %1 came back as a document that is not HTML.").arg(FPendingURL));
        return;
    }
    if (!Document->Settled)
        ++FPagesUnsettled;
    RunStep(*Document);
}

void TRMSItemWalk::RunStep(const TDocument& ADocument, const TDocumentPtr& AFixed)
{
    std::shared_ptr<IWebBrowserState> Next;
    try {
        // The state stays alive through its own step even when it is replaced.
        const std::shared_ptr<IWebBrowserState> State = FWebBrowserState;
        if (AFixed) {
            TFixedDocument Fixed(FWebBrowser, AFixed);
            Next = State->DocumentComplete(Fixed);
        } else {
            Next = State->DocumentComplete(FWebBrowser);
        }
    } catch (const EPageError& Error) {
        // The page lacks what its step needs. Under the address asked for it may
        // come right when loaded again; under another one it is some other page,
        // most likely the sign-in page, and loading again leads there again.
        if (!SameDocumentAddress(ADocument.URL, FPendingURL))
            Pause(tr("The page %1 was shown in place of %2, which the walk asked for: the "
                     "sign-in page, perhaps. Sign in again, then press [続行].")
                      .arg(ADocument.URL, FPendingURL));
        // The sign-in form served under the page's own address (a session that
        // has lapsed): loading again leads there again.
        else if (AsksForPassword(ADocument))
            Pause(tr("The page %1 shows a sign-in form in place of what the walk reads from "
                     "it: the session has ended. Sign in again, then press [続行].")
                      .arg(FPendingURL));
        else
            Retry(Error.Message());
        return;
    } catch (const std::exception& Error) {
        // The line could not be written, most likely: loading again does not mend
        // that, a person must.
        Fail(tr("The page %1 was read, but what it holds could not be kept: %2")
                 .arg(FPendingURL, ErrorMessage(Error)));
        return;
    }
    FRetries = 0;
    FAllGone = true;
    FPatienceUsed = 0;
    FPatiencePauses = 0;
    const bool ItemPage = FWebBrowserState->Kind() == TURLKind::ItemPage;
    SetPace([ItemPage](TWalkPace& APace) { APace.PageLoaded(ItemPage); });
    FWebBrowserState = std::move(Next);
    Q_EMIT ProgressChanged();
    if (!FWebBrowserState) {
        Finish();
        return;
    }
    FPendingURL = FWebBrowserState->RequestedURL();
    SetReason(QString());
    Request();
}

void TRMSItemWalk::Request()
{
    if (const qint64 Hold = std::exchange(FHoldNext, 0); Hold > 0) {
        HoldRequests(Hold, tr("The back-office refused the walk before it was stopped: requests "
                              "to %1 wait until %2 (%3 s).")
                               .arg(QUrl(FPendingURL).host(),
                                    QTime::currentTime()
                                        .addMSecs(Hold)
                                        .toString(QStringLiteral("HH:mm:ss")))
                               .arg((Hold + 999) / 1000));
        return;
    }
    SetHostPause(false);
    FRetryTimer.stop();
    FStopTimer.stop();
    FAwaitingLoad = false;
    FStopping = false;
    FCanSkip = false;
    // An item page is read through its forms alone: its markup is not taken.
    const TSnapshotKind Snapshot = FWebBrowserState && FWebBrowserState->Kind() == TURLKind::ItemPage
                                       ? TSnapshotKind::Forms
                                       : TSnapshotKind::Full;
    try {
        FRequest = FWebBrowser.Navigate(FPendingURL, Snapshot);
    } catch (const std::exception& Error) {
        Fail(tr("The page %1 cannot be requested: %2").arg(FPendingURL, ErrorMessage(Error)));
        return;
    }
    FAwaitingLoad = true;
    FLoadClock.start();
    if (FTimeLimit >= 0)
        FLoadTimer.start(FTimeLimit);
    SetRunState(TRunState::Running);
    NameNextPages(false);
    Q_EMIT Requested(FPendingURL);
}

void TRMSItemWalk::NameNextPages(bool AOnlyWhenChanged)
{
    // Item pages add no links: while an item URL is requested, the item URLs
    // waiting behind it are the walk's next requests, in this order, and once
    // they run out, the first list page waiting. Once the browser has read that
    // page ahead, its new item links follow. Behind a list page requested
    // without that, the next requests are not known until its step.
    const qsizetype Most = PagesAheadFor(MaxPagesInFlight);
    TURLArray Next = WaitingItemURLs(Most + 1);
    QStringList InFull;
    if (!Next.isEmpty() && Next.constFirst() == FPendingURL) {
        Next.removeFirst();
        if (Next.size() < Most && !FItemListPageURLList.IsEmpty()) {
            const QString ListURL = FItemListPageURLList.GetFirstURL();
            Next.append(ListURL);
            InFull.append(ListURL);
            Next.append(ItemURLsBehind(ListURL, Most - Next.size()));
        }
    } else if (FWebBrowserState && FWebBrowserState->Kind() == TURLKind::ItemListPage
               && !FAhead.isEmpty() && FAhead.constFirst() == FPendingURL) {
        // The list page read ahead: the items named behind it came from the
        // document its step reads.
        Next = FAhead.mid(1);
    } else {
        Next.clear();
    }
    // Pages already asked for ahead are kept when the pages in flight were
    // lowered; only new requests wait.
    qsizetype Kept = 0;
    while (Kept < Next.size() && FAhead.contains(Next.at(Kept)))
        ++Kept;
    const qsizetype Wanted = std::max<qsizetype>(Kept, PagesAheadFor(FPace.PagesInFlight()));
    Next.resize(std::min(Next.size(), Wanted));
    if (AOnlyWhenChanged && Next == FAhead)
        return;
    FAhead = Next;
    // Only item URLs are loaded ahead, and the list page behind them.
    FWebBrowser.LoadAhead(Next, TSnapshotKind::Forms, InFull);
}

TURLArray TRMSItemWalk::ItemURLsBehind(const QString& AListURL, qsizetype ACount)
{
    if (ACount <= 0)
        return {};
    const TDocumentPtr Document = FWebBrowser.AheadDocument(AListURL);
    if (!Document || Document->LoadError != TLoadError::None || !Document->isHTML)
        return {};
    // Its links are read once: each step of the last items asks again.
    if (Document != FBehindDocument) {
        const QString BaseURL = Document->BaseURL.isEmpty() ? Document->URL : Document->BaseURL;
        FBehindLinks = ExtractItemPageURLs(Document->rootOuterHTML, BaseURL);
        FBehindDocument = Document;
    }
    // As its step will enter them: the links to item pages on the walk's hosts
    // that neither wait nor were read, in the order of the URL comparison. The
    // items waiting now are read by then.
    TURLList Behind(FItemPageURLList.SharedCollation());
    for (const QString& URL : std::as_const(FBehindLinks)) {
        if (FLinkScope.Admits(URL) && !FItemPageURLList.Contains(URL))
            Behind.Add(URL);
    }
    return Behind.GetFirstURLs(ACount);
}

void TRMSItemWalk::AheadRead()
{
    // A list page loaded ahead has been read: its items may be asked for
    // before the walk reaches it.
    if (FRunState == TRunState::Running && FAwaitingLoad && !FStopping && !FHostPause
        && FWebBrowserState)
        NameNextPages(true);
}

void TRMSItemWalk::TimeLimitReached()
{
    if (!FAwaitingLoad || FStopping)
        return;
    // The load goes on unless stopped, and a request made meanwhile would be
    // merged with it: the retry waits for its stopped status.
    FStopping = true;
    FStopReason = tr("The page %1 did not finish loading within the time allowed (%2 s).")
                      .arg(FPendingURL)
                      .arg(FTimeLimit / 1000.0);
    SetPace([](TWalkPace& APace) { APace.TooSlow(); });
    FWebBrowser.Stop();
    if (FStopping)
        FStopTimer.start(FStopGrace);
}

void TRMSItemWalk::StoppedLoad()
{
    FStopTimer.stop();
    FStopping = false;
    FAwaitingLoad = false;
    // A back-office that does not answer within the time limit is as much out
    // of reach as one that fails the load: the patience applies to both.
    Retry(FStopReason, TFault::Outage);
}

void TRMSItemWalk::Refused(const TDocument& ADocument)
{
    // A page loaded ahead and refused with the one that began the last host
    // pause (its request went out before that pause ended) tells nothing new:
    // the pause has covered it. The page is asked for again, at the pace the
    // pause left.
    if (ADocument.LoadBegan >= 0 && FHostPauseEnded >= 0 && ADocument.LoadBegan < FHostPauseEnded) {
        Request();
        return;
    }
    // The back-office asks for fewer requests: every request waits, and the
    // page's retries are kept for real faults.
    const qint64 Wait = [&] {
        qint64 Pause = 0;
        SetPace([&](TWalkPace& APace) { Pause = APace.Refused(ADocument.RetryAfter); });
        return Pause;
    }();
    const QString Refusal = tr("The back-office refused the page %1 with the HTTP status %2: it "
                               "wants fewer requests.")
                                .arg(FPendingURL)
                                .arg(DescribeHTTPStatus(ADocument.HTTPStatus));
    // Nobody waits for the walk: the host's pauses count towards the patience
    // as an outage's pauses do, and once it is spent (at once when it is 0) the
    // walk pauses.
    if (FPatience >= 0) {
        if (FPatienceUsed >= FPatience) {
            Pause(tr("%1 The patience is spent (waited %2 of %3 s).")
                      .arg(Refusal)
                      .arg(FPatienceUsed / 1000.0)
                      .arg(FPatience / 1000.0));
            return;
        }
        FPatienceUsed += Wait;
    }
    const QString Until =
        tr("%1 Requests to %2 wait until %3 (%4 s).")
            .arg(Refusal, QUrl(FPendingURL).host(),
                 QTime::currentTime().addMSecs(Wait).toString(QStringLiteral("HH:mm:ss")))
            .arg(Wait / 1000.0);
    // Where the browser does not show the answer's headers, the back-office's
    // own word on how long to wait is not known: say so rather than seem to obey it.
    SetReason(ADocument.RetryAfter >= 0
                  ? Until
                  : tr("%1 How long the back-office asks to wait cannot be read here; the pause "
                       "follows walk/refusalPauses.")
                        .arg(Until));
    // Nothing is asked of the back-office until the pause ends, pages loaded
    // ahead included: those asked for stay, and the request that ends the pause
    // names the next ones again.
    FWebBrowser.HoldAhead();
    FRetryTimer.start(static_cast<int>(std::min<qint64>(Wait, INT_MAX)));
    SetHostPause(true);
}

void TRMSItemWalk::Retry(const QString& AReason, TFault AFault)
{
    if (AFault != TFault::Gone)
        FAllGone = false;
    if (FRetries >= FRetryPauses.size()) {
        const bool ItemPage = FWebBrowserState->Kind() == TURLKind::ItemPage;
        if (ItemPage && FAllGone) {
            // The item was deleted from the shop since its list page was read.
            if (SkipPending())
                GoOnFromLists();
            return;
        }
        if (AFault == TFault::Outage && FPatienceUsed < FPatience) {
            const qint64 Doubled = qint64(FPatienceFirst) << std::min(FPatiencePauses, 30);
            const qint64 Wait = std::min(Doubled, FPatience - FPatienceUsed);
            FPatienceUsed += Wait;
            ++FPatiencePauses;
            SetReason(tr("%1 The back-office seems to be out of reach: requesting it again in %2 "
                         "s (waited %3 of %4 min).")
                          .arg(AReason)
                          .arg(Wait / 1000.0)
                          .arg(FPatienceUsed / 60000.0, 0, 'f', 1)
                          .arg(FPatience / 60000.0, 0, 'f', 1));
            FRetryTimer.start(static_cast<int>(std::min<qint64>(Wait, INT_MAX)));
            return;
        }
        if (ItemPage) {
            FCanSkip = true;
            Pause(tr("%1 Requests made in vain: %2. Check the page in the browser, then "
                     "press [続行] to request it again, or [この商品を飛ばす] to go on "
                     "without it.")
                      .arg(AReason)
                      .arg(FRetries + FPatiencePauses + 1));
            return;
        }
        Pause(tr("%1 Requests made in vain: %2. Check the page in the browser, then "
                 "press [続行] to request it again.")
                  .arg(AReason)
                  .arg(FRetries + FPatiencePauses + 1));
        return;
    }
    // Looked up by value: a count past the list gives its last pause, never a
    // read past its end.
    const int Pause =
        FRetryPauses.value(FRetries++, FRetryPauses.isEmpty() ? 0 : FRetryPauses.constLast());
    SetReason(tr("%1 Requesting it again in %2 s (retry %3 of %4).")
                  .arg(AReason)
                  .arg(Pause / 1000.0)
                  .arg(FRetries)
                  .arg(FRetryPauses.size()));
    FRetryTimer.start(std::max(Pause, 0));
}

void TRMSItemWalk::Pause(const QString& AReason)
{
    FLoadTimer.stop();
    FRetryTimer.stop();
    SetHostPause(false);
    FStopTimer.stop();
    FAwaitingLoad = false;
    FStopping = false;
    FAhead.clear();
    FWebBrowser.LoadAhead({});
    SetReason(AReason);
    if (FRunState != TRunState::Paused)
        FPausedSince = FClock.elapsed();
    SetRunState(TRunState::Paused);
    Q_EMIT ProgressChanged();
}

void TRMSItemWalk::Fail(const QString& AMessage)
{
    Pause(tr("%1 Press [続行] to go on.").arg(AMessage));
    Q_EMIT Failed(AMessage);
}

void TRMSItemWalk::Continue()
{
    if (FRunState == TRunState::Running) {
        if (FRetryTimer.isActive() && !FHostPause)
            Request();
        return;
    }
    if (FRunState != TRunState::Paused)
        return;
    if (!SettleStep())
        return;
    FPausedTime += FClock.elapsed() - FPausedSince;
    FPausedSince = -1;
    GoOnFromLists();
}

void TRMSItemWalk::Skip()
{
    if (!CanSkip() || !SkipPending())
        return;
    FPausedTime += FClock.elapsed() - FPausedSince;
    FPausedSince = -1;
    GoOnFromLists();
}

bool TRMSItemWalk::SkipPending()
{
    const QString URL = FPendingURL;
    // Kept by the observer (the journal) before the lists say so: the lists are
    // never ahead of it. When it cannot keep it, the item still waits.
    try {
        if (FWalkObserver)
            FWalkObserver->ItemSkipped(URL);
    } catch (const std::exception& Error) {
        Fail(tr("The page %1 was skipped, but that could not be kept: %2")
                 .arg(URL, ErrorMessage(Error)));
        return false;
    }
    FCanSkip = false;
    FItemPageURLList.FinishURL(URL);
    FSkippedURLs.append(URL);
    Q_EMIT ProgressChanged();
    return true;
}

void TRMSItemWalk::GoOnFromLists()
{
    FRetries = 0;
    FAllGone = true;
    FCanSkip = false;
    FPatienceUsed = 0;
    FPatiencePauses = 0;
    SetReason(QString());
    // From the lists again: a step that failed half-way (an observer, say) has
    // finished its URL or not, and the lists know which.
    if (const auto Writer = FRMSItemPageList.lock())
        FWebBrowserState = MakeWebBrowserState(FItemListPageURLList, FItemPageURLList, Writer,
                                               FWalkObserver, &FLinkScope);
    if (!FWebBrowserState) {
        Finish();
        return;
    }
    FPendingURL = FWebBrowserState->RequestedURL();
    SetRunState(TRunState::Running);
    Request();
}

bool TRMSItemWalk::SettleStep()
{
    // The step that failed may have written its line or entered its links
    // without the observer keeping them. Kept now, before any request: read
    // again, the step would write its line twice or enter no links.
    if (!FWalkObserver || !FWebBrowserState || FRMSItemPageList.expired())
        return true;
    const TURLKind Kind = FWebBrowserState->Kind();
    try {
        if (FWalkObserver->Settle(Kind, FPendingURL)) {
            (Kind == TURLKind::ItemPage ? FItemPageURLList : FItemListPageURLList)
                .FinishURL(FPendingURL);
            Q_EMIT ProgressChanged();
        }
    } catch (const std::exception& Error) {
        Fail(ErrorMessage(Error));
        return false;
    }
    return true;
}

void TRMSItemWalk::Stop()
{
    if (FRunState != TRunState::Running && FRunState != TRunState::Paused)
        return;
    EndWalk();
    SetReason(QString());
    SetRunState(TRunState::Stopped);
    Q_EMIT ProgressChanged();
}

QStringList TRMSItemWalk::EndNotes() const
{
    QStringList Notes;
    if (const qsizetype LeftOut = FLinkScope.LeftOut().size(); LeftOut > 0)
        Notes << tr("%n link(s) not loaded: they lead off the back-office (%1).", nullptr,
                    int(LeftOut))
                     .arg(FLinkScope.Hosts().join(QStringLiteral(", ")));
    if (FSpreadsheetValues.Formulas > 0)
        Notes << tr("%n value(s) begin with =, +, - or @, which a spreadsheet may run as a "
                    "formula: open the file with text columns.",
                    nullptr, int(FSpreadsheetValues.Formulas));
    if (FSpreadsheetValues.ControlCharacters > 0)
        Notes << tr("%n value(s) hold control characters.", nullptr,
                    int(FSpreadsheetValues.ControlCharacters));
    if (FPagesUnsettled > 0)
        Notes << tr("%n page(s) were read while requests of their own were still going: the time "
                    "to wait for them ran out. Check what their lines hold.",
                    nullptr, int(FPagesUnsettled));
    return Notes;
}

void TRMSItemWalk::Finish()
{
    EndWalk();
    SetReason(QString());
    // Counted before the observer finishes the walk, which may move the file.
    try {
        FSpreadsheetValues = TSpreadsheetValueCounter::CountFile(FFileName);
    } catch (const EOrvantaError&) {
        // Written a moment ago; should it not be read now, only the counts are
        // lost, never a line.
        FSpreadsheetValues = {};
    }
    try {
        if (FWalkObserver)
            FWalkObserver->WalkFinished();
    } catch (const std::exception& Error) {
        Q_EMIT Failed(ErrorMessage(Error));
    }
    SetRunState(TRunState::Finished);
    Q_EMIT ProgressChanged();
}

void TRMSItemWalk::EndWalk()
{
    if (FRunState == TRunState::Running || FRunState == TRunState::Paused)
        FElapsedAtEnd = FClock.elapsed();
    FLoadTimer.stop();
    FRetryTimer.stop();
    FStopTimer.stop();
    SetHostPause(false);
    FAwaitingLoad = false;
    FStopping = false;
    FCanSkip = false;
    FAhead.clear();
    FBehindDocument.reset();
    FBehindLinks.clear();
    FWebBrowser.LoadAhead({});
    FWebBrowser.SetAheadRead(nullptr);
    // With the last state goes the writer.
    FWebBrowserState.reset();
}

void TRMSItemWalk::SetRunState(TRunState ARunState)
{
    if (FRunState == ARunState)
        return;
    FRunState = ARunState;
    Q_EMIT RunStateChanged(ARunState);
}

qint64 TRMSItemWalk::HostPauseLeft() const
{
    return FHostPause ? std::max<qint64>(FRetryTimer.remainingTime(), 0) : -1;
}

void TRMSItemWalk::EndHostPause()
{
    if (FHostPause && FRetryTimer.isActive())
        Request();
}

void TRMSItemWalk::SetHostPause(bool AHostPause)
{
    if (FHostPause == AHostPause)
        return;
    FHostPause = AHostPause;
    if (!AHostPause) {
        QElapsedTimer Now;
        Now.start();
        FHostPauseEnded = Now.msecsSinceReference();
    }
    // Nothing of the walk's pages reaches the back-office while it holds.
    FWebBrowser.SetRequestsHeld(AHostPause);
    Q_EMIT HostPauseChanged(AHostPause);
}

void TRMSItemWalk::SetReason(const QString& AReason)
{
    if (FReason == AReason)
        return;
    FReason = AReason;
    Q_EMIT ReasonChanged(AReason);
}

} // namespace orvanta
