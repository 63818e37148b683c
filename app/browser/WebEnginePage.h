#pragma once

#include "WebBrowser.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>

#include <vector>

class QAuthenticator;
class QWebEngineCertificateError;
class QWebEngineLoadingInfo;

namespace orvanta {

// How one load of a document in the main frame ended, and which Navigate asked for it.
struct TLoadOutcome {
    QString RequestedURL; // see TDocument::RequestedURL
    quint64 Request = 0;  // see TDocument::Request
    QUrl URL;             // the address loaded; for a failed load the one that failed
    TLoadError LoadError = TLoadError::None;
    int HTTPStatus = 0;
    QString LoadErrorText;
    qint64 RetryAfter = -1; // see TDocument::RetryAfter
    bool RendererEnded = false; // see TDocument::RendererEnded
    qint64 LoadBegan = -1;  // see TDocument::LoadBegan
    // Where a server redirect of the load led, if one did; not an address the
    // document gave itself (history.replaceState, pushState).
    QUrl RedirectedURL;
};

// One page of the embedded browser. It tells which IWebBrowser::Navigate the load
// under way completes and how that load ended, and it answers what a page asks of
// the user (script dialogs, HTTP log-in, certificate errors, new windows): as any
// browser does, or, while a walk runs, so that nothing waits for an answer.
//
// Several pages may share one profile; a page need not be shown in a view.
class TWebEnginePage final : public QWebEnginePage {
    Q_OBJECT

public:
    TWebEnginePage(QWebEngineProfile* AProfile, QObject* AParent);
    ~TWebEnginePage() override;
    Q_DISABLE_COPY_MOVE(TWebEnginePage)

    // Loads AURL, given to IWebBrowser::Navigate as AGiven, which numbered the
    // request ARequest (0: none). Ends in exactly one LoadCompleted, also when
    // AURL differs from the page shown only after "#", where the engine moves
    // within the document and completes no load.
    void Navigate(const QString& AGiven, const QUrl& AURL, quint64 ARequest);
    // The load asked for last becomes request ARequest: the walk takes over a
    // page loaded ahead while it is loading.
    void AdoptRequest(quint64 ARequest);
    // Stops the load under way; it completes as stopped. A Navigate whose load
    // has not begun answers nothing any more.
    void StopLoad();

    // While walking, nothing the page asks waits for the user: alerts are closed,
    // confirmations and prompts cancelled (a page asking whether to leave is left),
    // HTTP log-in and certificate errors refused, new windows not opened. And the
    // page asks only for what reading it needs (see LeftOutWhileWalking). The
    // page is the walk's then: a form sent, back, forward, a reload or a
    // person's click on a link would take its request, and is refused
    // (OwnNavigationRefused); the program's Navigate, redirects and the page's
    // scripts go on.
    void SetWalking(bool AWalking);
    bool Walking() const { return FWalking; }
    // Whether a request of that kind is left out while walking: what only a person
    // looking at the page needs (pictures, style sheets, fonts, media, favicons,
    // pings, prefetches, plug-in objects), and what reading it never needs
    // (WebSockets, service workers, reports). Documents, frames, scripts, XHR
    // and dedicated workers load as ever: the values a page sets come from them.
    static bool LeftOutWhileWalking(QWebEngineUrlRequestInfo::ResourceType AType);
    // Requests left out since the page was made.
    quint64 RequestsLeftOut() const { return FRequestsLeftOut; }
    // The document shown came from a load begun while walking, and requests of
    // it were left out: what a person needs is missing from it.
    bool LacksWhatWasLeftOut() const { return FLoadedWhileWalking && FLeftOutSinceLoad > 0; }

    // While held, the page sends nothing: every request of its own is blocked and
    // every navigation refused but the program's own Navigate. Requests and
    // navigations blocked so, since the page was made.
    void SetRequestsHeld(bool AHeld) { FRequestsHeld = AHeld; }
    bool RequestsHeld() const { return FRequestsHeld; }
    quint64 RequestsBlockedByHold() const { return FRequestsBlockedByHold; }

