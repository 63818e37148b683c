#include "Errors.h"
#include "FakeWebBrowser.h"
#include "ForeignLock.h"
#include "RMSItemListPage.h"
#include "RMSItemPageList.h"
#include "RMSItemWalk.h"
#include "ShopPages.h"
#include "WebBrowserUrils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using orvanta::test::ItemURL;
using orvanta::test::ListHTML;
using orvanta::test::ListURL;
using orvanta::test::ReadFile;
using orvanta::test::StartBytes;
using orvanta::test::TForeignLock;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString Site = test::Site();
const QString SignInURL = Site + u"login?expired=1"_s;

TRMSItemPage ItemRecord(int AId) {
    TRMSItemPage Record;
    Record.mng_number = u"tea-%1"_s.arg(AId);
    Record.item_name = u"特選 緑茶, %1袋"_s.arg(AId);
    Record.price = QString::number(1000 + AId);
    return Record;
}

QByteArray LineBytes(int AId) {
    return ItemRecord(AId).ToCSV().toUtf8() + "\r\n";
}

QByteArray FileBytes(const QList<int>& AIds) {
    QByteArray Bytes = StartBytes();
    for (const int Id : AIds)
        Bytes += LineBytes(Id);
    return Bytes;
}

// What can go wrong with one load of a page.
enum class TFault {
    LoadFailed,     // the engine could not load it
    HTTPError,      // served with HTTP 500
    MissingContent, // under its own address without what its step needs
    SignIn,         // the sign-in page came back in its place
    SignInForm,     // the sign-in form came back under the page's own address
    Authentication, // the server asked for HTTP authentication
    Certificate,    // the certificate was rejected
    Hang,           // the load never finishes
    NotHTML,        // an XML error document under its own address, HTTP status 200
    WriteFails,     // loads fine, but the file is locked while its line is written
    // The walk's decisions on the back-office's pace, deleted items and late reports:
    NotFound,        // served with HTTP 404
    GoneForGood,     // HTTP 410
    TooMany,         // HTTP 429: refused
    Unavailable,     // HTTP 503: refused
    LateReplaced,    // a report of the request this one replaced comes first; then it loads
    StopUnreported,  // never finishes, and its stop is reported only after the retry's request
    RendererEnded,   // the page's renderer ran out of memory before the page could be read
};

using TFaults = QList<QPair<QString, TFault>>; // one entry per failing load, in order

// The document a faulty load of AURL gives.
TDocument FaultDocument(const QString& AURL, TFault AFault) {
    TDocument Document = test::MakeHTMLDocument(
        AURL, u"<html><body><h1>Error</h1><a href=\"#top\">top</a></body></html>"_s);
    switch (AFault) {
    case TFault::LoadFailed:
        Document.LoadError = TLoadError::Failed;
        Document.LoadErrorText = u"The connection was reset."_s;
        break;
    case TFault::HTTPError:
        Document.LoadError = TLoadError::HTTPStatus;
        Document.HTTPStatus = 500;
        break;
    case TFault::SignIn:
    case TFault::SignInForm:
        Document = test::MakeHTMLDocument(
            AFault == TFault::SignIn ? SignInURL : AURL,
            u"<html><body><form name=\"login\"><input name=\"login_id\">"
            u"<input name=\"passwd\" type=\"password\"></form></body></html>"_s);
        Document.forms.push_back(TForm{u"login"_s, QString(),
                                       {{u"login_id"_s, QString(), u"INPUT"_s, u"text"_s, {}, false},
                                        {u"passwd"_s, QString(), u"INPUT"_s, u"password"_s, {},
                                         false}}});
        break;
    case TFault::Authentication:
        Document.LoadError = TLoadError::Authentication;
        Document.HTTPStatus = 401;
        break;
    case TFault::Certificate:
        Document.LoadError = TLoadError::Certificate;
        Document.LoadErrorText = u"The certificate has expired."_s;
        break;
    case TFault::NotFound:
    case TFault::GoneForGood:
    case TFault::TooMany:
    case TFault::Unavailable:
        Document.LoadError = TLoadError::HTTPStatus;
        Document.HTTPStatus = AFault == TFault::NotFound      ? 404
                              : AFault == TFault::GoneForGood ? 410
                              : AFault == TFault::TooMany     ? 429
                                                              : 503;
        break;
    case TFault::LateReplaced:
    case TFault::StopUnreported:
        Document.LoadError = TLoadError::Failed;
        Document.LoadErrorText = u"the load was stopped"_s;
        break;
    case TFault::RendererEnded:
        Document.LoadError = TLoadError::Failed;
        Document.LoadErrorText = u"the page's renderer was killed (out of memory, perhaps)"_s;
        Document.RendererEnded = true;
        break;
    case TFault::NotHTML:
        Document.isHTML = false;
        Document.rootOuterHTML.clear();
        Document.forms.clear();
        break;
    default:
        break;
    }
    return Document;
}

// Takes the first fault in AFaults for a load of AURL; false when none waits.
bool TakeFault(TFaults& AFaults, const QString& AURL, TFault* AKind) {
    const auto Fault = std::find_if(AFaults.begin(), AFaults.end(),
                                    [&](const auto& AFault) { return AFault.first == AURL; });
    if (Fault == AFaults.end())
        return false;
    *AKind = Fault->second;
    AFaults.erase(Fault);
    return true;
}

// Records what the walk tells its observer, one line per call.
class TRecordingObserver final : public IRMSItemWalkObserver {
public:
    void WalkStarted(const QString& AFileName, const QString& AStartURL, const QString& ALocaleName,
                     qint64 AFileLength) override {
        Calls << u"started %1 %2 %3 %4"_s.arg(QFileInfo(AFileName).fileName(), AStartURL,
                                               ALocaleName, QString::number(AFileLength));
    }
    void LinksEntered(const TURLArray& AItemListPageURLs, const TURLArray& AItemPageURLs) override {
        Calls << u"links [%1] [%2]"_s.arg(AItemListPageURLs.join(u' '), AItemPageURLs.join(u' '));
    }
    void LineWritten(qint64 AFileLength, QByteArrayView ALine) override {
        Calls << u"line %1"_s.arg(AFileLength - ALine.size());
    }
    void URLFinished(TURLKind AKind, const QString& AURL) override {
        Calls << (AKind == TURLKind::ItemPage ? u"item %1"_s : u"list %1"_s).arg(AURL);
    }
    void ItemSkipped(const QString& AURL) override { Calls << u"skipped %1"_s.arg(AURL); }
    void WalkFinished() override { Calls << u"finished"_s; }

    QStringList Calls;
};

} // namespace

Q_DECLARE_METATYPE(TFaults)

class TestWalk final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wholeWalk();
    void stepsReturnThemselvesOrANewState();
    void startPageEndsAtOnce();
    void startsFromTheDocumentGiven();
    void startNeedsAReadablePage_data();
    void startNeedsAReadablePage();
    void faultsLoseNothing_data();
    void faultsLoseNothing();
    void decisions_data();
    void decisions();
    void paceLearns_data();
    void paceLearns();
    void paceTimesItemPagesAlone();
    void refusalsAheadCountOnce_data();
    void refusalsAheadCountOnce();
    void foreignNotificationsRunNoStep_data();
    void foreignNotificationsRunNoStep();
    void continueAndStop();
    void hostPauseHoldsEveryRequest_data();
    void hostPauseHoldsEveryRequest();
    void namesItsNextRequests();
    void namesTheItemsBehindAListPageReadAhead();
    void navigateFails();
    void observerHearsEveryStep();
    void progressCounts();
    void writerGoesWithTheLastState();
    void linkScope_data();
    void linkScope();
    void offSiteLinksLeftOut_data();
    void offSiteLinksLeftOut();
    void spreadsheetValuesCounted();
    void unsettledPagesNoted_data();
    void unsettledPagesNoted();

private:
    // Page 1 lists items 3, 1, 2 and links to itself in capitals and to page 2;
    // page 2 lists items 2, 5, 4 and links back. The walk reads items 1 to 5 in
    // order, one line each.
    void AddSite();
    // Shows the page AURL as the user would have opened it.
    void ShowPage(const QString& AURL);
    // Delivers the load of the page requested last, as the window does.
    void Notify();
    // Delivers every load until the walk is over.
    void RunToEnd();

    std::unique_ptr<QTemporaryDir> FDir;
    QString FFileName;
    std::unique_ptr<test::TFakeWebBrowser> FBrowser;
    std::unique_ptr<TURLList> FItemListPageURLList;
    std::unique_ptr<TURLList> FItemPageURLList;
    std::unique_ptr<TRMSItemWalk> FWalk;
};

constexpr int NoTimeLimit = 3600000;

const QStringList SiteRequests = {ItemURL(1), ItemURL(2), ItemURL(3),
                                  ListURL(2), ItemURL(4), ItemURL(5)};

