#include "WebEngineBrowser.h"

#include "BrowserProfile.h"
#include "DocumentSnapshot.h"
#include "Errors.h"
#include "WebEnginePage.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace orvanta {

namespace {

const QString& SnapshotScript()
{
    static const QString Script = [] {
        QFile File(QStringLiteral(":/orvanta/DocumentSnapshot.js"));
        if (!File.open(QIODevice::ReadOnly))
            qFatal("The page snapshot script is missing from the program's resources.");
        return QString::fromUtf8(File.readAll());
    }();
    return Script;
}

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
    FView = new QWebEngineView(this);
    FPage = new TWebEnginePage(FProfile, FView);
    FView->setPage(FPage);
    setFocusProxy(FView);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(FView);

    FSnapshotTimer = new QTimer(this);
    FSnapshotTimer->setSingleShot(true);
    connect(FSnapshotTimer, &QTimer::timeout, this,
            [this] { SnapshotTaken(FGeneration, QVariant()); });
    connect(FPage, &TWebEnginePage::LoadCompleted, this, &TWebEngineBrowser::LoadCompleted);
}

TWebEngineBrowser::~TWebEngineBrowser()
{
    // The page must go before its profile; the view owns the page.
    FRequests.clear();
    FPage->disconnect(this);
    delete FView;
}

void TWebEngineBrowser::PrepareProcess()
{
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("Orvanta runs as root: the browser's sandbox is turned off.\n", stderr);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void TWebEngineBrowser::Navigate(const QString& AURL)
{
    const QUrl URL(AURL);
    if (AURL.isEmpty() || !URL.isValid() || URL.isRelative())
        throw EOrvantaError(QStringLiteral("The address \"%1\" cannot be loaded.").arg(AURL));
    FPage->Navigate(AURL, URL);
}

QWebEnginePage* TWebEngineBrowser::Page() const
{
    return FPage;
}

void TWebEngineBrowser::SetWalking(bool AWalking)
{
    FPage->SetWalking(AWalking);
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

void TWebEngineBrowser::LoadCompleted(const TLoadOutcome& AOutcome)
{
    // A failed load completes a document too: the error page.
    TRequest Request;
    Request.FNotification = true;
    Request.FOutcome = std::make_shared<TLoadOutcome>(AOutcome);
    Enqueue(std::move(Request));
}

void TWebEngineBrowser::Enqueue(TRequest ARequest)
{
    FRequests.push_back(std::move(ARequest));
    RunNext();
}

void TWebEngineBrowser::RunNext()
{
    if (FBusy || FRequests.empty())
        return;
    FBusy = true;
    const quint64 Generation = ++FGeneration;
    FSnapshotTimer->start(FSnapshotTimeout);
    if (FBeforeSnapshot)
        FBeforeSnapshot();
    // The result is handled from the event loop rather than inside the browser
    // engine's callback: a handler that shows a modal box runs a nested loop,
    // and the engine would not progress inside its own callback.
    FPage->runJavaScript(SnapshotScript(), QWebEngineScript::ApplicationWorld,
                         [Self = QPointer(this), Generation](const QVariant& AResult) {
                             if (Self)
                                 QMetaObject::invokeMethod(
                                     Self.data(),
                                     [Self, Generation, AResult] {
                                         if (Self)
                                             Self->SnapshotTaken(Generation, AResult);
                                     },
                                     Qt::QueuedConnection);
                         });
}

void TWebEngineBrowser::SnapshotTaken(quint64 AGeneration, const QVariant& AResult)
{
    if (!FBusy || AGeneration != FGeneration || FRequests.empty())
        return;
    FSnapshotTimer->stop();
    TRequest Request = std::move(FRequests.front());
    FRequests.pop_front();
    FDocument = DocumentFromResult(AResult, *Request.FOutcome);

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
    Document->LoadError = AOutcome.LoadError;
    Document->HTTPStatus = AOutcome.HTTPStatus;
    Document->LoadErrorText = AOutcome.LoadErrorText;
    return Document;
}

} // namespace orvanta
