#include "WebEngineBrowser.h"

#include "BrowserProfile.h"
#include "DocumentSnapshot.h"
#include "Errors.h"
#include "WebEnginePage.h"
#include "WebBrowserUrils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>
#include <unistd.h>

namespace orvanta {

namespace {

const QString& SnapshotFunction()
{
    static const QString Script = [] {
        QFile File(QStringLiteral(":/orvanta/DocumentSnapshot.js"));
        if (!File.open(QIODevice::ReadOnly))
            qFatal("The page snapshot script is missing from the program's resources.");
        return QString::fromUtf8(File.readAll()).trimmed();
    }();
    return Script;
}

// The script that takes a snapshot of that kind: the script's function, called.
const QString& SnapshotScript(TSnapshotKind AKind)
{
    static const QString Full = SnapshotFunction() + QStringLiteral("(true)");
    static const QString Forms = SnapshotFunction() + QStringLiteral("(false)");
    return AKind == TSnapshotKind::Forms ? Forms : Full;
}

// The script that counts a document's own requests in flight, put into every page.
const QWebEngineScript& RequestWatchScript()
{
    static const QWebEngineScript Script = [] {
        QFile File(QStringLiteral(":/orvanta/RequestWatch.js"));
        if (!File.open(QIODevice::ReadOnly))
            qFatal("The request watch script is missing from the program's resources.");
        QWebEngineScript Watch;
        Watch.setName(QStringLiteral("orvanta-request-watch"));
        Watch.setSourceCode(QString::fromUtf8(File.readAll()));
        // In the page's own world: only there are its fetch and XMLHttpRequest.
        Watch.setWorldId(QWebEngineScript::MainWorld);
        Watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
        Watch.setRunsOnSubFrames(false);
        return Watch;
    }();
    return Script;
}

// Asks the request watch how the document's own requests stand.
const QString RequestWatchProbe = QStringLiteral(
    "typeof window.__orvantaRequests === 'function' ? window.__orvantaRequests() : null");

// Chromium's own address for the page it shows when a load fails.
bool IsErrorPageURL(const QString& AURL)
{
    return AURL.startsWith(QLatin1StringView("chrome-error:"));
}

} // namespace

TWebEngineBrowser::TWebEngineBrowser(QWidget* AParent, TBrowserProfile* AProfile)
    : QWidget(AParent)
    , FBrowserProfile(AProfile ? AProfile : new TBrowserProfile(QString(), QString(), this))
{
    FProfile = FBrowserProfile->Profile();
    FPage = NewPage();
    FView = QWebEngineView::forPage(FPage);
    PlaceViews();
    setFocusProxy(FView);

    FSnapshotTimer = new QTimer(this);
    FSnapshotTimer->setSingleShot(true);
    connect(FSnapshotTimer, &QTimer::timeout, this,
            [this] { SnapshotTaken(FGeneration, QVariant()); });
}

TWebEngineBrowser::~TWebEngineBrowser()
{
    // The pages must go before their profile.
    FRequests.clear();
    FAhead.clear();
    FSpare.clear();
    FStopping.clear();
    const auto Views = findChildren<QWebEngineView*>(Qt::FindDirectChildrenOnly);
    for (QWebEngineView* View : Views)
        delete View;
    const auto Pages = findChildren<TWebEnginePage*>(Qt::FindDirectChildrenOnly);
    for (TWebEnginePage* Page : Pages) {
        Page->disconnect(this);
        delete Page;
    }
}

TWebEnginePage* TWebEngineBrowser::NewPage()
{
    // Each page has a view of its own (see the class comment).
    auto* Page = new TWebEnginePage(FProfile, this);
    auto* View = new QWebEngineView(this);
    View->setPage(Page);
    View->setGeometry(rect().translated(0, height() + 16));
    View->show();
    Page->SetWalking(FWalking);
    Page->SetRequestsHeld(FRequestsHeld);
    Page->scripts().insert(RequestWatchScript());
    connect(Page, &TWebEnginePage::LoadCompleted, this,
            [this, Page](const TLoadOutcome& AOutcome) { PageLoadCompleted(Page, AOutcome); });
    // Its place in flight is free once the answer came.
    connect(Page, &TWebEnginePage::Answered, this, &TWebEngineBrowser::LoadMoreAhead);
    // Told of the page shown, and of the one in view (see DisplayedView): the
    // user clicks in that; other pages loaded ahead are nobody's to follow.
    connect(Page, &TWebEnginePage::OwnNavigationRefused, this, [this, Page] {
        if (Page == FPage || (FDisplayed && FDisplayed->page() == Page))
            QMetaObject::invokeMethod(this, &TWebEngineBrowser::OwnNavigationRefused,
                                      Qt::QueuedConnection);
    });
    // A snapshot asked of a renderer that has ended never comes back.
    connect(Page, &QWebEnginePage::renderProcessTerminated, this, [this, Page] {
        if (Page->RendererEndedText().isEmpty())
            return;
        const QPointer Self(this);
        if (FBusy && !FRequests.empty() && FRequests.front().FPage == Page)
            SnapshotTaken(FGeneration, QVariant());
        if (!Self)
            return; // the notification's handler closed the browser
        for (TAheadPage& Ahead : FAhead)
            if (Ahead.FPage == Page && Ahead.FOutcome && !Ahead.FTaken)
                AheadSnapshotTaken(Page, Ahead.FGeneration, QVariant(), true);
    }, Qt::QueuedConnection);
    return Page;
}

void TWebEngineBrowser::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    PlaceViews();
}

