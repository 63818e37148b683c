#include "RMSItemWalk.h"

#include "Errors.h"
#include "RMSItemPageList.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <exception>

namespace orvanta {

namespace {

// Whether the browser shows the page under the address it was asked for, as
// the browser writes addresses (letter case of the host, percent-encoding); a
// fragment does not make another page.
bool SameAddress(const QString& A, const QString& B)
{
    if (A == B)
        return true;
    const QUrl URLA(A);
    const QUrl URLB(B);
    return URLA.isValid() && URLB.isValid() &&
           URLA.adjusted(QUrl::RemoveFragment) == URLB.adjusted(QUrl::RemoveFragment);
}

// Why the load of ADocument failed, as a sentence naming its address.
QString LoadFailureText(const TDocument& ADocument)
{
    const QString URL = ADocument.RequestedURL.isEmpty() ? ADocument.URL : ADocument.RequestedURL;
    switch (ADocument.LoadError) {
    case TLoadError::HTTPStatus:
        return QCoreApplication::translate("orvanta::TRMSItemWalk",
                                           "The page %1 was served with the HTTP status %2.")
            .arg(URL)
            .arg(ADocument.HTTPStatus);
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
    connect(&FLoadTimer, &QTimer::timeout, this, [this] { TimeLimitReached(); });
    connect(&FRetryTimer, &QTimer::timeout, this, [this] { Request(); });
}

TRMSItemWalk::~TRMSItemWalk() = default;

void TRMSItemWalk::SetTimeLimit(int AMilliseconds)
{
    FTimeLimit = AMilliseconds;
    if (FLoadTimer.isActive())
        FLoadTimer.start(static_cast<int>(
            std::max<qint64>(0, std::min<qint64>(AMilliseconds - FLoadClock.elapsed(), INT_MAX))));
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
    Progress.LinesWritten = FItemPageURLList.FinishedCount();
    Progress.ItemPagesKnown = Progress.LinesWritten + FItemPageURLList.WaitingCount();
    Progress.ListPagesRead = FItemListPageURLList.FinishedCount();
    Progress.ListPagesKnown = Progress.ListPagesRead + FItemListPageURLList.WaitingCount();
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

void TRMSItemWalk::Start(const QString& AFileName)
{
    // Everything that can fail comes before the walk under way is given up.
    const TDocumentPtr Document = FWebBrowser.Document();
    if (!Document)
        throw EPageError(tr("The walk cannot start: the page shown could not be read."));
    if (Document->LoadError != TLoadError::None)
        throw EPageError(tr("The walk cannot start from the page %1: %2")
                             .arg(Document->URL, LoadFailureText(*Document)));
    const QString StartURL = Document->AsHTMLDocument().URL;
    auto RMSItemPageList = std::make_shared<TRMSItemPageList>(AFileName);
    RMSItemPageList->WriteBOM();

    EndWalk();
    FItemListPageURLList.Clear();
    FItemPageURLList.Clear();
    FItemListPageURLList.Add(StartURL);
    BeginWalk(RMSItemPageList, std::make_shared<TWebBrowserLoadItemList>(
                                   FItemListPageURLList, FItemPageURLList,
                                   std::shared_ptr<IRMSItemPageList>(RMSItemPageList), FObserver));
    try {
        if (FWalkObserver)
            FWalkObserver->WalkStarted(AFileName, StartURL,
                                       FItemListPageURLList.Collation().LocaleName(),
                                       FRMSItemPageList.lock()->FileLength());
    } catch (const std::exception& Error) {
        Fail(ErrorMessage(Error));
        return;
    }
    RunStep(*Document);
}

bool TRMSItemWalk::Resume(const QString& AFileName)
{
    auto RMSItemPageList = std::make_shared<TRMSItemPageList>(AFileName);
    std::shared_ptr<IWebBrowserState> State =
        MakeWebBrowserState(FItemListPageURLList, FItemPageURLList, RMSItemPageList, FObserver);
    if (!State)
        return false;
    EndWalk();
    BeginWalk(RMSItemPageList, std::move(State));
    Q_EMIT ProgressChanged();
    Request();
    return true;
}

void TRMSItemWalk::BeginWalk(const std::shared_ptr<IRMSItemPageList>& ARMSItemPageList,
                             std::shared_ptr<IWebBrowserState> AWebBrowserState)
{
    FWalkObserver = FObserver;
    FRMSItemPageList = ARMSItemPageList;
    FWebBrowserState = std::move(AWebBrowserState);
    FPendingURL = FWebBrowserState->RequestedURL();
    FRetries = 0;
    FPausedTime = 0;
    FPausedSince = -1;
    FClock.start();
    SetReason(QString());
    FRunState = TRunState::Running;
    Q_EMIT RunStateChanged(FRunState);
}

void TRMSItemWalk::DocumentComplete()
{
    if (FRunState != TRunState::Running || !FAwaitingLoad)
        return;
    const TDocumentPtr Document = FWebBrowser.Document();
    // Loads the walk did not ask for (the user's, a page script's, a frame's) and
    // late ones for an earlier URL are not steps.
    if (!Document || Document->RequestedURL != FPendingURL)
        return;
    FAwaitingLoad = false;
    FLoadTimer.stop();

    switch (Document->LoadError) {
    case TLoadError::None:
        break;
    case TLoadError::Failed:
    case TLoadError::HTTPStatus:
        Retry(LoadFailureText(*Document));
        return;
    case TLoadError::Authentication:
        Pause(tr("The page %1 asks for a user name and password, which the walk does not give. "
                 "Sign in to it in the browser, then press [続行].")
                  .arg(FPendingURL));
        return;
    case TLoadError::Certificate:
        Pause(tr("The page %1 was not loaded: %2 Press [続行] once the connection can be "
                 "trusted.")
                  .arg(FPendingURL, LoadFailureText(*Document)));
        return;
    }
    // An XML error document or the like, as some servers send while they are
    // down: a failed load of the page, which may come right when loaded again.
    if (!Document->isHTML) {
        Retry(tr("The page %1 came back as a document that is not HTML.").arg(FPendingURL));
        return;
    }
    RunStep(*Document);
}

void TRMSItemWalk::RunStep(const TDocument& ADocument)
{
    std::shared_ptr<IWebBrowserState> Next;
    try {
        // The state stays alive through its own step even when it is replaced.
        const std::shared_ptr<IWebBrowserState> State = FWebBrowserState;
        Next = State->DocumentComplete(FWebBrowser);
    } catch (const EPageError& Error) {
        // The page lacks what its step needs. Under the address asked for it may
        // come right when loaded again; under another one it is some other page,
        // most likely the sign-in page, and loading again leads there again.
        if (!SameAddress(ADocument.URL, FPendingURL))
            Pause(tr("The page %1 was shown in place of %2, which the walk asked for: the "
                     "sign-in page, perhaps. Sign in again, then press [続行].")
                      .arg(ADocument.URL, FPendingURL));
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
    FRetryTimer.stop();
    FAwaitingLoad = false;
    try {
        FWebBrowser.Navigate(FPendingURL);
    } catch (const std::exception& Error) {
        Fail(tr("The page %1 cannot be requested: %2").arg(FPendingURL, ErrorMessage(Error)));
        return;
    }
    FAwaitingLoad = true;
    FLoadClock.start();
    if (FTimeLimit >= 0)
        FLoadTimer.start(FTimeLimit);
    SetRunState(TRunState::Running);
    // Item pages add no links: while an item URL is requested, the item URLs
    // waiting behind it are the walk's next requests, in this order. Behind a
    // list page the next requests are not known yet.
    TURLArray Next = WaitingItemURLs(MaxPagesInFlight + 1);
    if (!Next.isEmpty() && Next.constFirst() == FPendingURL)
        Next.removeFirst();
    else
        Next.clear();
    FWebBrowser.LoadAhead(Next);
    Q_EMIT Requested(FPendingURL);
}

void TRMSItemWalk::TimeLimitReached()
{
    if (!FAwaitingLoad)
        return;
    FAwaitingLoad = false;
    Retry(tr("The page %1 did not finish loading within %2 seconds.")
              .arg(FPendingURL)
              .arg(FTimeLimit / 1000.0));
}

void TRMSItemWalk::Retry(const QString& AReason)
{
    if (FRetries >= FRetryPauses.size()) {
        Pause(tr("%1 It was requested %2 times in vain. Check the page in the browser, then "
                 "press [続行] to request it again.")
                  .arg(AReason)
                  .arg(FRetries + 1));
        return;
    }
    const int Pause = FRetryPauses.at(FRetries++);
    SetReason(tr("%1 Requesting it again in %2 seconds (retry %3 of %4).")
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
    FAwaitingLoad = false;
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
        if (FRetryTimer.isActive())
            Request();
        return;
    }
    if (FRunState != TRunState::Paused)
        return;
    FPausedTime += FClock.elapsed() - FPausedSince;
    FPausedSince = -1;
    FRetries = 0;
    SetReason(QString());
    // From the lists again: a step that failed half-way (an observer, say) has
    // finished its URL or not, and the lists know which.
    if (const auto Writer = FRMSItemPageList.lock())
        FWebBrowserState = MakeWebBrowserState(FItemListPageURLList, FItemPageURLList, Writer,
                                               FWalkObserver);
    if (!FWebBrowserState) {
        Finish();
        return;
    }
    FPendingURL = FWebBrowserState->RequestedURL();
    SetRunState(TRunState::Running);
    Request();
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

void TRMSItemWalk::Finish()
{
    EndWalk();
    SetReason(QString());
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
    FAwaitingLoad = false;
    FWebBrowser.LoadAhead({});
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

void TRMSItemWalk::SetReason(const QString& AReason)
{
    if (FReason == AReason)
        return;
    FReason = AReason;
    Q_EMIT ReasonChanged(AReason);
}

} // namespace orvanta