void TestWalk::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FFileName = FDir->filePath(u"items.csv"_s);
    FBrowser = std::make_unique<test::TFakeWebBrowser>();
    const auto Collation = std::make_shared<const TURLCollation>(u"ja_JP"_s);
    FItemListPageURLList = std::make_unique<TURLList>(Collation);
    FItemPageURLList = std::make_unique<TURLList>(Collation);
    FWalk = std::make_unique<TRMSItemWalk>(*FBrowser, *FItemListPageURLList, *FItemPageURLList);
    // Retries come at once; the time limit is met only where a test cuts it for
    // a load that never finishes.
    FWalk->SetRetryPauses({0, 0, 0});
    FWalk->SetTimeLimit(NoTimeLimit);
    FWalk->SetStopGrace(NoTimeLimit);
    // The pace measures nothing on a clock that stands still: only the answers
    // these tests give move it.
    FWalk->SetPaceClock([] { return qint64(0); });
    for (int Id = 1; Id <= 9; ++Id)
        FBrowser->AddPage(ItemURL(Id), test::MakeItemDocument(QString(), ItemRecord(Id)));
}

void TestWalk::cleanup() {
    FWalk.reset();
}

void TestWalk::AddSite() {
    FBrowser->AddPage(ListURL(1), test::MakeHTMLDocument(
                                      QString(), ListHTML({Site + u"LIST?p=1"_s, ListURL(2)}, {3, 1, 2})));
    FBrowser->AddPage(ListURL(2),
                      test::MakeHTMLDocument(QString(), ListHTML({ListURL(1)}, {2, 5, 4})));
}

void TestWalk::ShowPage(const QString& AURL) {
    FBrowser->Navigate(AURL);
    QVERIFY(FBrowser->LoadRequested());
    FBrowser->Navigations.clear();
    FBrowser->NavigationKinds.clear();
}

void TestWalk::Notify() {
    QVERIFY(FBrowser->LoadRequested());
    FWalk->DocumentComplete();
}

void TestWalk::RunToEnd() {
    for (int Steps = 0; FWalk->RunState() == TRMSItemWalk::TRunState::Running && Steps < 1000;
         ++Steps)
        Notify();
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Finished);
    QVERIFY(!FBrowser->HasPending);
}

// The page checked is the page walked: one that moved on since (a script that
// found the session expired and went to the sign-in page) is not read again.
void TestWalk::startsFromTheDocumentGiven() {
    AddSite();
    ShowPage(ListURL(1));
    const TDocumentPtr Checked = FBrowser->Document();
    QVERIFY(Checked);
    FBrowser->Show(std::make_shared<const TDocument>(
        FaultDocument(ListURL(1), TFault::SignIn)));
    FWalk->Start(FFileName, Checked);
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Running);
    RunToEnd();
    QCOMPARE(ReadFile(FFileName), FileBytes({1, 2, 3, 4, 5}));
    QCOMPARE(FBrowser->Navigations, SiteRequests);
}

void TestWalk::wholeWalk() {
    // Page 3 is linked from two pages, page 2 in capitals from page 3, and item 2
    // from pages 1 and 2.
    FBrowser->AddPage(ListURL(1), test::MakeHTMLDocument(
                                      QString(), ListHTML({Site + u"LIST?p=1"_s, ListURL(3),
                                                           ListURL(2)}, {3, 1, 2})));
    FBrowser->AddPage(
        ListURL(2), test::MakeHTMLDocument(QString(), ListHTML({ListURL(1), ListURL(3)}, {2, 4})));
    FBrowser->AddPage(
        ListURL(3),
        test::MakeHTMLDocument(QString(), ListHTML({ListURL(1), Site + u"List?P=2"_s}, {5})));
    ShowPage(ListURL(1));

    QSignalSpy RunStates(FWalk.get(), &TRMSItemWalk::RunStateChanged);
    FWalk->Start(FFileName);
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Running);
    RunToEnd();

    const QStringList Expected = {ItemURL(1), ItemURL(2), ItemURL(3), ListURL(2),
                                  ItemURL(4), ListURL(3), ItemURL(5)};
    QCOMPARE(FBrowser->Navigations, Expected);
    // Item pages are read through their forms alone, list pages through their
    // markup; only item pages are loaded ahead.
    using enum TSnapshotKind;
    const QList<TSnapshotKind> Kinds = {Forms, Forms, Forms, Full, Forms, Full, Forms};
    QCOMPARE(FBrowser->NavigationKinds, Kinds);
    QCOMPARE(FBrowser->AheadKinds.size(), FBrowser->LoadsAhead.size());
    for (qsizetype Index = 0; Index < FBrowser->LoadsAhead.size(); ++Index) {
        if (!FBrowser->LoadsAhead.at(Index).second.isEmpty())
            QCOMPARE(FBrowser->AheadKinds.at(Index), Forms);
    }
    QCOMPARE(ReadFile(FFileName), FileBytes({1, 2, 3, 4, 5}));
    QCOMPARE(FItemListPageURLList->FinishedCount(), 3);
    QCOMPARE(FItemPageURLList->FinishedCount(), 5);
    QCOMPARE(RunStates.size(), 2);
    QCOMPARE(RunStates.last().first().value<TRMSItemWalk::TRunState>(),
             TRMSItemWalk::TRunState::Finished);
    QVERIFY(FWalk->Reason().isEmpty());
}

void TestWalk::stepsReturnThemselvesOrANewState() {
    // List page 1 has no items and leads to page 2, which holds items 1 and 2.
    FBrowser->Show(std::make_shared<const TDocument>(
        test::MakeHTMLDocument(ListURL(1), ListHTML({ListURL(2)}, {}))));
    FBrowser->AddPage(ListURL(2), test::MakeHTMLDocument(QString(), ListHTML({}, {1, 2})));
    const auto Writer = std::make_shared<TRMSItemPageList>(FFileName);
    Writer->WriteBOM();
    FItemListPageURLList->Add(ListURL(1));
    std::shared_ptr<IWebBrowserState> State =
        std::make_shared<TWebBrowserLoadItemList>(*FItemListPageURLList, *FItemPageURLList, Writer);
    QCOMPARE(State->RequestedURL(), ListURL(1));
    const IWebBrowserState* const ListState = State.get();

    State = State->DocumentComplete(*FBrowser); // page 1 → itself, for page 2
    QCOMPARE(State.get(), ListState);
    QCOMPARE(State->RequestedURL(), ListURL(2));
    QVERIFY(FBrowser->Navigations.isEmpty()); // the caller asks for the page
    FBrowser->Navigate(State->RequestedURL());
    QVERIFY(FBrowser->LoadRequested());
    State = State->DocumentComplete(*FBrowser); // page 2 → a new item state
    QVERIFY(State.get() != ListState);
    QCOMPARE(State->Kind(), TURLKind::ItemPage);
    QCOMPARE(State->RequestedURL(), ItemURL(1));
    const std::weak_ptr<IWebBrowserState> ItemState = State;
    FBrowser->Navigate(State->RequestedURL());
    QVERIFY(FBrowser->LoadRequested());
    State = State->DocumentComplete(*FBrowser); // item 1 → itself, for item 2
    QCOMPARE(State.get(), ItemState.lock().get());
    QCOMPARE(State.use_count(), 1);
    QCOMPARE(State->RequestedURL(), ItemURL(2));
    FBrowser->Navigate(State->RequestedURL());
    QVERIFY(FBrowser->LoadRequested());
    State = State->DocumentComplete(*FBrowser); // item 2 → the walk is over
    QVERIFY(!State);
    QVERIFY(ItemState.expired());
    QCOMPARE(ReadFile(FFileName), FileBytes({1, 2}));
}

void TestWalk::startPageEndsAtOnce() {
    FBrowser->Show(std::make_shared<const TDocument>(test::MakeHTMLDocument(
        ListURL(1), u"<html><body><a href=\"x\">一覧</a></body></html>"_s)));

    FWalk->Start(FFileName);
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Finished);
    QVERIFY(FBrowser->Navigations.isEmpty());
    QVERIFY(FItemListPageURLList->IsEmpty());
    QCOMPARE(FItemListPageURLList->FinishedCount(), 1);
    QCOMPARE(ReadFile(FFileName), StartBytes());
}

void TestWalk::startNeedsAReadablePage_data() {
    QTest::addColumn<bool>("hasDocument");
    QTest::addColumn<int>("loadError");
    QTest::addColumn<bool>("isHTML");
    QTest::addColumn<QString>("message");
    QTest::newRow("no document (the snapshot timed out)")
        << false << 0 << true << u"The walk cannot start: the page shown could not be read."_s;
    QTest::newRow("the load failed")
        << true << int(TLoadError::Failed) << true
        << u"The walk cannot start. The page %1 could not be loaded: The connection was "
           u"reset."_s.arg(ListURL(2));
    QTest::newRow("served with an HTTP error")
        << true << int(TLoadError::HTTPStatus) << true
        << u"The walk cannot start. The page %1 was served with the HTTP status 500 "
           u"(internal server error)."_s.arg(ListURL(2));
    QTest::newRow("not an HTML document")
        << true << int(TLoadError::None) << false
        << u"The page \"%1\" is not an HTML document."_s.arg(ListURL(2));
}

void TestWalk::startNeedsAReadablePage() {
    QFETCH(bool, hasDocument);
    QFETCH(int, loadError);
    QFETCH(bool, isHTML);
    QFETCH(QString, message);
    // A walk under way from page 1 waits for item 1.
    AddSite();
    ShowPage(ListURL(1));
    const QString FirstFile = FFileName;
    FWalk->Start(FirstFile);
    QCOMPARE(FBrowser->Navigations, QStringList{ItemURL(1)});

    TDocument Document = FaultDocument(ListURL(2), TFault::LoadFailed);
    Document.LoadError = TLoadError(loadError);
    Document.HTTPStatus = 500;
    Document.isHTML = isHTML;
    FBrowser->Show(hasDocument ? std::make_shared<const TDocument>(Document) : nullptr);
    const QString SecondFile = FDir->filePath(u"second.csv"_s);
    try {
        FWalk->Start(SecondFile);
        QFAIL("a walk started from a page that could not be read");
    } catch (const EPageError& Error) {
        QCOMPARE(Error.Message(), message);
    }
    QVERIFY(!QFile::exists(SecondFile));

    // The walk under way goes on as if nothing had happened.
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Running);
    QCOMPARE(FWalk->PendingURL(), ItemURL(1));
    RunToEnd();
    QCOMPARE(ReadFile(FirstFile), FileBytes({1, 2, 3, 4, 5}));
}