void TWebEngineBrowser::PlaceViews()
{
    // The others lie just below the browser, clipped by it, yet shown: the engine
    // keeps painting them, and the window composes them at next to no cost.
    const auto Views = findChildren<QWebEngineView*>(Qt::FindDirectChildrenOnly);
    QWebEngineView* const Displayed = DisplayedView();
    for (QWebEngineView* View : Views)
        View->setGeometry(View == Displayed ? rect() : rect().translated(0, height() + 16));
}

QWebEngineView* TWebEngineBrowser::DisplayedView() const
{
    return FWalking && FDisplayed ? FDisplayed.data() : FView;
}

void TWebEngineBrowser::ShowWalkPage()
{
    if (FDisplayed == FView)
        return;
    FDisplayed = FView;
    PlaceViews();
}

void TWebEngineBrowser::PrepareProcess()
{
    // Said by the program once the user's language is loaded.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

quint64 TWebEngineBrowser::Navigate(const QString& AURL, TSnapshotKind AKind)
{
    const QUrl URL(AURL);
    if (AURL.isEmpty() || !URL.isValid() || URL.isRelative())
        throw EOrvantaError(tr("The address \"%1\" cannot be loaded.").arg(AURL));
    const quint64 Request = ++FLastRequest;
    FLastKind = AKind;
    // Asked for now, it is no longer one to load ahead when a place comes free.
    FWantedAhead.removeAll(AURL);
    const auto Ahead = std::find_if(FAhead.begin(), FAhead.end(),
                                    [&](const TAheadPage& APage) { return APage.FURL == AURL; });
    if (Ahead != FAhead.end()) {
        TAheadPage Page = std::move(*Ahead);
        FAhead.erase(Ahead);
        Show(std::move(Page), Request);
        return Request;
    }
    if (FPage->Busy()) {
        // The page shown still loads what was asked before (the walk's last item
        // when it stopped, a load left running by a Stop, one that never reported
        // its stopped status). A navigation begun now is folded into that load:
        // the engine may report the earlier load's end after this navigation
        // began, to be taken for this request's while its document is still
        // being parsed, and then no end for this one at all. So the request goes
        // to a page of its own, walking or not, and the busy page is stopped.
        TAheadPage Fresh;
        Fresh.FPage = NewPage();
        Fresh.FPage->Navigate(AURL, URL, Request);
        Show(std::move(Fresh), Request);
        return Request;
    }
    FPage->Navigate(AURL, URL, Request);
    return Request;
}

void TWebEngineBrowser::Stop()
{
    FPage->StopLoad();
}

QWebEnginePage* TWebEngineBrowser::Page() const
{
    return FPage;
}

void TWebEngineBrowser::SetWalking(bool AWalking)
{
    FWalking = AWalking;
    FAheadHeld = false;
    const auto Pages = findChildren<TWebEnginePage*>(Qt::FindDirectChildrenOnly);
    for (TWebEnginePage* Page : Pages)
        Page->SetWalking(AWalking);
    if (!AWalking)
        LoadAhead({});
    FDisplayed = FView;
    PlaceViews();
}

void TWebEngineBrowser::SetRequestsHeld(bool AHeld)
{
    FRequestsHeld = AHeld;
    const auto Pages = findChildren<TWebEnginePage*>(Qt::FindDirectChildrenOnly);
    for (TWebEnginePage* Page : Pages)
        Page->SetRequestsHeld(AHeld);
    if (!AHeld)
        return;
    // A page loaded ahead that is not read yet would lack what the hold blocks;
    // those read keep what they read. The next LoadAhead loads the others again.
    for (auto Ahead = FAhead.begin(); Ahead != FAhead.end();) {
        if (Ahead->FTaken) {
            ++Ahead;
            continue;
        }
        TWebEnginePage* Page = Ahead->FPage;
        Ahead = FAhead.erase(Ahead);
        Discard(Page);
    }
}

void TWebEngineBrowser::SetSettle(int AQuiet, int ABound)
{
    FSettleQuiet = std::max(AQuiet, 0);
    FSettleBound = std::max(ABound, 0);
}

void TWebEngineBrowser::LoadShownInFull()
{
    if (FWalking || !FPage->LacksWhatWasLeftOut() || FPage->url().isEmpty())
        return;
    FPage->triggerAction(QWebEnginePage::Reload);
}

void TWebEngineBrowser::SetPagesInFlight(int APages)
{
    FPagesInFlight = std::clamp(APages, 1, MaxPagesInFlight);
    // The last pages go first: beyond those a walk may load ahead, then those
    // whose answers have not come, until no more await them than the setting.
    const auto Drop = [this](std::size_t AIndex) {
        TWebEnginePage* Page = FAhead[AIndex].FPage;
        FAhead.erase(FAhead.begin() + static_cast<std::ptrdiff_t>(AIndex));
        Discard(Page);
    };
    while (FAhead.size() > static_cast<std::size_t>(PagesAheadFor(FPagesInFlight)))
        Drop(FAhead.size() - 1);
    // Pages still stopping cannot be dropped again.
    int Awaiting = AwaitingAnswers() - static_cast<int>(FStopping.size());
    for (std::size_t Index = FAhead.size(); Index > 0 && Awaiting > FPagesInFlight; --Index) {
        if (FAhead[Index - 1].FPage->AwaitsAnswer()) {
            Drop(Index - 1);
            --Awaiting;
        }
    }
    TrimSpare();
    LoadMoreAhead();
}

void TWebEngineBrowser::SetRequestsInFlight(int APages)
{
    const int Before = InFlightLimit();
    FRequestsInFlight = std::clamp(APages, 1, MaxPagesInFlight);
    if (InFlightLimit() > Before)
        LoadMoreAhead();
}

int TWebEngineBrowser::AwaitingAnswers() const
{
    int Awaiting = static_cast<int>(FStopping.size()) + (FPage->AwaitsAnswer() ? 1 : 0);
    for (const TAheadPage& Ahead : FAhead)
        Awaiting += Ahead.FPage->AwaitsAnswer() ? 1 : 0;
    return Awaiting;
}

void TWebEngineBrowser::LoadMoreAhead()
{
    if (!FWalking || FLoadMorePending)
        return;
    FLoadMorePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FLoadMorePending = false;
            if (FWalking && !FAheadHeld && !FRequestsHeld && !FWantedAhead.isEmpty())
                LoadAhead(FWantedAhead, FWantedAheadKind, FWantedInFull);
        },
        Qt::QueuedConnection);
}