    // A load has been asked for or is under way.
    bool Busy() const { return FLoading || FNavigatePending; }
    // A load has been asked for, or is under way and its answer has not come:
    // its request is still with the server. The first sign of an answer on Qt
    // 6.4 is the page's commit, when its address changes to the new document
    // (tst_lookahead slotFreedByTheAnswer); a load to the address already shown
    // changes none, and awaits its answer until it has ended.
    bool AwaitsAnswer() const { return FNavigatePending || (FLoading && !FCommitted); }
    // Why the page's renderer ended abnormally since the last load began (out of
    // memory, a crash, killed); empty while it lives. A load under way when it
    // ends completes as failed at once.
    QString RendererEndedText() const { return FRendererEnded; }

    // How the last completed load ended, RequestedURL left empty.
    const TLoadOutcome& LastOutcome() const { return FLastOutcome; }
    // Loads of a document in the main frame started so far: a snapshot asked for
    // after one load completed is of that load's document only while no other
    // has started.
    quint64 LoadsStarted() const { return FLoadsStarted; }

Q_SIGNALS:
    void LoadCompleted(const orvanta::TLoadOutcome& AOutcome);
    // The load under way has its answer (see AwaitsAnswer); its document is
    // still being parsed.
    void Answered();
    // While walking, a navigation of the main frame that a form, back, forward,
    // a reload or a person's click on a link began was refused.
    void OwnNavigationRefused();

protected:
    bool acceptNavigationRequest(const QUrl& AURL, NavigationType AType,
                                 bool AIsMainFrame) override;
    void javaScriptAlert(const QUrl& AOrigin, const QString& AMessage) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel ALevel, const QString& AMessage,
                                  int ALine, const QString& ASource) override;
    bool javaScriptConfirm(const QUrl& AOrigin, const QString& AMessage) override;
    bool javaScriptPrompt(const QUrl& AOrigin, const QString& AMessage, const QString& ADefault,
                          QString* AResult) override;
    QWebEnginePage* createWindow(WebWindowType AType) override;

private:
    void LoadingChanged(const QWebEngineLoadingInfo& AInfo);
    void URLChanged(const QUrl& AURL);
    void AuthenticationRequired(const QUrl& AURL, QAuthenticator* AAuthenticator);
    void CertificateError(const QWebEngineCertificateError& AError);
    void RendererTerminated(RenderProcessTerminationStatus AStatus, int AExitCode);
    void Complete(TLoadOutcome AOutcome);

    class TRequestFilter;
    friend class TRequestFilter;

    bool FWalking = false;
    bool FRequestsHeld = false;
    quint64 FRequestsBlockedByHold = 0;
    qint64 FLoadBegan = -1; // when the navigation of the load under way went out
    QUrl FRedirectedTo;     // see TLoadOutcome::RedirectedURL
    // The request of the navigation under way passed the request filter: a load
    // without one was answered by a service worker, not by the server.
    bool FMainFrameRequested = false;
    TRequestFilter* FRequestFilter = nullptr;
    quint64 FRequestsLeftOut = 0;
    quint64 FLeftOutSinceLoad = 0; // since the last load of a document began
    bool FLoadedWhileWalking = false;
    bool FLoadWalking = false; // the load under way began while walking
    bool FLoading = false;
    // The load under way has shown its document (the address changed to it), and
    // that document has sent the page on to another address.
    bool FCommitted = false;
    bool FMovedOn = false;
    quint64 FLoadsStarted = 0;
    // Loads started and not yet ended, by their place among the loads started:
    // the engine may report the end of a load after a later one has ended (a
    // first load still failing once the user's own address has loaded). That
    // end counts for nothing.
    struct TStartedLoad {
        quint64 FNumber = 0;
        QUrl FURL;
    };
    std::vector<TStartedLoad> FStartedLoads;
    quint64 FLastEnded = 0; // the number of the latest load started that has ended
    // The last Navigate's address until a load claims it.
    QString FNavigateURL;
    quint64 FNavigateRequest = 0;
    bool FNavigatePending = false;
    // The Navigate the load under way belongs to; empty for the user's or the page's own.
    QString FLoadRequestedURL;
    quint64 FLoadRequest = 0;
    // Set by a Navigate the engine may serve by moving within the shown document.
    bool FSameDocumentPending = false;
    // What the load under way was refused; it names the failure better than the engine.
    QUrl FAuthenticationRefused;
    QUrl FCertificateRejected;
    bool FCertificateOtherPort = false; // rejected since its host is trusted on another port
    QString FRendererEnded;
    TLoadOutcome FLastOutcome;
};

} // namespace orvanta