void TestWalk::faultsLoseNothing_data() {
    QTest::addColumn<TFaults>("faults");
    QTest::addColumn<int>("pauses");
    QTest::addColumn<int>("failures"); // errors told through Failed

    QTest::newRow("failed item load, then its retry")
        << TFaults{{ItemURL(2), TFault::LoadFailed}} << 0 << 0;
    QTest::newRow("HTTP 500 on a list page twice, then its retry")
        << TFaults{{ListURL(2), TFault::HTTPError}, {ListURL(2), TFault::HTTPError}} << 0 << 0;
    QTest::newRow("item page without the form, then its retry")
        << TFaults{{ItemURL(3), TFault::MissingContent}} << 0 << 0;
    QTest::newRow("list page without links, then its retry")
        << TFaults{{ListURL(2), TFault::MissingContent}} << 0 << 0;
    QTest::newRow("XML document in place of an item page, then its retry")
        << TFaults{{ItemURL(2), TFault::NotHTML}} << 0 << 0;
    QTest::newRow("XML document in place of a list page, then its retry")
        << TFaults{{ListURL(2), TFault::NotHTML}} << 0 << 0;
    QTest::newRow("load past the time limit, then its retry")
        << TFaults{{ItemURL(4), TFault::Hang}} << 0 << 0;
    QTest::newRow("retries spent, then pause and continue")
        << TFaults{{ItemURL(1), TFault::LoadFailed}, {ItemURL(1), TFault::HTTPError},
                   {ItemURL(1), TFault::Hang}, {ItemURL(1), TFault::MissingContent}}
        << 1 << 0;
    QTest::newRow("sign-in page in place of an item: pause at once")
        << TFaults{{ItemURL(5), TFault::SignIn}} << 1 << 0;
    QTest::newRow("sign-in page in place of a list page: pause at once")
        << TFaults{{ListURL(2), TFault::SignIn}} << 1 << 0;
    QTest::newRow("sign-in form under an item's own address: pause at once")
        << TFaults{{ItemURL(3), TFault::SignInForm}} << 1 << 0;
    QTest::newRow("sign-in form under a list page's own address: pause at once")
        << TFaults{{ListURL(2), TFault::SignInForm}} << 1 << 0;
    QTest::newRow("HTTP authentication asked: pause")
        << TFaults{{ItemURL(2), TFault::Authentication}} << 1 << 0;
    QTest::newRow("certificate rejected: pause")
        << TFaults{{ListURL(2), TFault::Certificate}} << 1 << 0;
    QTest::newRow("write fails: pause")
        << TFaults{{ItemURL(3), TFault::WriteFails}} << 1 << 1;
    QTest::newRow("the last item's write fails twice")
        << TFaults{{ItemURL(5), TFault::WriteFails}, {ItemURL(5), TFault::WriteFails}} << 2 << 2;
    QTest::newRow("faults on one page after another")
        << TFaults{{ItemURL(1), TFault::HTTPError}, {ItemURL(2), TFault::SignIn},
                   {ItemURL(2), TFault::LoadFailed}, {ItemURL(3), TFault::WriteFails},
                   {ListURL(2), TFault::Hang}, {ItemURL(4), TFault::MissingContent}}
        << 2 << 1;
}

void TestWalk::faultsLoseNothing() {
    QFETCH(TFaults, faults);
    QFETCH(int, pauses);
    QFETCH(int, failures);
    AddSite();
    ShowPage(ListURL(1));
    QSignalSpy Failed(FWalk.get(), &TRMSItemWalk::Failed);
    QStringList PauseReasons;

    // A load that hangs meets a limit cut to nothing, which is given back as soon
    // as its retry has been requested.
    connect(FWalk.get(), &TRMSItemWalk::Requested, this,
            [this] { FWalk->SetTimeLimit(NoTimeLimit); });
    FWalk->Start(FFileName);
    TFaults Pending = faults;
    for (int Rounds = 0; Rounds < 100; ++Rounds) {
        const TRMSItemWalk::TRunState RunState = FWalk->RunState();
        if (RunState == TRMSItemWalk::TRunState::Finished)
            break;
        if (RunState == TRMSItemWalk::TRunState::Paused) {
            // The person reads why, mends it (signs in, frees the file) and goes on.
            PauseReasons << FWalk->Reason();
            // It names the page, and once: a reason repeated inside another reads badly.
            QVERIFY2(FWalk->Reason().count(FWalk->PendingURL()) == 1, qPrintable(FWalk->Reason()));
            FWalk->Continue();
            continue;
        }
        QCOMPARE(RunState, TRMSItemWalk::TRunState::Running);
        if (!FBrowser->HasPending) {
            // A retry waits its pause, or the time limit runs.
            QTRY_VERIFY(FBrowser->HasPending ||
                        FWalk->RunState() != TRMSItemWalk::TRunState::Running);
            continue;
        }
        TFault Kind;
        if (!TakeFault(Pending, FBrowser->Pending, &Kind)) {
            Notify();
            continue;
        }
        if (Kind == TFault::Hang) {
            // The walk stops the load; its stopped status never counts.
            const int Stops = FBrowser->Stops;
            FWalk->SetTimeLimit(0);
            QTRY_COMPARE(FBrowser->Stops, Stops + 1);
            Notify();
        } else if (Kind == TFault::WriteFails) {
            TForeignLock Lock(FFileName);
            QVERIFY(Lock.IsHeld());
            Notify();
        } else {
            FBrowser->QueueLoad(FBrowser->Pending, FaultDocument(FBrowser->Pending, Kind));
            Notify();
        }
    }
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Finished);
    QVERIFY(Pending.isEmpty());
    QCOMPARE(ReadFile(FFileName), FileBytes({1, 2, 3, 4, 5}));
    // Each failing load was requested once more, in the walk's order.
    QStringList Requests = FBrowser->Navigations;
    Requests.removeDuplicates();
    QCOMPARE(Requests, SiteRequests);
    QCOMPARE(FBrowser->Navigations.size(), SiteRequests.size() + faults.size());
    QCOMPARE(PauseReasons.size(), pauses);
    QCOMPARE(Failed.size(), failures);
    for (const QList<QVariant>& Failure : Failed)
        QVERIFY2(Failure.first().toString().contains(FFileName), qPrintable(Failure.first().toString()));
    QVERIFY(FWalk->Reason().isEmpty());
}