QStringList TWebEngineBrowser::PagesAhead() const
{
    QStringList URLs;
    for (const TAheadPage& Ahead : FAhead)
        URLs.append(Ahead.FURL);
    return URLs;
}

QStringList TWebEngineBrowser::PagesAheadRead() const
{
    QStringList URLs;
    for (const TAheadPage& Ahead : FAhead) {
        if (Ahead.FTaken)
            URLs.append(Ahead.FURL);
    }
    return URLs;
}

TDocumentPtr TWebEngineBrowser::AheadDocument(const QString& AURL) const
{
    for (const TAheadPage& Ahead : FAhead) {
        if (Ahead.FURL == AURL)
            return Ahead.FTaken && Ahead.FKind == TSnapshotKind::Full ? Ahead.FDocument : nullptr;
    }
    return nullptr;
}

void TWebEngineBrowser::LoadAhead(const QStringList& AURLs, TSnapshotKind AKind,
                                  const QStringList& AInFull)
{
    // Only while a walk runs: a page nobody sees must not wait for anybody. The
    // page shown counts in the pages in flight.
    FWantedAhead = AURLs;
    FWantedAheadKind = AKind;
    FWantedInFull = AInFull;
    FAheadHeld = false;
    // A spare page whose own script has sent it on loads still: a request given
    // to it would be folded into that load. It goes, and counts in flight until
    // it has stopped.
    for (auto Spare = FSpare.begin(); Spare != FSpare.end();) {
        if (!(*Spare)->Busy()) {
            ++Spare;
            continue;
        }
        TWebEnginePage* Busy = *Spare;
        Spare = FSpare.erase(Spare);
        Discard(Busy);
    }
    // A place in flight is a request the back-office has not answered yet: the
    // page shown's, one loading ahead, one dropped and still stopping (counted
    // until its load has ended). A page answered and still being read holds
    // none, so more pages may be ahead than in flight, up to PagesAheadFor.
    // Those already loading ahead are kept; a new one starts only while a place
    // is free.
    const int Limit = InFlightLimit();
    int Awaiting = AwaitingAnswers();
    QStringList Wanted;
    for (const QString& URL : AURLs) {
        if (!FWalking)
            break;
        const QUrl Address(URL);
        if (URL.isEmpty() || !Address.isValid() || Address.isRelative())
            break; // the walk's own Navigate says what is wrong with it
        if (Wanted.contains(URL))
            continue;
        const bool Loading = std::any_of(FAhead.begin(), FAhead.end(),
                                         [&](const TAheadPage& APage) { return APage.FURL == URL; });
        if (!Loading) {
            if (Awaiting >= Limit || Wanted.size() >= PagesAheadFor(Limit))
                continue;
            ++Awaiting;
        }
        Wanted.append(URL);
    }
    std::vector<TAheadPage> Ahead;
    std::vector<TWebEnginePage*> Dropped;
    for (TAheadPage& Page : FAhead) {
        if (Wanted.contains(Page.FURL))
            Ahead.push_back(std::move(Page));
        else
            Dropped.push_back(Page.FPage);
    }
    FAhead.clear();
    // Not wanted any more: a page loaded ahead is of no use to another address.
    for (TWebEnginePage* Page : Dropped)
        Discard(Page);
    TrimSpare();
    for (const QString& URL : Wanted) {
        const auto Loading = std::find_if(Ahead.begin(), Ahead.end(),
                                          [&](const TAheadPage& APage) { return APage.FURL == URL; });
        if (Loading != Ahead.end()) {
            FAhead.push_back(std::move(*Loading));
            continue;
        }
        TAheadPage Page;
        if (FSpare.empty()) {
            Page.FPage = NewPage();
        } else {
            // The one idle longest: a page released a moment ago still winds
            // down its document, and its next load leaves some ms later.
            Page.FPage = FSpare.front();
            FSpare.erase(FSpare.begin());
            // Displayed still, it would show the next page loading ahead.
            if (FDisplayed && FDisplayed->page() == Page.FPage)
                ShowWalkPage();
            Page.FPage->SetWalking(FWalking);
        }
        Page.FURL = URL;
        Page.FKind = AInFull.contains(URL) ? TSnapshotKind::Full : AKind;
        Page.FGeneration = ++FAheadGeneration;
        FAhead.push_back(Page);
        Page.FPage->Navigate(URL, QUrl(URL), 0);
    }
}

