#include "WebEnginePage.h"

#include "RetryAfter.h"
#include "WebBrowserUrils.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>
#include <set>
#include <utility>

namespace orvanta {

namespace {

// The text Qt gives javaScriptConfirm when a page asks, on leaving it, whether to leave.
bool IsLeaveQuestion(const QString& AMessage) {
    return AMessage ==
           QCoreApplication::translate(
               "QWebEnginePage",
               "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// A small dialog that asks for the user name and password of an HTTP log-in.
bool AskForLogIn(QWidget* AParent, const QUrl& AURL, QAuthenticator* AAuthenticator) {
    QDialog Dialog(AParent);
    Dialog.setWindowTitle(QCoreApplication::translate("TWebEnginePage", "Log-in required"));
    auto* Layout = new QFormLayout(&Dialog);
    auto* Question =
        new QLabel(QCoreApplication::translate(
                       "TWebEnginePage", "The server %1 asks for a user name and password (%2).")
                       .arg(AURL.host(), AAuthenticator->realm()),
                   &Dialog);
    Question->setWordWrap(true);
    Question->setTextFormat(Qt::PlainText);
    Layout->addRow(Question);
    auto* User = new QLineEdit(&Dialog);
    auto* Password = new QLineEdit(&Dialog);
    Password->setEchoMode(QLineEdit::Password);
    Layout->addRow(QCoreApplication::translate("TWebEnginePage", "&User name:"), User);
    Layout->addRow(QCoreApplication::translate("TWebEnginePage", "&Password:"), Password);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
    Layout->addRow(Buttons);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    AAuthenticator->setUser(User->text());
    AAuthenticator->setPassword(Password->text());
    return true;
}

} // namespace

namespace {

// The certificates the user chose to trust in this run, for the pages of one
// profile, each for its host and port alone: what the question named. The
// engine keeps a certificate accepted for its host on every port, so requests
// to another port of such a host are left out.
class TCertificateTrust final : public QObject {
public:
    explicit TCertificateTrust(QObject* AParent) : QObject(AParent) {}

    static TCertificateTrust& Of(QWebEngineProfile* AProfile) {
        auto* Trust = AProfile->findChild<TCertificateTrust*>(QString(), Qt::FindDirectChildrenOnly);
        return Trust ? *Trust : *new TCertificateTrust(AProfile);
    }

    void Add(const QUrl& AURL) { FTrusted.insert({AURL.host().toLower(), Port(AURL)}); }

    bool Admits(const QUrl& AURL) const {
        const QString Scheme = AURL.scheme();
        if (Scheme != QLatin1String("https") && Scheme != QLatin1String("wss"))
            return true;
        const QString Host = AURL.host().toLower();
        bool HostTrusted = false;
        for (const auto& [TrustedHost, TrustedPort] : FTrusted) {
            if (TrustedHost != Host)
                continue;
            if (TrustedPort == Port(AURL))
                return true;
            HostTrusted = true;
        }
        return !HostTrusted;
    }

private:
    static int Port(const QUrl& AURL) { return AURL.port(443); }

    std::set<std::pair<QString, int>> FTrusted;
};

// The SHA-256 fingerprint of the server's own certificate, as a person compares
// it: hexadecimal pairs, separated by colons.
QString Fingerprint(const QWebEngineCertificateError& AError) {
    const QList<QSslCertificate> Chain = AError.certificateChain();
    if (Chain.isEmpty())
        return QCoreApplication::translate("TWebEnginePage", "(not shown by the browser)");
    return QString::fromLatin1(Chain.constFirst().digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

} // namespace

// Decides each request of its page as it is made: the page changes roles (shown,
// loaded ahead, kept spare) and a walk begins and ends while it lives.
class TWebEnginePage::TRequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    explicit TRequestFilter(TWebEnginePage* APage)
        : QWebEngineUrlRequestInterceptor(APage), FPage(APage) {}

    void interceptRequest(QWebEngineUrlRequestInfo& AInfo) override {
        if (!TCertificateTrust::Of(FPage->profile()).Admits(AInfo.requestUrl())) {
            AInfo.block(true);
            // The page's own load fails for its certificate, and says why.
            if (AInfo.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
                FPage->FCertificateRejected = AInfo.requestUrl();
                FPage->FCertificateOtherPort = true;
            }
            return;
        }
        if (FPage->FRequestsHeld &&
            !(AInfo.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
              AInfo.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeTyped)) {
            AInfo.block(true);
            ++FPage->FRequestsBlockedByHold;
            return;
        }
        if (AInfo.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            FPage->FMainFrameRequested = true;
        if (!FPage->FWalking || !LeftOutWhileWalking(AInfo.resourceType()))
            return;
        AInfo.block(true);
        ++FPage->FRequestsLeftOut;
        ++FPage->FLeftOutSinceLoad;
    }

private:
    TWebEnginePage* FPage;
};

bool TWebEnginePage::LeftOutWhileWalking(QWebEngineUrlRequestInfo::ResourceType AType) {
    switch (AType) {
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
    case QWebEngineUrlRequestInfo::ResourceTypePing:
    case QWebEngineUrlRequestInfo::ResourceTypePrefetch:
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
    case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
    case QWebEngineUrlRequestInfo::ResourceTypeWebSocket:
    case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeCspReport:
    case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame:
        return true;
    default:
        return false;
    }
}

namespace {

// While walking, a page registers no service worker: the engine fetches a
// worker's script past the page's request filter, and a worker could answer
// the walk's later loads from a cache of its own.
const QWebEngineScript& NoServiceWorkerScript() {
    static const QWebEngineScript Script = [] {
        QWebEngineScript Guard;
        Guard.setName(QStringLiteral("orvanta-no-service-worker"));
        Guard.setSourceCode(QStringLiteral(
            "(function () {"
            " if (typeof ServiceWorkerContainer !== 'function') return;"
            " Object.defineProperty(ServiceWorkerContainer.prototype, 'register', {"
            "  configurable: true, writable: true,"
            "  value: function () { return Promise.reject(new DOMException("
            "   'No service worker while the walk runs.', 'SecurityError')); } });"
            "})();"));
        Guard.setWorldId(QWebEngineScript::MainWorld);
        Guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
        Guard.setRunsOnSubFrames(true);
        return Guard;
    }();
    return Script;
}

// What the page logs when it refused a person's click on a link while walking.
const QLatin1StringView ClickRefusedMessage("orvanta:walk-click-refused");

// While walking, a person's click on a link (or on a form's send button) in the
// page does nothing and is told: the engine gives a link's navigation the same
// kind as a page script's own change of address, which the walk must let go
// on, so the click is caught where only a person's input is trusted. Kept in
// a world of its own, out of the page's reach.
const QWebEngineScript& ClickGuardScript() {
    static const QWebEngineScript Script = [] {
        QWebEngineScript Guard;
        Guard.setName(QStringLiteral("orvanta-click-guard"));
        Guard.setSourceCode(
            QStringLiteral(
                "(function () {"
                " function guard(e) {"
                "  if (!e.isTrusted) return;"
                "  var path = e.composedPath();"
                "  for (var i = 0; i < path.length; ++i) {"
                "   var n = path[i];"
                "   if (!n || !n.tagName) continue;"
                "   var t = n.tagName.toUpperCase();"
                "   if (((t === 'A' || t === 'AREA') && n.hasAttribute('href')) ||"
                "       ((t === 'BUTTON' || t === 'INPUT') && n.form &&"
                "        (n.type === 'submit' || n.type === 'image'))) {"
                "    e.preventDefault(); e.stopImmediatePropagation();"
                "    console.info('%1');"
                "    return;"
                "   }"
                "  }"
                " }"
                " window.addEventListener('click', guard, true);"
                " window.addEventListener('auxclick', guard, true);"
                "})();")
                .arg(ClickRefusedMessage));
        Guard.setWorldId(QWebEngineScript::ApplicationWorld);
        Guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
        Guard.setRunsOnSubFrames(true);
        return Guard;
    }();
    return Script;
}

} // namespace

void TWebEnginePage::SetWalking(bool AWalking) {
    if (AWalking != FWalking) {
        if (AWalking) {
            scripts().insert(NoServiceWorkerScript());
            scripts().insert(ClickGuardScript());
        } else {
            scripts().remove(NoServiceWorkerScript());
            scripts().remove(ClickGuardScript());
        }
    }
    FWalking = AWalking;
    // The page's icon is fetched by the engine itself, past the request filter.
    settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, !AWalking);
}

void TWebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel ALevel,
                                              const QString& AMessage, int ALine,
                                              const QString& ASource) {
    // The click guard's word; a page that logs the same only shows the notice.
    if (FWalking && AMessage == ClickRefusedMessage) {
        Q_EMIT OwnNavigationRefused();
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(ALevel, AMessage, ALine, ASource);
}

TWebEnginePage::~TWebEnginePage() {
    setUrlRequestInterceptor(nullptr);
}

TWebEnginePage::TWebEnginePage(QWebEngineProfile* AProfile, QObject* AParent)
    : QWebEnginePage(AProfile, AParent), FRequestFilter(new TRequestFilter(this)) {
    setUrlRequestInterceptor(FRequestFilter);
    connect(this, &QWebEnginePage::loadingChanged, this, &TWebEnginePage::LoadingChanged);
    connect(this, &QWebEnginePage::urlChanged, this, &TWebEnginePage::URLChanged);
    connect(this, &QWebEnginePage::authenticationRequired, this,
            &TWebEnginePage::AuthenticationRequired);
    connect(this, &QWebEnginePage::certificateError, this, &TWebEnginePage::CertificateError);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            &TWebEnginePage::RendererTerminated);
}

void TWebEnginePage::RendererTerminated(RenderProcessTerminationStatus AStatus, int AExitCode) {
    if (AStatus == NormalTerminationStatus)
        return;
    FRendererEnded = AStatus == KilledTerminationStatus
                         ? tr("the page's renderer was killed (out of memory, perhaps)")
                         : tr("the page's renderer ended abnormally (status %1)").arg(AExitCode);
    if (!FLoading)
        return; // read after its load, if at all: the browser says it failed
    // The load under way shows nothing now, and may never end: it failed. A
    // report of its end that still comes answers no request.
    FLoading = false;
    FStartedLoads.clear();
    FLastEnded = FLoadsStarted;
    TLoadOutcome Outcome;
    Outcome.RequestedURL = std::exchange(FLoadRequestedURL, QString());
    Outcome.Request = std::exchange(FLoadRequest, 0);
    Outcome.URL = url();
    Outcome.LoadError = TLoadError::Failed;
    Outcome.LoadErrorText = FRendererEnded;
    Outcome.RendererEnded = true;
    Complete(std::move(Outcome));
}

void TWebEnginePage::Navigate(const QString& AGiven, const QUrl& AURL, quint64 ARequest) {
    // The engine moves within the document, completing no load, when only the part
    // after "#" differs; it loads afresh when the addresses are the same. Which of
    // the two it does shows by whether a load starts before the address changes.
    FSameDocumentPending = AURL.hasFragment() && AURL.adjusted(QUrl::RemoveFragment) ==
                                                     url().adjusted(QUrl::RemoveFragment);
    FNavigateURL = AGiven;
    FNavigateRequest = ARequest;
    FNavigatePending = true;
    // A load brings up a renderer again.
    FRendererEnded.clear();
    load(AURL);
}

void TWebEnginePage::AdoptRequest(quint64 ARequest) {
    if (FNavigatePending)
        FNavigateRequest = ARequest;
    else
        FLoadRequest = ARequest;
}

void TWebEnginePage::StopLoad() {
    if (FNavigatePending && !FLoading) {
        // The engine may drop a navigation that has not begun without a word.
        FNavigatePending = false;
        FNavigateURL.clear();
        FNavigateRequest = 0;
        FSameDocumentPending = false;
    }
    triggerAction(QWebEnginePage::Stop);
}

bool TWebEnginePage::acceptNavigationRequest(const QUrl& AURL, NavigationType AType,
                                             bool AIsMainFrame) {
    // Held, a page neither reloads nor refreshes nor follows its own scripts;
    // the program's Navigate and a redirect of its load go on.
    if (FRequestsHeld && AType != NavigationTypeTyped && AType != NavigationTypeRedirect) {
        ++FRequestsBlockedByHold;
        return false;
    }
    if (!AIsMainFrame)
        return true;
    // Walking, a form sent, back, forward or a reload would take the walk's page.
    // A link is let through: the engine gives that kind to a page script's own
    // location change after the load as well, which the walk's answers handle.
    if (FWalking && (AType == NavigationTypeFormSubmitted || AType == NavigationTypeBackForward ||
                     AType == NavigationTypeReload)) {
        Q_EMIT OwnNavigationRefused();
        return false;
    }
    FSameDocumentPending = false;
    if (AType != NavigationTypeRedirect) {
        FMainFrameRequested = false;
        FRedirectedTo.clear();
        QElapsedTimer Now;
        Now.start();
        FLoadBegan = Now.msecsSinceReference();
    }
    switch (AType) {
    case NavigationTypeTyped: // only Navigate loads addresses into the page
        // Qt WebEngine 6.4 folds a navigation begun during a load into that
        // load: its one completion answers the later Navigate.
        FLoadRequestedURL = FNavigatePending ? std::exchange(FNavigateURL, QString()) : QString();
        FLoadRequest = FNavigatePending ? std::exchange(FNavigateRequest, 0) : 0;
        FNavigatePending = false;
        break;
    case NavigationTypeRedirect:
        // The same load goes on. A redirect after the load's document came (the
        // address changed to it) is that document sending the page on, as
        // location.replace does while it loads.
        if (FLoading && FCommitted)
            FMovedOn = true;
        else
            FRedirectedTo = AURL;
        break;
    default:
        // The user's or the page's own navigation: its load answers no Navigate.
        FLoadRequestedURL.clear();
        FLoadRequest = 0;
        break;
    }
    return true;
}

void TWebEnginePage::URLChanged(const QUrl& AURL) {
    Q_UNUSED(AURL);
    if (FLoading && !std::exchange(FCommitted, true) && !FNavigatePending)
        emit Answered();
    if (!FSameDocumentPending)
        return;
    FSameDocumentPending = false;
    const QString Given = std::exchange(FNavigateURL, QString());
    const quint64 Request = std::exchange(FNavigateRequest, 0);
    FNavigatePending = false;
    if (FLoading) {
        // The load under way completes it.
        FLoadRequestedURL = Given;
        FLoadRequest = Request;
        return;
    }
    TLoadOutcome Outcome = FLastOutcome;
    Outcome.URL = url();
    Outcome.RequestedURL = Given;
    Outcome.Request = Request;
    Complete(std::move(Outcome));
}

void TWebEnginePage::LoadingChanged(const QWebEngineLoadingInfo& AInfo) {
    if (AInfo.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        FLoading = true;
        FCommitted = false;
        FMovedOn = false;
        ++FLoadsStarted;
        FLoadWalking = FWalking;
        FLeftOutSinceLoad = 0;
        // Loads whose end never comes are not kept for ever.
        if (FStartedLoads.size() >= 16)
            FStartedLoads.erase(FStartedLoads.begin());
        FStartedLoads.push_back({FLoadsStarted, AInfo.url()});
        FSameDocumentPending = false;
        FAuthenticationRefused.clear();
        FCertificateRejected.clear();
        FCertificateOtherPort = false;
        FRendererEnded.clear();
        return;
    }
    // Which load ended: the first started under its address (loads of one
    // address end in the order they began), else (the address changed on the
    // way, by a redirect) the first started, so that in doubt the end counts
    // rather than being dropped.
    auto Ended = std::find_if(FStartedLoads.begin(), FStartedLoads.end(),
                              [&](const TStartedLoad& ALoad) { return ALoad.FURL == AInfo.url(); });
    if (Ended == FStartedLoads.end())
        Ended = FStartedLoads.begin();
    if (Ended != FStartedLoads.end()) {
        const quint64 Number = Ended->FNumber;
        FStartedLoads.erase(Ended);
        if (Number < FLastEnded)
            return; // superseded: a later load has ended, and the page shows its document
        FLastEnded = Number;
    }
    FLoading = false;
    // A load that showed no document of its own (stopped before it came) leaves
    // the one shown before.
    if (FCommitted || AInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        FLoadedWhileWalking = FLoadWalking;
    const bool MovedOn = std::exchange(FMovedOn, false);
    TLoadOutcome Outcome;
    Outcome.RequestedURL = std::exchange(FLoadRequestedURL, QString());
    Outcome.Request = std::exchange(FLoadRequest, 0);
    Outcome.URL = AInfo.url();
    Outcome.LoadBegan = FLoadBegan;
    Outcome.RedirectedURL = std::exchange(FRedirectedTo, QUrl());
    const bool HTTPStatus = AInfo.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    if (HTTPStatus)
        Outcome.HTTPStatus = AInfo.errorCode();
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Older engines do not show the response headers.
    Outcome.RetryAfter = RetryAfterDelay(AInfo.responseHeaders(), QDateTime::currentDateTimeUtc());
#endif
    if (AInfo.status() != QWebEngineLoadingInfo::LoadSucceededStatus) {
        if (FAuthenticationRefused.isValid() && FAuthenticationRefused == AInfo.url()) {
            Outcome.LoadError = TLoadError::Authentication;
        } else if (AInfo.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain ||
                   (FCertificateRejected.isValid() && FCertificateRejected == AInfo.url())) {
            Outcome.LoadError = TLoadError::Certificate;
            Outcome.LoadErrorText =
                FCertificateOtherPort
                    ? tr("a certificate of %1 was trusted for another port only, and this port's "
                         "is not asked about until Orvanta ends")
                          .arg(AInfo.url().host())
                    : DescribeEngineError(AInfo.errorCode(), AInfo.errorString());
        } else if (HTTPStatus) {
            // The engine's text for a status is a page template, not words.
            Outcome.LoadError = TLoadError::HTTPStatus;
        } else {
            Outcome.LoadError = TLoadError::Failed;
            Outcome.LoadErrorText = DescribeEngineError(AInfo.errorCode(), AInfo.errorString());
        }
    }
    if (FLoadWalking && !FMainFrameRequested && Outcome.LoadError == TLoadError::None &&
        (Outcome.URL.scheme() == QLatin1StringView("http") ||
         Outcome.URL.scheme() == QLatin1StringView("https"))) {
        // A service worker registered before the walk answered in place of the
        // back-office, from a cache of its own. It is unregistered (the site
        // registers it again when a person uses it), and the load fails, so
        // that the walk asks again and the back-office answers.
        runJavaScript(QStringLiteral("navigator.serviceWorker && navigator.serviceWorker"
                                     ".getRegistrations().then(function (r) {"
                                     " r.forEach(function (w) { w.unregister(); }); })"),
                      QWebEngineScript::ApplicationWorld);
        Outcome.LoadError = TLoadError::Failed;
        Outcome.LoadErrorText = tr("a service worker of the site answered in its place");
    }
    if (MovedOn && Outcome.LoadError == TLoadError::None && !Outcome.RequestedURL.isEmpty()) {
        // What the Navigate asked for was shown only for a moment: its load
        // failed, as far as the caller can tell. The page shown is an ordinary
        // one to a later look at it (a Start from it, say).
        FLastOutcome = Outcome;
        FLastOutcome.RequestedURL.clear();
        Outcome.LoadError = TLoadError::Failed;
        Outcome.LoadErrorText = tr("the page went on to another address as it loaded");
        emit LoadCompleted(Outcome);
        return;
    }
    Complete(std::move(Outcome));
}

void TWebEnginePage::Complete(TLoadOutcome AOutcome) {
    FLastOutcome = AOutcome;
    FLastOutcome.RequestedURL.clear();
    FLastOutcome.Request = 0;
    emit LoadCompleted(AOutcome);
}

void TWebEnginePage::javaScriptAlert(const QUrl& AOrigin, const QString& AMessage) {
    if (!FWalking)
        QWebEnginePage::javaScriptAlert(AOrigin, AMessage);
}

bool TWebEnginePage::javaScriptConfirm(const QUrl& AOrigin, const QString& AMessage) {
    // Cancelling sets nothing off, except where the page asks whether to leave it:
    // there it would hold up the walk's next load.
    if (FWalking)
        return IsLeaveQuestion(AMessage);
    return QWebEnginePage::javaScriptConfirm(AOrigin, AMessage);
}

bool TWebEnginePage::javaScriptPrompt(const QUrl& AOrigin, const QString& AMessage,
                                      const QString& ADefault, QString* AResult) {
    if (FWalking)
        return false;
    return QWebEnginePage::javaScriptPrompt(AOrigin, AMessage, ADefault, AResult);
}

QWebEnginePage* TWebEnginePage::createWindow(WebWindowType AType) {
    Q_UNUSED(AType);
    // The program has one view: a link meant for a new window opens there.
    return FWalking ? nullptr : this;
}

void TWebEnginePage::AuthenticationRequired(const QUrl& AURL, QAuthenticator* AAuthenticator) {
    if (!FWalking && AskForLogIn(QWebEngineView::forPage(this), AURL, AAuthenticator))
        return;
    // A null authenticator cancels; one left as it came is sent without a password.
    *AAuthenticator = QAuthenticator();
    FAuthenticationRefused = AURL;
}

void TWebEnginePage::CertificateError(const QWebEngineCertificateError& AError) {
    if (FWalking || !AError.isOverridable()) {
        QWebEngineCertificateError(AError).rejectCertificate();
        FCertificateRejected = AError.url();
        return;
    }
    // Asked without blocking: the engine waits for the answer. The engine keeps an
    // accepted certificate for as long as the program runs; the trust of this
    // profile keeps it to the host and port the question names.
    QWebEngineCertificateError Error = AError;
    Error.defer();
    auto* Box = new QMessageBox(
        QMessageBox::Warning, QCoreApplication::applicationName(),
        QCoreApplication::translate("TWebEnginePage",
                                    "The certificate of %1 on port %2 is not trusted: %3\n\n"
                                    "Its SHA-256 fingerprint is %4.\n\nLoad the page anyway, "
                                    "and trust this certificate for %1 on port %2 only, until "
                                    "the program ends?")
            .arg(AError.url().host(), QString::number(AError.url().port(443)),
                 DescribeEngineError(static_cast<int>(AError.type()), AError.description()),
                 Fingerprint(AError)),
        QMessageBox::Yes | QMessageBox::No, QWebEngineView::forPage(this));
    Box->setDefaultButton(QMessageBox::No);
    Box->setAttribute(Qt::WA_DeleteOnClose);
    const QUrl URL = AError.url();
    connect(Box, &QMessageBox::finished, this, [this, Error, URL](int AResult) mutable {
        if (AResult == QMessageBox::Yes) {
            TCertificateTrust::Of(profile()).Add(URL);
            Error.acceptCertificate();
        } else {
            Error.rejectCertificate();
            FCertificateRejected = URL;
        }
    });
    Box->open();
}

} // namespace orvanta