void TestWalk::decisions_data() {
    QTest::addColumn<TFaults>("faults");
    QTest::addColumn<QList<int>>("skipped"); // item ids, in the order skipped
    QTest::addColumn<int>("pauses");
    QTest::addColumn<bool>("skipAtPause");   // the user skips where the pause offers it
    QTest::addColumn<int>("patience");       // ms, 0: unset; first further pause 1 ms
    QTest::addColumn<QStringList>("reasons"); // each in one of the walk's reasons

    const QList<int> None;
    const TFaults Gone4 = {{ItemURL(2), TFault::NotFound}, {ItemURL(2), TFault::NotFound},
                           {ItemURL(2), TFault::GoneForGood}, {ItemURL(2), TFault::NotFound}};
    QTest::newRow("late report of the load a retry replaced")
        << TFaults{{ItemURL(2), TFault::HTTPError}, {ItemURL(2), TFault::LateReplaced},
                   {ItemURL(3), TFault::LateReplaced}}
        << None << 0 << false << 0 << QStringList{};
    QTest::newRow("late report of a stopped load")
        << TFaults{{ItemURL(3), TFault::StopUnreported}, {ListURL(2), TFault::StopUnreported}}
        << None << 0 << false << 0 << QStringList{u"did not finish loading"_s};
    QTest::newRow("429 and 503: requests wait longer each time, no retry used")
        << TFaults{{ItemURL(2), TFault::TooMany}, {ItemURL(2), TFault::Unavailable},
                   {ItemURL(2), TFault::HTTPError}, {ItemURL(2), TFault::TooMany},
                   {ItemURL(2), TFault::HTTPError}, {ItemURL(2), TFault::HTTPError},
                   {ListURL(2), TFault::Unavailable}}
        << None << 0 << false << 0
        << QStringList{u"refused the page %1 with the HTTP status 429"_s.arg(ItemURL(2)),
                       u"Requests to backoffice.example wait until"_s, u"(2 s)"_s,
                       u"(4 s)"_s, u"(8 s)"_s,
                       u"refused the page %1 with the HTTP status 503"_s.arg(ListURL(2))};
    QTest::newRow("404 and 410 on every retry: skipped, the walk goes on")
        << Gone4 << QList<int>{2} << 0 << false << 0 << QStringList{u"HTTP status 410"_s};
    QTest::newRow("the last item deleted") << TFaults{{ItemURL(5), TFault::NotFound},
                                                      {ItemURL(5), TFault::NotFound},
                                                      {ItemURL(5), TFault::NotFound},
                                                      {ItemURL(5), TFault::NotFound}}
                                           << QList<int>{5} << 0 << false << 0 << QStringList{};
    QTest::newRow("404 then a page: read")
        << TFaults{{ItemURL(2), TFault::NotFound}, {ItemURL(2), TFault::NotFound}} << None << 0
        << false << 0 << QStringList{};
    QTest::newRow("404 but once 500: paused, continued")
        << TFaults{{ItemURL(2), TFault::NotFound}, {ItemURL(2), TFault::HTTPError},
                   {ItemURL(2), TFault::NotFound}, {ItemURL(2), TFault::NotFound}}
        << None << 1 << false << 0 << QStringList{u"[この商品を飛ばす]"_s};
    QTest::newRow("retries spent on an item: the user skips it")
        << TFaults{{ItemURL(3), TFault::HTTPError}, {ItemURL(3), TFault::LoadFailed},
                   {ItemURL(3), TFault::MissingContent}, {ItemURL(3), TFault::HTTPError}}
        << QList<int>{3} << 1 << true << 0 << QStringList{u"[この商品を飛ばす]"_s};
    QTest::newRow("a list page is never skipped")
        << TFaults{{ListURL(2), TFault::NotFound}, {ListURL(2), TFault::NotFound},
                   {ListURL(2), TFault::NotFound}, {ListURL(2), TFault::NotFound}}
        << None << 1 << true << 0 << QStringList{u"press [続行] to request it again."_s};
    TFaults Outage;
    for (int Load = 0; Load < 6; ++Load)
        Outage << qMakePair(ItemURL(4), Load % 2 ? TFault::LoadFailed : TFault::HTTPError);
    QTest::newRow("patience outlasts an outage")
        << Outage << None << 0 << false << 7
        << QStringList{u"out of reach"_s, u"in 0.002 s"_s};
    QTest::newRow("patience spent") << Outage << None << 1 << false << 1 << QStringList{};
    // The page takes its renderer's memory every time: patience is for outages.
    QTest::newRow("patience: a renderer that ends is no outage")
        << TFaults{{ItemURL(4), TFault::RendererEnded}, {ItemURL(4), TFault::RendererEnded},
                   {ItemURL(4), TFault::RendererEnded}, {ItemURL(4), TFault::RendererEnded}}
        << None << 1 << false << 1000
        << QStringList{u"renderer was killed"_s, u"[この商品を飛ばす]"_s};
    QTest::newRow("patience: 404 is no outage")
        << Gone4 << QList<int>{2} << 0 << false << 1000 << QStringList{};
    // The host's pauses (2 s, then 4 s) count towards the patience: once they
    // have spent it, the next refusal pauses the walk.
    QTest::newRow("patience: refusals count")
        << TFaults{{ListURL(2), TFault::TooMany}, {ListURL(2), TFault::Unavailable},
                   {ListURL(2), TFault::TooMany}}
        << None << 1 << false << 5000
        << QStringList{u"(2 s)"_s, u"(4 s)"_s, u"The patience is spent (waited 6 of 5 s)"_s};
}

void TestWalk::decisions() {
    QFETCH(TFaults, faults);
    QFETCH(QList<int>, skipped);
    QFETCH(int, pauses);
    QFETCH(bool, skipAtPause);
    QFETCH(int, patience);
    QFETCH(QStringList, reasons);
    AddSite();
    ShowPage(ListURL(1));
    TRecordingObserver Observer;
    FWalk->SetObserver(&Observer);
    if (patience > 0)
        FWalk->SetPatience(patience, 1);
    QStringList Reasons;
    connect(FWalk.get(), &TRMSItemWalk::ReasonChanged, this,
            [&](const QString& AReason) { Reasons << AReason; });
    connect(FWalk.get(), &TRMSItemWalk::Requested, this,
            [this] { FWalk->SetTimeLimit(NoTimeLimit); });
    int Pauses = 0;
    int Late = 0;
    FWalk->Start(FFileName);
    TFaults Pending = faults;
    for (int Rounds = 0; Rounds < 200; ++Rounds) {
        const TRMSItemWalk::TRunState RunState = FWalk->RunState();
        if (RunState == TRMSItemWalk::TRunState::Finished)
            break;
        if (RunState == TRMSItemWalk::TRunState::Paused) {
            ++Pauses;
            const bool Item = FWalk->PendingURL().contains(u"/item/"_s);
            QCOMPARE(FWalk->CanSkip(), Item);
            if (skipAtPause && FWalk->CanSkip())
                FWalk->Skip();
            else
                FWalk->Continue();
            continue;
        }
        if (!FBrowser->HasPending) {
            // A retry waits: the user does not. A host pause holds against 続行
            // too; the test does not wait it out.
            const qsizetype Requests = FBrowser->Navigations.size();
            FWalk->Continue();
            if (FWalk->InHostPause()) {
                QCOMPARE(FBrowser->Navigations.size(), Requests);
                FWalk->EndHostPause();
            }
            QTRY_VERIFY(FBrowser->HasPending);
            continue;
        }
        TFault Kind;
        if (!TakeFault(Pending, FBrowser->Pending, &Kind)) {
            Notify();
            continue;
        }
        const quint64 Request = FBrowser->PendingRequest;
        TDocument Report = FaultDocument(FBrowser->Pending, Kind);
        Report.RequestedURL = FBrowser->Pending;
        switch (Kind) {
        case TFault::LateReplaced:
            // Of the request before this one, under the same address or another.
            ++Late;
            Report.Request = Request - 1;
            FBrowser->Show(std::make_shared<const TDocument>(Report));
            FWalk->DocumentComplete();
            QCOMPARE(FBrowser->PendingRequest, Request);
            Notify();
            break;
        case TFault::StopUnreported:
            FBrowser->HasPending = false;
            FWalk->SetStopGrace(0);
            FWalk->SetTimeLimit(0);
            QTRY_VERIFY(FBrowser->HasPending);
            QCOMPARE(FBrowser->Pending, Report.RequestedURL);
            Report.Request = Request;
            FBrowser->Show(std::make_shared<const TDocument>(Report));
            FWalk->DocumentComplete();
            QCOMPARE(FBrowser->PendingRequest, Request + 1);
            FWalk->SetStopGrace(NoTimeLimit);
            break;
        case TFault::WriteFails: {
            TForeignLock Lock(FFileName);
            Notify();
            break;
        }
        default:
            FBrowser->QueueLoad(FBrowser->Pending, FaultDocument(FBrowser->Pending, Kind));
            Notify();
            break;
        }
    }
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Finished);
    QVERIFY(Pending.isEmpty());

    QList<int> Read;
    QStringList SkippedURLs;
    for (const int Id : {1, 2, 3, 4, 5}) {
        if (skipped.contains(Id))
            SkippedURLs << ItemURL(Id);
        else
            Read << Id;
    }
    QCOMPARE(ReadFile(FFileName), FileBytes(Read));
    QCOMPARE(FWalk->SkippedURLs(), SkippedURLs);
    QCOMPARE(FWalk->Progress().ItemsSkipped, skipped.size());
    QCOMPARE(FWalk->Progress().LinesWritten, Read.size());
    QCOMPARE(FItemPageURLList->FinishedCount(), 5);
    for (const QString& URL : SkippedURLs) {
        // Told in place of its line, once.
        QCOMPARE(Observer.Calls.count(u"skipped "_s + URL), 1);
        QVERIFY(!Observer.Calls.contains(u"item "_s + URL));
    }
    // Each answer that was not the page was asked for once more, except the last
    // of a skipped page; late reports ask for nothing.
    QCOMPARE(FBrowser->Navigations.size(),
             SiteRequests.size() + faults.size() - Late - skipped.size());
    QCOMPARE(Pauses, pauses);
    const QString All = Reasons.join(u'\n');
    for (const QString& Reason : reasons)
        QVERIFY2(All.contains(Reason), qPrintable(All));
}

void TestWalk::paceLearns_data() {
    // Answers to the walk's requests in order: "ok", "429" or "slow" (past the
    // time limit); "ok*20" is 20 clean pages.
    QTest::addColumn<int>("setting");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QList<int>>("inFlight"); // pages in flight after each change
    QTest::addColumn<int>("runNeeded");       // clean pages before the next try

    QTest::newRow("one page at a time: nothing to learn")
        << 1 << QStringList{u"429"_s, u"ok*25"_s} << QList<int>{} << 20;
    QTest::newRow("refusal halves, a clean run raises by one")
        << 4 << QStringList{u"ok*3"_s, u"429"_s, u"ok*20"_s, u"ok*20"_s, u"ok*5"_s}
        << QList<int>{2, 3, 4} << 20;
    QTest::newRow("slow load halves as well")
        << 3 << QStringList{u"slow"_s, u"ok*4"_s} << QList<int>{1} << 20;
    QTest::newRow("a refused raise doubles the run, twice")
        << 2
        << QStringList{u"429"_s, u"ok*20"_s, u"429"_s, u"ok*39"_s, u"ok"_s, u"429"_s, u"ok*3"_s}
        << QList<int>{1, 2, 1, 2, 1} << 80;
    QTest::newRow("a raise that holds: the run stays")
        << 3 << QStringList{u"429"_s, u"ok*20"_s, u"ok*20"_s, u"ok*2"_s} << QList<int>{1, 2, 3}
        << 20;
}