void TWebEngineBrowser::Show(TAheadPage AAhead, quint64 ARequest)
{
    TWebEnginePage* Shown = FPage;
    const bool Focused = FView->hasFocus() || FView->isAncestorOf(QApplication::focusWidget());
    FPage = AAhead.FPage;
    FView = QWebEngineView::forPage(FPage);
    if (!FWalking)
        FDisplayed = FView;
    PlaceViews();
    setFocusProxy(FView);
    if (Focused)
        FView->setFocus();
    Release(Shown);
    if (!AAhead.FOutcome) {
        // Still loading: its completion is the notification.
        FPage->AdoptRequest(ARequest);
        return;
    }
    auto Outcome = std::make_shared<TLoadOutcome>(*AAhead.FOutcome);
    Outcome->Request = ARequest;
    TRequest Request;
    Request.FNotification = true;
    Request.FPage = FPage;
    Request.FOutcome = std::move(Outcome);
    Request.FLoadsStarted = AAhead.FLoadsStarted;
    Request.FKind = FLastKind;
    // A snapshot still under way, that came back empty or that lacks what this
    // request wants is taken afresh.
    if (AAhead.FTaken && AAhead.FDocument
        && (AAhead.FKind == FLastKind || FLastKind == TSnapshotKind::Forms)) {
        auto Document = std::make_shared<TDocument>(*AAhead.FDocument);
        Document->Request = ARequest;
        Request.FTaken = true;
        Request.FDocument = std::move(Document);
    }
    Enqueue(std::move(Request));
}

void TWebEngineBrowser::Release(TWebEnginePage* APage)
{
    // A page still loading goes: a later completion of that load must not be
    // taken for another's. Idle ones are kept for the next loads ahead while a
    // walk runs.
    if (APage->Busy() || !FWalking || FSpare.size() >= static_cast<std::size_t>(FPagesInFlight)) {
        Discard(APage);
        return;
    }
    FSpare.push_back(APage);
}

void TWebEngineBrowser::Discard(TWebEnginePage* APage)
{
    if (FDisplayed && FDisplayed->page() == APage)
        ShowWalkPage();
    APage->disconnect(this);
    if (QWebEngineView* View = QWebEngineView::forPage(APage))
        View->hide();
    if (APage->Busy()) {
        // Its load is stopped now, and the page goes once the load has ended, so
        // that the pages in flight count it until then; a load that never
        // reports its end is not waited for long.
        FStopping.push_back(APage);
        connect(APage, &TWebEnginePage::LoadCompleted, this, [this, APage] { Stopped(APage); },
                Qt::QueuedConnection);
        QTimer::singleShot(5000, this, [this, Page = QPointer(APage)] {
            if (Page)
                Stopped(Page);
        });
        APage->triggerAction(QWebEnginePage::Stop);
        return;
    }
    // Its scripts end with it, and no request of its own starts any more.
    APage->triggerAction(QWebEnginePage::Stop);
    if (QWebEngineView* View = QWebEngineView::forPage(APage))
        View->deleteLater();
    APage->deleteLater();
}

void TWebEngineBrowser::Stopped(TWebEnginePage* APage)
{
    const auto Stopping = std::find(FStopping.begin(), FStopping.end(), APage);
    if (Stopping == FStopping.end())
        return;
    FStopping.erase(Stopping);
    APage->disconnect(this);
    if (QWebEngineView* View = QWebEngineView::forPage(APage))
        View->deleteLater();
    APage->deleteLater();
    // Its place in flight is free again for the walk's next pages, unless the
    // walk holds them back.
    LoadMoreAhead();
}

void TWebEngineBrowser::TrimSpare()
{
    const std::size_t Keep = FWalking ? static_cast<std::size_t>(FPagesInFlight) : 0;
    while (FSpare.size() > Keep) {
        TWebEnginePage* Page = FSpare.back();
        FSpare.pop_back();
        Discard(Page);
    }
}

void TWebEngineBrowser::PageLoadCompleted(TWebEnginePage* APage, const TLoadOutcome& AOutcome)
{
    // A load that ended without an answer (failed, stopped) frees its place too.
    // A refusal asks for no more: none starts until the walk has seen it and
    // names its next pages (a refusal comes at once, and its place would go to
    // one more request refused likewise).
    if (FWalking && (AOutcome.HTTPStatus == 429 || AOutcome.HTTPStatus == 503))
        FAheadHeld = true;
    LoadMoreAhead();
    if (APage == FPage) {
        // A failed load completes a document too: the error page.
        TRequest Request;
        Request.FNotification = true;
        Request.FPage = APage;
        Request.FOutcome = std::make_shared<TLoadOutcome>(AOutcome);
        Request.FLoadsStarted = APage->LoadsStarted();
        // A load that answers no Navigate (the user's own) is taken whole.
        if (AOutcome.Request != 0 && AOutcome.Request == FLastRequest)
            Request.FKind = FLastKind;
        Enqueue(std::move(Request));
        return;
    }
    const auto Ahead = std::find_if(FAhead.begin(), FAhead.end(),
                                    [&](const TAheadPage& APageAhead) { return APageAhead.FPage == APage; });
    if (Ahead == FAhead.end() || !LoadOf(AOutcome, Ahead->FURL))
        return;
    // Read as soon as it has settled, so that the walk finds the page read when
    // it asks for it.
    Ahead->FOutcome = std::make_shared<TLoadOutcome>(AOutcome);
    Ahead->FLoadsStarted = APage->LoadsStarted();
    const quint64 Generation = Ahead->FGeneration;
    RunSettledSnapshot(APage, Ahead->FKind, AOutcome.LoadError == TLoadError::None,
                       [this, APage, Generation](const QVariant& AResult, bool ASettled) {
                           AheadSnapshotTaken(APage, Generation, AResult, ASettled);
                       });
}

bool TWebEngineBrowser::LoadOf(const TLoadOutcome& AOutcome, const QString& AURL)
{
    // A page loaded ahead that its own script sent on, or whose earlier load
    // ends late, is not loading the address it was given.
    return AOutcome.RequestedURL == AURL;
}