void TestWalk::paceLearns() {
    QFETCH(int, setting);
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, inFlight);
    QFETCH(int, runNeeded);
    QStringList Answers;
    for (const QString& Answer : answers) {
        const QStringList Parts = Answer.split(u'*');
        for (int Count = Parts.value(1, u"1"_s).toInt(); Count > 0; --Count)
            Answers << Parts.first();
    }
    // One list page with enough items; the walk reads them in its own order.
    QList<int> Ids;
    for (int Id = 100; Id < 100 + Answers.size() + 1; ++Id) {
        Ids << Id;
        FBrowser->AddPage(ItemURL(Id), test::MakeItemDocument(QString(), ItemRecord(Id)));
    }
    FBrowser->AddPage(ListURL(1), test::MakeHTMLDocument(QString(), ListHTML({}, Ids)));
    ShowPage(ListURL(1));
    FWalk->SetPagesInFlight(setting);
    FWalk->SetRefusalPauses(0, 0);
    QList<int> Seen;
    connect(FWalk.get(), &TRMSItemWalk::PagesInFlightChanged, this,
            [&](int APages) { Seen << APages; });
    connect(FWalk.get(), &TRMSItemWalk::Requested, this,
            [this] { FWalk->SetTimeLimit(NoTimeLimit); });
    FWalk->Start(FFileName);
    QCOMPARE(FWalk->PagesInFlight(), setting);
    QStringList AheadBefore;
    for (const QString& Answer : Answers) {
        QTRY_VERIFY(FBrowser->HasPending);
        // The walk names at most as many as a browser may load ahead at its
        // pages in flight, and never drops a page it named before.
        const QStringList Ahead = FBrowser->LoadsAhead.last().second;
        QVERIFY(Ahead.size() <=
                std::max<qsizetype>(PagesAheadFor(FWalk->PagesInFlight()), AheadBefore.size()));
        for (const QString& URL : AheadBefore)
            QVERIFY(URL == FBrowser->Pending || Ahead.contains(URL));
        AheadBefore = Ahead;
        if (Answer == u"slow"_s) {
            FWalk->SetTimeLimit(0);
            QTRY_VERIFY(FBrowser->PendingStopped);
            Notify();
            continue;
        }
        if (Answer == u"429"_s) {
            TDocument Refusal = FaultDocument(FBrowser->Pending, TFault::TooMany);
            FBrowser->QueueLoad(FBrowser->Pending, Refusal);
        }
        Notify();
    }
    QCOMPARE(Seen, inFlight);
    QCOMPARE(FWalk->Pace().CleanRunNeeded(), runNeeded);
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Running);
}

// The pace times the steps that write items: neither a list page's time nor
// the first item's after it (when no page was ahead) counts.
void TestWalk::paceTimesItemPagesAlone() {
    AddSite();
    ShowPage(ListURL(1));
    FWalk->SetPagesInFlight(1);
    qint64 Now = 0;
    FWalk->SetPaceClock([&Now] { return Now; });
    FWalk->Start(FFileName);
    for (const QString& URL : SiteRequests) {
        QTRY_VERIFY(FBrowser->HasPending);
        QCOMPARE(FBrowser->Pending, URL);
        Now += URL == ListURL(2) ? 5000 : URL == ItemURL(1) || URL == ItemURL(4) ? 700 : 100;
        Notify();
    }
    // Items 1 to 3, then 4 to 5: three intervals of 100 ms each.
    QCOMPARE(FWalk->Pace().ItemsPerSecond(1), 10.0);
    FWalk->SetPaceClock({});
}

void TestWalk::refusalsAheadCountOnce_data() {
    // Four item pages in flight, all refused together: the one the walk waits
    // for and the three loaded ahead, whose requests went out before the pause.
    QTest::addColumn<bool>("retryAfter"); // the back-office said how long to wait
    QTest::newRow("no Retry-After") << false;
    QTest::newRow("Retry-After") << true;
}

void TestWalk::refusalsAheadCountOnce() {
    QFETCH(bool, retryAfter);
    const QList<int> Ids = {1, 2, 3, 4, 5, 6};
    for (const int Id : Ids)
        FBrowser->AddPage(ItemURL(Id), test::MakeItemDocument(QString(), ItemRecord(Id)));
    FBrowser->AddPage(ListURL(1), test::MakeHTMLDocument(QString(), ListHTML({}, Ids)));
    ShowPage(ListURL(1));
    FWalk->SetPagesInFlight(4);
    FWalk->SetRefusalPauses(3600000, 3600000);
    QList<bool> HostPauses;
    connect(FWalk.get(), &TRMSItemWalk::HostPauseChanged, this,
            [&](bool AInHostPause) { HostPauses << AInHostPause; });
    QList<int> InFlight;
    connect(FWalk.get(), &TRMSItemWalk::PagesInFlightChanged, this,
            [&](int APages) { InFlight << APages; });
    FWalk->Start(FFileName);
    QVERIFY(FBrowser->HasPending);
    // The walk names more than are in flight; a browser asks for the first three.
    QStringList Refused = {FBrowser->Pending};
    Refused << FBrowser->LoadsAhead.last().second.mid(0, 3);
    QCOMPARE(Refused.size(), 4);
    QElapsedTimer Clock;
    Clock.start();
    for (const QString& URL : Refused) {
        TDocument Refusal = FaultDocument(URL, TFault::TooMany);
        Refusal.LoadBegan = Clock.msecsSinceReference() - 1000;
        Refusal.RetryAfter = retryAfter ? 3600000 : -1;
        FBrowser->QueueLoad(URL, Refusal);
    }
    Notify();
    QVERIFY(FWalk->InHostPause());
    // Where the back-office's wish is unknown, the message says what the pause follows.
    QCOMPARE(FWalk->Reason().contains(u"walk/refusalPauses"_s), !retryAfter);
    FWalk->EndHostPause();
    // Each page refused ahead is asked for again when the walk reaches it, and
    // is no new refusal.
    RunToEnd();
    QCOMPARE(HostPauses, (QList<bool>{true, false}));
    QCOMPARE(InFlight, QList<int>{2});
    for (const QString& URL : Refused)
        QCOMPARE(FBrowser->Navigations.count(URL), 2);
}

void TestWalk::foreignNotificationsRunNoStep_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("the user opens another item by hand") << 0;
    QTest::newRow("a second notification for the page already read") << 1;
    QTest::newRow("a notification without a document") << 2;
    QTest::newRow("a late load of the list page asked for before") << 3;
}

void TestWalk::foreignNotificationsRunNoStep() {
    QFETCH(int, kind);
    AddSite();
    ShowPage(ListURL(1));
    FWalk->Start(FFileName);
    Notify(); // item 1 read; item 2 requested
    const TDocumentPtr Item1 = FBrowser->Document();

    TDocument Foreign;
    switch (kind) {
    case 0:
        Foreign = test::MakeItemDocument(ItemURL(9), ItemRecord(9));
        break;
    case 1:
        Foreign = *Item1;
        break;
    case 3:
        Foreign = test::MakeHTMLDocument(ListURL(1), ListHTML({ListURL(3)}, {7, 8}));
        Foreign.RequestedURL = ListURL(1);
        break;
    default:
        break;
    }
    FBrowser->Show(kind == 2 ? nullptr : std::make_shared<const TDocument>(Foreign));
    FWalk->DocumentComplete();
    FWalk->DocumentComplete();

    QCOMPARE(FBrowser->Navigations, (QStringList{ItemURL(1), ItemURL(2)}));
    QCOMPARE(FWalk->PendingURL(), ItemURL(2));
    QCOMPARE(FItemPageURLList->FinishedCount(), 1);
    QCOMPARE(ReadFile(FFileName), FileBytes({1}));
    RunToEnd();
    QCOMPARE(FBrowser->Navigations, SiteRequests);
    QCOMPARE(ReadFile(FFileName), FileBytes({1, 2, 3, 4, 5}));
}

void TestWalk::continueAndStop() {
    AddSite();
    ShowPage(ListURL(1));
    FWalk->Continue(); // no walk: nothing
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::None);
    QVERIFY(FBrowser->Navigations.isEmpty());

    FWalk->SetRetryPauses({3600000});
    FWalk->Start(FFileName);
    FWalk->Continue(); // a load under way: nothing
    QCOMPARE(FBrowser->Navigations, QStringList{ItemURL(1)});

    // During a retry's pause Continue requests at once.
    FBrowser->QueueLoad(ItemURL(1), FaultDocument(ItemURL(1), TFault::HTTPError));
    Notify();
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Running);
    QVERIFY(!FBrowser->HasPending);
    QVERIFY2(FWalk->Reason().contains(u"HTTP status 500"_s), qPrintable(FWalk->Reason()));
    FWalk->Continue();
    QCOMPARE(FBrowser->Navigations, (QStringList{ItemURL(1), ItemURL(1)}));
    QVERIFY(FBrowser->HasPending);

    // Retries spent: paused, item 1 still waiting.
    FBrowser->QueueLoad(ItemURL(1), FaultDocument(ItemURL(1), TFault::MissingContent));
    Notify();
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Paused);
    QCOMPARE(FWalk->PendingURL(), ItemURL(1));
    QCOMPARE(FItemPageURLList->GetFirstURL(), ItemURL(1));

    // Stop ends the paused walk: later loads and Continue do nothing.
    QSignalSpy RunStates(FWalk.get(), &TRMSItemWalk::RunStateChanged);
    FWalk->Stop();
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Stopped);
    QVERIFY(FWalk->Reason().isEmpty());
    QCOMPARE(RunStates.size(), 1);
    FBrowser->Navigate(ItemURL(1));
    Notify();
    FWalk->Continue();
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Stopped);
    QCOMPARE(FBrowser->Navigations.size(), 3);
    QCOMPARE(ReadFile(FFileName), StartBytes());
    QCOMPARE(FItemPageURLList->FinishedCount(), 0);

    // Stop while a load is under way, then that load completes: no step.
    ShowPage(ListURL(1));
    FWalk->Start(FFileName);
    FWalk->Stop();
    Notify();
    QCOMPARE(ReadFile(FFileName), StartBytes());
}

void TestWalk::hostPauseHoldsEveryRequest_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("retryAfter"); // ms; -1: not said
    QTest::newRow("429, 続行 pressed") << 429 << -1;
    QTest::newRow("503 with Retry-After, 続行 pressed") << 503 << 60000;
}

void TestWalk::hostPauseHoldsEveryRequest() {
    QFETCH(int, status);
    QFETCH(int, retryAfter);
    AddSite();
    ShowPage(ListURL(1));
    FWalk->SetPagesInFlight(3);
    FWalk->SetRefusalPauses(3600000, 3600000);
    QList<bool> HostPauses;
    connect(FWalk.get(), &TRMSItemWalk::HostPauseChanged, this,
            [&](bool AInHostPause) { HostPauses << AInHostPause; });
    FWalk->Start(FFileName);
    Notify(); // item 1 read; item 2 requested, 3 and list page 2 named ahead
    QCOMPARE(FBrowser->LoadsAhead.last().second, (QStringList{ItemURL(3), ListURL(2)}));
    const qsizetype AheadCalls = FBrowser->LoadsAhead.size();

    TDocument Refusal = test::MakeHTMLDocument(ItemURL(2), u"<html><body>busy</body></html>"_s);
    Refusal.LoadError = TLoadError::HTTPStatus;
    Refusal.HTTPStatus = status;
    Refusal.RetryAfter = retryAfter;
    FBrowser->QueueLoad(ItemURL(2), Refusal);
    Notify();
    const QStringList Before = FBrowser->Navigations;
    QVERIFY(FWalk->InHostPause());
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Running);
    // As long as the back-office asked, or the walk's own pause (a coarse timer
    // may fire up to 5 % late).
    const qint64 Asked = retryAfter > 0 ? retryAfter : 3600000;
    QVERIFY2(FWalk->HostPauseLeft() > Asked / 2 && FWalk->HostPauseLeft() <= Asked * 106 / 100,
             qPrintable(QString::number(FWalk->HostPauseLeft())));
    // The browser holds its pages ahead; the walk names none until the pause ends.
    QCOMPARE(FBrowser->Holds, QList<qsizetype>{Before.size()});
    QCOMPARE(FBrowser->LoadsAhead.size(), AheadCalls);
    for (int Press = 0; Press < 3; ++Press)
        FWalk->Continue();
    QCOMPARE(FBrowser->Navigations, Before);
    QCOMPARE(FBrowser->LoadsAhead.size(), AheadCalls);
    QVERIFY(!FBrowser->HasPending);

    // The pause's end requests the page again and names the pages ahead again.
    FWalk->EndHostPause();
    QCOMPARE(FBrowser->Navigations, Before + QStringList{ItemURL(2)});
    QVERIFY(!FWalk->InHostPause());
    QCOMPARE(FWalk->HostPauseLeft(), -1);
    QCOMPARE(FBrowser->LoadsAhead.size(), AheadCalls + 1);
    QVERIFY(!FBrowser->LoadsAhead.last().second.isEmpty());
    QCOMPARE(HostPauses, (QList<bool>{true, false}));

    // An ordinary retry pause is still cut short by 続行.
    FBrowser->QueueLoad(ItemURL(2), FaultDocument(ItemURL(2), TFault::HTTPError));
    FWalk->SetRetryPauses({3600000});
    Notify();
    QVERIFY(!FWalk->InHostPause());
    QVERIFY(!FBrowser->HasPending);
    FWalk->Continue();
    QVERIFY(FBrowser->HasPending);
    QCOMPARE(FBrowser->Navigations.size(), Before.size() + 2);

    // A host pause ends with the walk's Stop.
    FBrowser->QueueLoad(ItemURL(2), Refusal);
    Notify();
    QVERIFY(FWalk->InHostPause());
    FWalk->Stop();
    QVERIFY(!FWalk->InHostPause());
    QCOMPARE(HostPauses, (QList<bool>{true, false, true, false}));
    FWalk->Continue();
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Stopped);
    QCOMPARE(FBrowser->Navigations.size(), Before.size() + 2);
}

void TestWalk::namesItsNextRequests() {
    // Each request names the item requests that follow it and the list page
    // after them, to be read in full; what follows that page only the page can
    // tell. A pause, Stop and the end drop them.
    AddSite();
    ShowPage(ListURL(1));
    FWalk->Start(FFileName);
    Notify(); // item 1
    FBrowser->QueueLoad(ItemURL(2), FaultDocument(ItemURL(2), TFault::SignIn));
    Notify();
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Paused);
    FWalk->Continue();
    RunToEnd();
    using TAhead = QPair<qsizetype, QStringList>;
    const QList<TAhead> Expected = {
        {0, {}},                                   // Start: none of an earlier walk
        {1, {ItemURL(2), ItemURL(3), ListURL(2)}}, // item 1 requested
        {2, {ItemURL(3), ListURL(2)}},             // item 2
        {2, {}},                                   // the sign-in page: paused
        {3, {ItemURL(3), ListURL(2)}},             // item 2 again
        {4, {ListURL(2)}},                         // item 3, the last of its list
        {5, {}},                                   // list page 2: its items are not known yet
        {6, {ItemURL(5)}},                         // item 4; no list page waits
        {7, {}},                                   // item 5
        {7, {}},                                   // the end
    };
    QCOMPARE(FBrowser->LoadsAhead, Expected);
    for (qsizetype Call = 0; Call < Expected.size(); ++Call)
        QCOMPARE(FBrowser->AheadInFull.at(Call),
                 Expected.at(Call).second.contains(ListURL(2)) ? QStringList{ListURL(2)}
                                                               : QStringList{});
    QCOMPARE(ReadFile(FFileName), FileBytes({1, 2, 3, 4, 5}));

    FBrowser->LoadsAhead.clear();
    ShowPage(ListURL(1));
    FWalk->Start(FFileName);
    FWalk->Stop();
    QCOMPARE(FBrowser->LoadsAhead,
             (QList<TAhead>{{0, {}}, {1, {ItemURL(2), ItemURL(3), ListURL(2)}}, {1, {}}}));

    // A longer list: as many items are named as a browser may load ahead at the
    // pages in flight (it keeps to the pages in flight among those it has not
    // had answered), and no more.
    static_assert(PagesAheadFor(MaxPagesInFlight) == 7);
    FBrowser->LoadsAhead.clear();
    FBrowser->Show(std::make_shared<const TDocument>(
        test::MakeHTMLDocument(ListURL(3), ListHTML({}, {1, 2, 3, 4, 5, 6, 7, 8, 9}))));
    FWalk->Start(FFileName);
    QCOMPARE(FWalk->PendingURL(), ItemURL(1));
    QCOMPARE(FBrowser->LoadsAhead.constLast().second,
             (QStringList{ItemURL(2), ItemURL(3), ItemURL(4), ItemURL(5), ItemURL(6), ItemURL(7),
                          ItemURL(8)}));
}