struct TWebEngineBrowser::TSettleWait {
    QPointer<TWebEnginePage> FPage;
    TSnapshotKind FKind = TSnapshotKind::Full;
    QElapsedTimer FClock; // since the load completed
    std::function<void(const QVariant&, bool)> FDone;
};

void TWebEngineBrowser::RunSettledSnapshot(TWebEnginePage* APage, TSnapshotKind AKind, bool ALoaded,
                                           std::function<void(const QVariant&, bool)> ADone)
{
    if (!ALoaded) {
        RunSnapshot(APage, AKind,
                    [Done = std::move(ADone)](const QVariant& AResult) { Done(AResult, true); });
        return;
    }
    auto Wait = std::make_shared<TSettleWait>();
    Wait->FPage = APage;
    Wait->FKind = AKind;
    Wait->FClock.start();
    Wait->FDone = std::move(ADone);
    ProbeSettle(std::move(Wait), true);
}

void TWebEngineBrowser::ProbeSettle(std::shared_ptr<TSettleWait> AWait, bool AWithSnapshot)
{
    TWebEnginePage* const Page = AWait->FPage;
    if (!Page)
        return;
    // How long until the page is asked again; -1: it has settled. A probe that
    // never answers leaves the page to be asked again soon.
    constexpr qint64 InFlightPoll = 25;
    auto Next = std::make_shared<qint64>(InFlightPoll);
    const int Quiet = FSettleQuiet;
    const auto Judge = [Next, Quiet](const QVariant& AProbe) {
        const QVariantList Counts = AProbe.toList();
        // No watch in the document (an error page, a document that is not
        // HTML): nothing of its own to wait for.
        if (AProbe.typeId() != QMetaType::QVariantList || Counts.size() != 2) {
            *Next = -1;
            return;
        }
        const qint64 InFlight = Counts.at(0).toLongLong();
        const qint64 Since = Counts.at(1).toLongLong();
        if (InFlight > 0)
            *Next = InFlightPoll;
        else if (Since < 0 || Since >= Quiet)
            *Next = -1;
        else
            *Next = Quiet - Since;
    };
    const auto Go = [this, AWait, Next](const QVariant* ASnapshot) {
        const qint64 Left = FSettleBound - AWait->FClock.elapsed();
        if (*Next < 0 || Left <= 0) {
            const bool Settled = *Next < 0;
            if (ASnapshot) {
                AWait->FDone(*ASnapshot, Settled);
                return;
            }
            if (AWait->FPage)
                RunSnapshot(AWait->FPage, AWait->FKind, [AWait, Settled](const QVariant& AResult) {
                    AWait->FDone(AResult, Settled);
                });
            return;
        }
        QTimer::singleShot(static_cast<int>(std::min(*Next, Left)), this,
                           [this, AWait] { ProbeSettle(AWait, false); });
    };
    if (AWithSnapshot) {
        // The first look takes the snapshot right behind the probe, so that a
        // page settled at its load costs no further round trip; the probe's
        // answer comes first, as the engine answers scripts in order.
        Page->runJavaScript(RequestWatchProbe, QWebEngineScript::MainWorld, Judge);
        RunSnapshot(Page, AWait->FKind, [Go](const QVariant& AResult) { Go(&AResult); });
        return;
    }
    Page->runJavaScript(RequestWatchProbe, QWebEngineScript::MainWorld,
                        [Self = QPointer(this), Judge, Go](const QVariant& AProbe) {
                            Judge(AProbe);
                            if (Self)
                                QMetaObject::invokeMethod(
                                    Self.data(),
                                    [Self, Go] {
                                        if (Self)
                                            Go(nullptr);
                                    },
                                    Qt::QueuedConnection);
                        });
}

void TWebEngineBrowser::AheadSnapshotTaken(TWebEnginePage* APage, quint64 AGeneration,
                                           const QVariant& AResult, bool ASettled)
{
    const auto Ahead = std::find_if(FAhead.begin(), FAhead.end(), [&](const TAheadPage& APageAhead) {
        return APageAhead.FPage == APage && APageAhead.FGeneration == AGeneration;
    });
    if (Ahead == FAhead.end() || !Ahead->FOutcome)
        return;
    Ahead->FDocument =
        Answer(AResult, *Ahead->FOutcome, APage->LoadsStarted() != Ahead->FLoadsStarted, ASettled);
    if (!Ahead->FDocument)
        Ahead->FDocument = RendererEndedDocument(*APage, *Ahead->FOutcome);
    Ahead->FTaken = true;
    // Told from the event loop: the walk's answer changes the pages ahead.
    if (Ahead->FKind == TSnapshotKind::Full && FAheadRead)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FAheadRead)
                    FAheadRead();
            },
            Qt::QueuedConnection);
}