// A list page loaded ahead and read tells what follows it before the walk
// reaches it: its new item links come after it as its step will enter them (in
// the order of the URL comparison, none waiting or read by then, none off the
// back-office), named as soon as the browser has read it. A page that did not
// load tells nothing, and the file is the same.
void TestWalk::namesTheItemsBehindAListPageReadAhead() {
    const QString Elsewhere = u"https://elsewhere.example/item/edit?shop=7&id=8"_s;
    const QString Page2 = ListHTML({ListURL(1)}, {2, 7, 5, 4, 6})
                              .replace(u"</table>"_s, u"<a href=\"%1\">変更</a></table>"_s.arg(Elsewhere));
    FBrowser->AddPage(ListURL(1), test::MakeHTMLDocument(QString(), ListHTML({ListURL(2)}, {3, 1, 2})));
    FBrowser->AddPage(ListURL(2), test::MakeHTMLDocument(QString(), Page2));
    ShowPage(ListURL(1));
    FWalk->SetPagesInFlight(3);
    static_assert(PagesAheadFor(3) == 5);
    FWalk->Start(FFileName);
    QCOMPARE(FWalk->PendingURL(), ItemURL(1));
    QCOMPARE(FBrowser->LoadsAhead.constLast().second,
             (QStringList{ItemURL(2), ItemURL(3), ListURL(2)}));
    QCOMPARE(FBrowser->AheadInFull.constLast(), QStringList{ListURL(2)});
    QVERIFY(FBrowser->AheadRead);
    const qsizetype Calls = FBrowser->LoadsAhead.size();

    TDocument Failed = test::MakeHTMLDocument(ListURL(2), u"<html><body>error</body></html>"_s);
    Failed.LoadError = TLoadError::HTTPStatus;
    Failed.HTTPStatus = 500;
    FBrowser->AheadDocuments.insert(ListURL(2), std::make_shared<const TDocument>(Failed));
    FBrowser->AheadRead();
    QCOMPARE(FBrowser->LoadsAhead.size(), Calls);

    TDocument Read = test::MakeHTMLDocument(ListURL(2), Page2);
    Read.RequestedURL = ListURL(2);
    FBrowser->AheadDocuments.insert(ListURL(2), std::make_shared<const TDocument>(Read));
    FBrowser->AheadRead();
    QCOMPARE(FBrowser->LoadsAhead.size(), Calls + 1);
    QCOMPARE(FBrowser->LoadsAhead.constLast().second,
             (QStringList{ItemURL(2), ItemURL(3), ListURL(2), ItemURL(4), ItemURL(5)}));
    FBrowser->AheadRead(); // nothing new: the browser is not told again
    QCOMPARE(FBrowser->LoadsAhead.size(), Calls + 1);

    Notify(); // item 1 read, item 2 requested
    QCOMPARE(FBrowser->LoadsAhead.constLast().second,
             (QStringList{ItemURL(3), ListURL(2), ItemURL(4), ItemURL(5), ItemURL(6)}));
    Notify();
    Notify(); // item 3 read: list page 2 requested, the items read from it behind it
    QCOMPARE(FWalk->PendingURL(), ListURL(2));
    const QStringList Behind{ItemURL(4), ItemURL(5), ItemURL(6), ItemURL(7)};
    QCOMPARE(FBrowser->LoadsAhead.constLast().second, Behind);
    Notify(); // its step enters them
    QCOMPARE(FWalk->PendingURL(), ItemURL(4));
    QCOMPARE(FBrowser->LoadsAhead.constLast().second, Behind.mid(1));
    RunToEnd();
    QCOMPARE(ReadFile(FFileName), FileBytes({1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(FWalk->LeftOutURLs(), QStringList{Elsewhere});
    QVERIFY(!FBrowser->AheadRead);
}

void TestWalk::navigateFails() {
    AddSite();
    ShowPage(ListURL(1));
    QSignalSpy Failed(FWalk.get(), &TRMSItemWalk::Failed);

    // At Start, after the first page was read.
    FBrowser->FailNavigations = 1;
    FWalk->Start(FFileName);
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Paused);
    QCOMPARE(Failed.size(), 1);
    QVERIFY2(Failed.last().first().toString().contains(ItemURL(1)),
             qPrintable(Failed.last().first().toString()));
    QCOMPARE(FItemListPageURLList->FinishedCount(), 1);
    FWalk->Continue();
    QCOMPARE(FBrowser->Navigations, QStringList{ItemURL(1)});

    // In an item step: item 1 is written and item 2 stays waiting.
    FBrowser->FailNavigations = 1;
    Notify();
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Paused);
    QCOMPARE(FWalk->PendingURL(), ItemURL(2));
    QCOMPARE(ReadFile(FFileName), FileBytes({1}));
    FWalk->Continue();
    RunToEnd();
    QCOMPARE(FBrowser->Navigations, SiteRequests);
    QCOMPARE(ReadFile(FFileName), FileBytes({1, 2, 3, 4, 5}));
}

void TestWalk::observerHearsEveryStep() {
    AddSite();
    ShowPage(ListURL(1));
    TRecordingObserver Observer;
    FWalk->SetObserver(&Observer);
    FWalk->Start(FFileName);
    Notify(); // item 1
    FBrowser->QueueLoad(ItemURL(2), FaultDocument(ItemURL(2), TFault::MissingContent));
    Notify(); // item 2 fails: nothing to tell
    QTRY_VERIFY(FBrowser->HasPending);
    RunToEnd();

    const qint64 Header = StartBytes().size();
    qint64 Length = Header;
    const auto Line = [&](int AId) {
        const QString Call = u"line %1"_s.arg(Length);
        Length += LineBytes(AId).size();
        return Call;
    };
    const QStringList Expected = {
        u"started items.csv %1 ja_JP %2"_s.arg(ListURL(1)).arg(Header),
        u"links [%1] [%2 %3 %4]"_s.arg(ListURL(2), ItemURL(3), ItemURL(1), ItemURL(2)),
        u"list "_s + ListURL(1),
        Line(1), u"item "_s + ItemURL(1),
        Line(2), u"item "_s + ItemURL(2),
        Line(3), u"item "_s + ItemURL(3),
        u"links [] [%1 %2]"_s.arg(ItemURL(5), ItemURL(4)),
        u"list "_s + ListURL(2),
        Line(4), u"item "_s + ItemURL(4),
        Line(5), u"item "_s + ItemURL(5),
        u"finished"_s};
    QCOMPARE(Observer.Calls, Expected);
    QCOMPARE(QFileInfo(FFileName).size(), Length);
}

void TestWalk::progressCounts() {
    AddSite();
    ShowPage(ListURL(1));
    QSignalSpy Progressed(FWalk.get(), &TRMSItemWalk::ProgressChanged);
    FWalk->Start(FFileName);
    QVERIFY(!Progressed.isEmpty());
    const auto Check = [&](int ALines, int AItems, int AListsRead, int AListsKnown,
                           bool AEstimated) {
        const TRMSItemWalkProgress Progress = FWalk->Progress();
        QCOMPARE(Progress.LinesWritten, ALines);
        QCOMPARE(Progress.ItemPagesKnown, AItems);
        QCOMPARE(Progress.ListPagesRead, AListsRead);
        QCOMPARE(Progress.ListPagesKnown, AListsKnown);
        QVERIFY(Progress.Elapsed >= 0);
        QCOMPARE(Progress.Remaining >= 0, AEstimated);
    };
    Check(0, 3, 1, 2, false);
    Notify();
    Notify();
    Notify();
    Check(3, 3, 1, 2, false);
    Notify(); // list page 2: no list page waits any more
    Check(3, 5, 2, 2, true);

    // Time paused is left out of the estimate, also once the walk goes on.
    FBrowser->QueueLoad(ItemURL(4), FaultDocument(ItemURL(4), TFault::SignIn));
    Notify();
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Paused);
    QElapsedTimer Paused;
    Paused.start();
    QTRY_VERIFY_WITH_TIMEOUT(Paused.elapsed() >= 400, 10000);
    FWalk->Continue();
    QVERIFY2(FWalk->Progress().Remaining < 100,
             qPrintable(QString::number(FWalk->Progress().Remaining)));
    Notify();
    Check(4, 5, 2, 2, true);
    Notify();
    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Finished);
    Check(5, 5, 2, 2, false);
}

void TestWalk::writerGoesWithTheLastState() {
    FBrowser->Show(std::make_shared<const TDocument>(
        test::MakeHTMLDocument(ListURL(1), ListHTML({}, {1, 2}))));
    std::weak_ptr<TRMSItemPageList> Writer;
    std::shared_ptr<IWebBrowserState> State;
    {
        const auto RMSItemPageList = std::make_shared<TRMSItemPageList>(FFileName);
        RMSItemPageList->WriteBOM();
        Writer = RMSItemPageList;
        FItemListPageURLList->Add(ListURL(1));
        State = std::make_shared<TWebBrowserLoadItemList>(*FItemListPageURLList, *FItemPageURLList,
                                                          RMSItemPageList);
    }
    State = State->DocumentComplete(*FBrowser);
    QVERIFY(!Writer.expired());
    FBrowser->Navigate(State->RequestedURL());
    QVERIFY(FBrowser->LoadRequested());
    State = State->DocumentComplete(*FBrowser);
    QVERIFY(!Writer.expired());

    // Stop: the window drops its state, and the writer goes with it.
    State.reset();
    QVERIFY(Writer.expired());
    QCOMPARE(ReadFile(FFileName), FileBytes({1}));
}

// Which addresses are the back-office's, the walk's host being the start page's.
void TestWalk::linkScope_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("admitted");

    QTest::newRow("same host") << ItemURL(1) << true;
    QTest::newRow("host in capitals") << u"https://BackOffice.EXAMPLE/item"_s << true;
    QTest::newRow("http to the same host") << u"http://backoffice.example/item"_s << true;
    QTest::newRow("another port of the host") << u"https://backoffice.example:8443/item"_s << true;
    QTest::newRow("another host") << u"https://elsewhere.example/item"_s << false;
    QTest::newRow("a host that ends like it") << u"https://evilbackoffice.example/item"_s << false;
    QTest::newRow("a host under it") << u"https://x.backoffice.example/item"_s << false;
    QTest::newRow("user name hides the host")
        << u"https://backoffice.example@elsewhere.example/item"_s << false;
    QTest::newRow("file") << u"file:///etc/hostname"_s << false;
    QTest::newRow("file with the host") << u"file://backoffice.example/etc/hostname"_s << false;
    QTest::newRow("javascript") << u"javascript:location='https://backoffice.example/'"_s << false;
    QTest::newRow("data") << u"data:text/html,<a href=x>"_s << false;
    QTest::newRow("ftp to the host") << u"ftp://backoffice.example/item"_s << false;
    QTest::newRow("relative, never resolved") << u"item/edit?id=1"_s << false;
    QTest::newRow("scheme-relative") << u"//backoffice.example/item"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestWalk::linkScope() {
    QFETCH(QString, url);
    QFETCH(bool, admitted);
    TLinkScope Scope;
    QVERIFY(Scope.Admits(url)); // no walk yet: the states alone enter every link
    Scope.Begin({Site + u"list?p=1"_s});
    QCOMPARE(Scope.Admits(url), admitted);
    const QStringList Entered = Scope.Filter(QStringList{url, ItemURL(1)});
    QCOMPARE(Entered, (admitted ? QStringList{url, ItemURL(1)} : QStringList{ItemURL(1)}));
    QCOMPARE(Scope.LeftOut(), admitted ? QStringList() : QStringList{url});
}