void TWebEngineBrowser::RunSnapshot(TWebEnginePage* APage, TSnapshotKind AKind,
                                    std::function<void(const QVariant&)> ADone)
{
    // The result is handled from the event loop rather than inside the browser
    // engine's callback: a handler that shows a modal box runs a nested loop,
    // and the engine would not progress inside its own callback.
    if (!APage->RendererEndedText().isEmpty() && !APage->Busy()) {
        // Its renderer has ended and nothing loads it again: no answer would come.
        QMetaObject::invokeMethod(
            this,
            [Self = QPointer(this), Done = std::move(ADone)] {
                if (Self)
                    Done(QVariant());
            },
            Qt::QueuedConnection);
        return;
    }
    APage->runJavaScript(
        SnapshotScript(AKind), QWebEngineScript::ApplicationWorld,
        [Self = QPointer(this), Done = std::move(ADone)](const QVariant& AResult) {
            if (Self)
                QMetaObject::invokeMethod(
                    Self.data(),
                    [Self, Done, AResult] {
                        if (Self)
                            Done(AResult);
                    },
                    Qt::QueuedConnection);
        });
}

void TWebEngineBrowser::ForgetSignIn()
{
    FBrowserProfile->ForgetSignIn();
}

void TWebEngineBrowser::RefreshDocument(QObject* AContext, std::function<void()> ACallback)
{
    // The page shown came from the last load, but from no Navigate as far as this
    // look at it is concerned.
    auto Outcome = std::make_shared<TLoadOutcome>(FPage->LastOutcome());
    Outcome->URL = FPage->url();
    TRequest Request;
    Request.FOutcome = std::move(Outcome);
    Request.FContext = AContext;
    Request.FCallback = std::move(ACallback);
    Enqueue(std::move(Request));
}

void TWebEngineBrowser::Enqueue(TRequest ARequest)
{
    FRequests.push_back(std::move(ARequest));
    RunNext();
}

void TWebEngineBrowser::RunNext()
{
    // A notification lapses once its page is no longer the one shown.
    while (!FBusy && !FRequests.empty() && FRequests.front().FNotification
           && FRequests.front().FPage != FPage)
        FRequests.pop_front();
    if (FBusy || FRequests.empty())
        return;
    FBusy = true;
    const quint64 Generation = ++FGeneration;
    if (FRequests.front().FTaken) {
        // Never inside the Navigate that found the page loaded ahead.
        QMetaObject::invokeMethod(
            this,
            [Self = QPointer(this), Generation] {
                if (Self)
                    Self->SnapshotTaken(Generation, QVariant());
            },
            Qt::QueuedConnection);
        return;
    }
    // A page that has not settled is waited for no longer than the bound.
    FSnapshotTimer->start(FSnapshotTimeout + FSettleBound);
    if (FBeforeSnapshot)
        FBeforeSnapshot();
    const TRequest& Front = FRequests.front();
    if (!Front.FNotification) {
        RunSnapshot(FPage, Front.FKind, [this, Generation](const QVariant& AResult) {
            SnapshotTaken(Generation, AResult);
        });
        return;
    }
    RunSettledSnapshot(FPage, Front.FKind, Front.FOutcome->LoadError == TLoadError::None,
                       [this, Generation](const QVariant& AResult, bool ASettled) {
                           SnapshotTaken(Generation, AResult, ASettled);
                       });
}

void TWebEngineBrowser::SnapshotTaken(quint64 AGeneration, const QVariant& AResult, bool ASettled)
{
    if (!FBusy || AGeneration != FGeneration || FRequests.empty())
        return;
    FSnapshotTimer->stop();
    TRequest Request = std::move(FRequests.front());
    FRequests.pop_front();
    if (Request.FTaken)
        FDocument = Request.FDocument;
    else if (Request.FNotification)
        FDocument = Answer(AResult, *Request.FOutcome,
                           Request.FPage && Request.FPage->LoadsStarted() != Request.FLoadsStarted,
                           ASettled);
    else
        FDocument = DocumentFromResult(AResult, *Request.FOutcome);
    if (!FDocument && Request.FNotification && Request.FPage)
        FDocument = RendererEndedDocument(*Request.FPage, *Request.FOutcome);

    // The handler may show a modal error box; loads that complete meanwhile are
    // queued and handled once it returns.
    const QPointer Self(this);
    try {
        if (Request.FNotification)
            emit DocumentComplete();
        else if (Request.FContext && Request.FCallback)
            Request.FCallback();
    } catch (...) {
        if (Self) {
            FBusy = false;
            RunNext();
        }
        throw;
    }
    if (!Self)
        return;
    FBusy = false;
    RunNext();
}