// A list page that shows what others wrote can carry links that match the
// patterns but lead off the back-office: none is loaded, the walk ends whole,
// and the end names how many were left out.
void TestWalk::offSiteLinksLeftOut_data() {
    QTest::addColumn<QStringList>("listLinks"); // on page 1, besides its own
    QTest::addColumn<QStringList>("itemLinks"); // on both pages, besides their items
    QTest::addColumn<QStringList>("leftOut");

    const QString Elsewhere = u"https://elsewhere.example/"_s;
    QTest::newRow("another host") << QStringList{Elsewhere + u"list?p=1"_s}
                                  << QStringList{Elsewhere + u"item/edit?shop=7&id=6"_s}
                                  << QStringList{Elsewhere + u"list?p=1"_s,
                                                 Elsewhere + u"item/edit?shop=7&id=6"_s};
    QTest::newRow("file") << QStringList{u"file:///etc/hostname"_s}
                          << QStringList{u"file:///home/shop/.bashrc"_s}
                          << QStringList{u"file:///etc/hostname"_s, u"file:///home/shop/.bashrc"_s};
    const QString Script = u"javascript:location='https://elsewhere.example/?'+document.cookie"_s;
    QTest::newRow("javascript") << QStringList() << QStringList{Script} << QStringList{Script};
    // Resolved against the page as the browser resolves it.
    QTest::newRow("scheme-relative to another host")
        << QStringList() << QStringList{u"//elsewhere.example/item/edit?id=7"_s}
        << QStringList{u"https://elsewhere.example/item/edit?id=7"_s};
}

void TestWalk::offSiteLinksLeftOut() {
    QFETCH(QStringList, listLinks);
    QFETCH(QStringList, itemLinks);
    QFETCH(QStringList, leftOut);
    QString Extra;
    for (const QString& Link : itemLinks)
        Extra += u"<a href=\"%1\">変更</a>"_s.arg(Link);
    const auto Page = [&](const QStringList& AListLinks, const QList<int>& AIds) {
        return ListHTML(AListLinks, AIds).replace(u"</table>"_s, Extra + u"</table>"_s);
    };
    FBrowser->AddPage(ListURL(1), test::MakeHTMLDocument(
                                      QString(), Page(QStringList{ListURL(2)} + listLinks, {3, 1, 2})));
    FBrowser->AddPage(ListURL(2), test::MakeHTMLDocument(QString(), Page({ListURL(1)}, {2, 5, 4})));
    ShowPage(ListURL(1));
    TRecordingObserver Log;
    FWalk->SetObserver(&Log);
    FWalk->Start(FFileName);
    RunToEnd();

    QCOMPARE(FBrowser->Navigations, SiteRequests);
    QCOMPARE(ReadFile(FFileName), FileBytes({1, 2, 3, 4, 5}));
    // Once each, though both pages carry the item links.
    QCOMPARE(FWalk->LeftOutURLs(), leftOut);
    QCOMPARE(FWalk->Progress().LinksLeftOut, leftOut.size());
    QVERIFY(!FWalk->EndNotes().isEmpty());
    QVERIFY2(FWalk->EndNotes().constFirst().contains(u"backoffice.example"_s),
             qPrintable(FWalk->EndNotes().constFirst()));
    // Never entered, so never kept for a pick-up either.
    for (const QString& Call : std::as_const(Log.Calls))
        QVERIFY2(!Call.contains(u"elsewhere"_s) && !Call.contains(u"file:"_s)
                     && !Call.contains(u"javascript:"_s),
                 qPrintable(Call));

    // A walk picked up keeps to the host it began on.
    FItemListPageURLList->Clear();
    FItemPageURLList->Clear();
    FItemListPageURLList->Add(ListURL(1));
    FBrowser->Navigations.clear();
    QVERIFY(FWalk->Resume(FFileName, {}, ListURL(1)));
    RunToEnd();
    QCOMPARE(FBrowser->Navigations, QStringList{ListURL(1)} + SiteRequests);
    QCOMPARE(FWalk->LeftOutURLs(), leftOut);
}

void TestWalk::unsettledPagesNoted_data() {
    QTest::addColumn<QList<int>>("unsettled"); // item pages; 0: the list page
    QTest::newRow("none") << QList<int>{};
    QTest::newRow("list and item") << QList<int>{0, 2};
    QTest::newRow("items") << QList<int>{1, 3, 5};
}

// Pages read at the settle bound are read as they stand, their lines written,
// and the end says how many there were.
void TestWalk::unsettledPagesNoted() {
    QFETCH(QList<int>, unsettled);
    TDocument List = test::MakeHTMLDocument(QString(), ListHTML({}, {1, 2, 3, 4, 5}));
    List.Settled = !unsettled.contains(0);
    FBrowser->AddPage(ListURL(1), List);
    for (const int Id : std::as_const(unsettled))
        if (Id > 0) {
            TDocument Item = test::MakeItemDocument(QString(), ItemRecord(Id));
            Item.Settled = false;
            FBrowser->AddPage(ItemURL(Id), Item);
        }
    ShowPage(ListURL(1));
    FWalk->Start(FFileName);
    RunToEnd();

    QCOMPARE(FWalk->RunState(), TRMSItemWalk::TRunState::Finished);
    QCOMPARE(ReadFile(FFileName), FileBytes({1, 2, 3, 4, 5}));
    QCOMPARE(FWalk->Progress().PagesUnsettled, unsettled.size());
    const QStringList Notes = FWalk->EndNotes();
    const QStringList About = Notes.filter(u"requests of their own"_s);
    if (unsettled.isEmpty()) {
        QVERIFY2(About.isEmpty(), qPrintable(Notes.join(u'\n')));
        return;
    }
    QCOMPARE(About.size(), 1);
    QVERIFY2(About.constFirst().startsWith(QString::number(unsettled.size()) + u" page"_s),
             qPrintable(About.constFirst()));
}

// Values a spreadsheet would run or mangle are counted at the end from the whole
// file, and written as they are.
void TestWalk::spreadsheetValuesCounted() {
    const QStringList Values = {u"=HYPERLINK(\"https://elsewhere.example/\",\"x\")"_s,
                                u"+cmd|' /C calc'!A0"_s, u"-2+3"_s, u"@SUM(A1)"_s,
                                u"bell\u0007"_s, u"next line\u0085"_s, u"tab\tand\r\nlines"_s,
                                u"a=b"_s, u" =1"_s};
    for (qsizetype Index = 0; Index < Values.size(); ++Index) {
        TRMSItemPage Record = ItemRecord(int(Index) + 1);
        Record.catch_copy = Values.at(Index);
        FBrowser->AddPage(ItemURL(int(Index) + 1), test::MakeItemDocument(QString(), Record));
    }
    // One value that is both: a formula with a control character.
    TRMSItemPage Both = ItemRecord(10);
    Both.item_name = u"=1\u0001"_s;
    FBrowser->AddPage(ItemURL(10), test::MakeItemDocument(QString(), Both));
    QList<int> Ids;
    for (int Id = 1; Id <= 10; ++Id)
        Ids << Id;
    FBrowser->AddPage(ListURL(1), test::MakeHTMLDocument(QString(), ListHTML({}, Ids)));
    ShowPage(ListURL(1));
    FWalk->Start(FFileName);
    RunToEnd();

    const TSpreadsheetValues Counted = FWalk->SpreadsheetValues();
    QCOMPARE(Counted.Formulas, 5);
    QCOMPARE(Counted.ControlCharacters, 3);
    const QStringList Notes = FWalk->EndNotes();
    QCOMPARE(Notes.size(), 2);
    QVERIFY2(Notes.at(0).contains(u"5"_s), qPrintable(Notes.at(0)));
    // Byte-exact: the values stand in the file as the back-office has them.
    QByteArray Expected = StartBytes();
    for (const int Id : {1, 10, 2, 3, 4, 5, 6, 7, 8, 9}) { // in the walk's order of URLs
        TRMSItemPage Record = ItemRecord(Id);
        if (Id <= Values.size())
            Record.catch_copy = Values.at(Id - 1);
        else
            Record.item_name = Both.item_name;
        Expected += Record.ToCSV().toUtf8() + "\r\n";
    }
    QCOMPARE(ReadFile(FFileName), Expected);
    // Fed in pieces of one byte, the count is the same.
    TSpreadsheetValueCounter Counter;
    for (const char Byte : Expected)
        Counter.Feed(QByteArrayView(&Byte, 1));
    QCOMPARE(Counter.Result().Formulas, 5);
    QCOMPARE(Counter.Result().ControlCharacters, 3);
    // A walk that stops says nothing of values.
    FWalk->Start(FFileName);
    FWalk->Stop();
    QVERIFY(FWalk->SpreadsheetValues().IsEmpty());
}

QTEST_GUILESS_MAIN(TestWalk)
#include "tst_walk.moc"