TDocumentPtr TWebEngineBrowser::RendererEndedDocument(const TWebEnginePage& APage,
                                                      const TLoadOutcome& AOutcome)
{
    if (APage.RendererEndedText().isEmpty())
        return nullptr;
    auto Document = std::make_shared<TDocument>(*FailedDocument(AOutcome, APage.RendererEndedText()));
    Document->RendererEnded = true;
    return Document;
}

TDocumentPtr TWebEngineBrowser::FailedDocument(const TLoadOutcome& AOutcome, const QString& AReason)
{
    auto Document = std::make_shared<TDocument>();
    Document->URL = AOutcome.URL.toString();
    Document->RequestedURL = AOutcome.RequestedURL;
    Document->Request = AOutcome.Request;
    Document->LoadBegan = AOutcome.LoadBegan;
    Document->LoadError = TLoadError::Failed;
    Document->HTTPStatus = AOutcome.HTTPStatus;
    Document->LoadErrorText = AReason;
    return Document;
}

TDocumentPtr TWebEngineBrowser::Answer(const QVariant& AResult, const TLoadOutcome& AOutcome,
                                       bool AMovedOn, bool ASettled) const
{
    // The snapshot may be of either load.
    if (AMovedOn)
        return FailedDocument(AOutcome, tr("the page went on to another address while it was read"));
    const TDocumentPtr Read = DocumentFromResult(AResult, AOutcome);
    // A load of the page's own (no Navigate's) is taken as it shows; a failed
    // load is read for nothing but its failure.
    if (!Read || AOutcome.RequestedURL.isEmpty() || Read->LoadError != TLoadError::None)
        return Read;
    const QJsonObject Snapshot = QJsonDocument::fromJson(AResult.toString().toUtf8()).object();
    if (Snapshot.value(QLatin1StringView("readyState")).toString() != QLatin1StringView("complete"))
        return FailedDocument(AOutcome, tr("the page was still being loaded when it was read"));
    // An earlier document still shown, one the page went on to, or one that
    // gave itself another address as it loaded, answers another address.
    if (!SameDocumentAddress(Read->URL, AOutcome.RequestedURL)
        && (AOutcome.RedirectedURL.isEmpty()
            || !SameDocumentAddress(Read->URL, AOutcome.RedirectedURL.toString())))
        return FailedDocument(AOutcome,
                              tr("the page showed %1 in place of the address asked for").arg(Read->URL));
    if (ASettled)
        return Read;
    auto Document = std::make_shared<TDocument>(*Read);
    Document->Settled = false;
    return Document;
}

TDocumentPtr TWebEngineBrowser::DocumentFromResult(const QVariant& AResult,
                                                   const TLoadOutcome& AOutcome) const
{
    if (AResult.typeId() != QMetaType::QString)
        return nullptr;
    const QJsonDocument Json = QJsonDocument::fromJson(AResult.toString().toUtf8());
    if (!Json.isObject())
        return nullptr;
    QJsonObject Snapshot = Json.object();
    // A failed load shows Chromium's error page; the address box should still
    // name the address that failed.
    if (IsErrorPageURL(Snapshot.value(QLatin1StringView("URL")).toString()) && AOutcome.URL.isValid())
        Snapshot.insert(QLatin1StringView("URL"), AOutcome.URL.toString());
    const TDocumentPtr Read = DocumentFromSnapshot(Snapshot);
    if (!Read)
        return nullptr;
    auto Document = std::make_shared<TDocument>(*Read);
    Document->RequestedURL = AOutcome.RequestedURL;
    Document->Request = AOutcome.Request;
    Document->RetryAfter = AOutcome.RetryAfter;
    Document->LoadError = AOutcome.LoadError;
    Document->HTTPStatus = AOutcome.HTTPStatus;
    Document->LoadErrorText = AOutcome.LoadErrorText;
    Document->RendererEnded = AOutcome.RendererEnded;
    Document->LoadBegan = AOutcome.LoadBegan;
    return Document;
}

} // namespace orvanta
