// Pages loaded ahead of the walk on real Qt WebEngine: the browser shows a page
// loaded ahead without loading it again, a walk with several pages in flight
// writes exactly the file of the one-page walk through faults on those pages,
// never has more item requests in flight than allowed, and Stop drops them.

#include "GuiTestSupport.h"
#include "UnitFormMain.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

const QString Finished = QStringLiteral(u"終了しました。");
const QString Stopped = QStringLiteral(u"中止します。");

constexpr int Items = 40;
constexpr int PerPage = 10;
// How long a whole walk may take before it counts as stuck: on a busy shared
// machine a page load can take seconds.
constexpr int WalkLimit = 600000;

int Stat(const TFakeOffice& AOffice, const char* AName)
{
    return AOffice.Stats().value(QLatin1StringView(AName)).toInt();
}

QVariant RunMainWorld(TWebEngineBrowser& ABrowser, const QString& AScript)
{
    QVariant Result;
    bool Done = false;
    ABrowser.Page()->runJavaScript(AScript, QWebEngineScript::MainWorld, [&](const QVariant& AResult) {
        Result = AResult;
        Done = true;
    });
    if (!WaitUntil([&] { return Done; }, 10000))
        return {};
    return Result;
}

// The browser's pages that still exist, the one shown included.
qsizetype PagesOf(const TFormMain& AForm)
{
    return AForm.WebBrowser1->findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly).size();
}

// Shows ABrowser with AServer's /list page loaded; false when it did not load.
bool ShowList(TWebEngineBrowser& ABrowser, const THttpServer& AServer)
{
    ABrowser.resize(400, 300);
    ABrowser.show();
    QSignalSpy Completed(&ABrowser, &TWebEngineBrowser::DocumentComplete);
    ABrowser.Navigate(AServer.URL(QStringLiteral("/list")));
    return Completed.wait(30000);
}

} // namespace

class TestLookAhead final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void browserShowsPageLoadedAhead_data();
    void browserShowsPageLoadedAhead();
    void pageAheadTakesWhatIsAsked_data();
    void pageAheadTakesWhatIsAsked();
    void pagesFilledLate_data();
    void pagesFilledLate();
    void pageAheadSentOnIsNoAnswer();
    void pageAheadWithoutDocumentIsNoAnswer_data();
    void pageAheadWithoutDocumentIsNoAnswer();
    void slotFreedByTheAnswer();
    void walkWithPagesAhead_data();
    void walkWithPagesAhead();
    void listPageReadAheadNamesItsItems();
    void stopDropsPagesAhead();
    void releasedPagesRunNothing_data();
    void releasedPagesRunNothing();
    void pagesGoWhenNotNeeded_data();
    void pagesGoWhenNotNeeded();
    void settingIsKept();

private:
    // A shown window signed in to FOffice, on the first list page, with APages
    // pages in flight.
    std::unique_ptr<TFormMain> SignedInWindow(int APages);

    std::unique_ptr<TFakeOffice> FOffice;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TMessageBoxCatcher> FBoxes;
};

void TestLookAhead::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    // The window keeps its pages in flight in the settings: start from the default.
    QSettings().remove(QStringLiteral("walk/pagesInFlight"));
}

void TestLookAhead::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FOffice = std::make_unique<TFakeOffice>();
    TFakeOffice::TOptions Options;
    Options.Items = Items;
    Options.PerPage = PerPage;
    Options.ItemDelay = 20;
    Options.ExpectedDir = FDir->path();
    QVERIFY2(FOffice->Start(Options), qPrintable(FOffice->Error));
    FBoxes = std::make_unique<TMessageBoxCatcher>();
}

void TestLookAhead::cleanup()
{
    const bool NoUnexpectedBox = FBoxes->NoneUntaken();
    FBoxes.reset();
    FOffice.reset();
    FDir.reset();
    QSettings().remove(QStringLiteral("walk/pagesInFlight"));
    QVERIFY(NoUnexpectedBox);
}

std::unique_ptr<TFormMain> TestLookAhead::SignedInWindow(int APages)
{
    auto Form = OpenWindow(*FOffice);
    if (!Form)
        return nullptr;
    Form->SpinPagesInFlight->setValue(APages);
    Form->RMSItemWalk()->SetRetryPauses({100, 100, 100});
    // Only the loads a test holds may take long, and those it releases.
    Form->RMSItemWalk()->SetTimeLimit(WalkLimit);
    return Form;
}

void TestLookAhead::browserShowsPageLoadedAhead_data()
{
    QTest::addColumn<bool>("loaded"); // the page has loaded before the walk asks for it
    QTest::newRow("page still loading when asked for") << false;
    QTest::newRow("page loaded and read when asked for") << true;
}

void TestLookAhead::browserShowsPageLoadedAhead()
{
    QFETCH(bool, loaded);
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Route(QStringLiteral("/list"), "<html><body><a href='/a'>a</a></body></html>");
    Server.Route(QStringLiteral("/a"), {200, "<html><body><form name=f><input name=x value=A>"
                                             "</form></body></html>", {}, true});
    Server.Route(QStringLiteral("/b"), {200, "<html><body>b</body></html>", {}, true});
    Server.Route(QStringLiteral("/c"), "<html><body>c</body></html>");

    TWebEngineBrowser Browser;
    QVERIFY(ShowList(Browser, Server));
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);

    // Outside a walk nothing is loaded ahead; while walking as many as may
    // await their answers at once, the page shown's load counted (here it has
    // loaded).
    Browser.SetPagesInFlight(3);
    const QStringList Next = {Server.URL(QStringLiteral("/a")), Server.URL(QStringLiteral("/b")),
                              Server.URL(QStringLiteral("/c"))};
    Browser.LoadAhead(Next);
    QVERIFY(Browser.PagesAhead().isEmpty());
    Browser.SetWalking(true);
    Browser.LoadAhead(Next);
    QCOMPARE(Browser.PagesAhead(), Next);
    QTRY_VERIFY(Server.Requests.contains(QStringLiteral("/a")) &&
                Server.Requests.contains(QStringLiteral("/b")));
    if (loaded) {
        Server.Release(QStringLiteral("/a"));
        // Loaded ahead and read: nothing is told until the walk asks for it.
        QVERIFY(WaitUntil([&] { return Browser.PagesAheadRead().contains(Next.at(0)); }, 30000));
    }

    QWebEngineView* const ListView = Browser.View();
    QCOMPARE(Browser.DisplayedView(), ListView);
    const quint64 Request = Browser.Navigate(Next.at(0));
    // The walk's page at once, loaded once; but while walking the browser goes
    // on displaying the page before until it is told to follow the walk.
    QCOMPARE(Browser.View()->page(), Browser.Page());
    QVERIFY(Browser.View() != ListView);
    QCOMPARE(Browser.DisplayedView(), ListView);
    QCOMPARE(ListView->geometry(), Browser.rect());
    QVERIFY(!Browser.rect().intersects(Browser.View()->geometry()));
    Browser.ShowWalkPage();
    QCOMPARE(Browser.DisplayedView(), Browser.View());
    QVERIFY(Browser.View()->isVisible());
    QCOMPARE(Browser.View()->geometry(), Browser.rect());
    QCOMPARE(Browser.PagesAhead(), Next.mid(1, 2));
    QVERIFY(Completed.isEmpty());
    if (!loaded)
        Server.Release(QStringLiteral("/a"));
    QVERIFY(Completed.wait(30000));
    QCOMPARE(Completed.size(), 1);
    const TDocumentPtr Document = Browser.Document();
    QVERIFY(Document);
    QCOMPARE(Document->RequestedURL, Next.at(0));
    // The page loaded ahead answers the Navigate that took it over.
    QCOMPARE(Document->Request, Request);
    QCOMPARE(Document->URL, Next.at(0));
    QVERIFY(Document->formsItem(QStringLiteral("f")));
    QCOMPARE(Document->formsItem(QStringLiteral("f"))->item(QStringLiteral("x"))->value,
             QStringLiteral("A"));
    QCOMPARE(Server.Requests.count(QStringLiteral("/a")), 1);

    // Fewer pages in flight drop the pages loaded ahead beyond those a walk may
    // load ahead, then those awaiting their answers beyond the setting (here /b
    // is held and /c answered): at 2 both stay, the page shown having loaded.
    // At 1 none stays.
    Browser.LoadAhead(Next.mid(1));
    QCOMPARE(Browser.PagesAhead(), Next.mid(1, 2));
    Browser.SetPagesInFlight(2);
    QCOMPARE(Browser.PagesAhead(), Next.mid(1, 2));
    Browser.SetPagesInFlight(1);
    QVERIFY(Browser.PagesAhead().isEmpty());
    Browser.SetWalking(false);
    QVERIFY(Browser.PagesAhead().isEmpty());
    Server.Release(QStringLiteral("/b"));
    // A page dropped while loading tells nothing.
    Browser.Navigate(Server.URL(QStringLiteral("/list")));
    QVERIFY(Completed.wait(30000));
    QCOMPARE(Browser.Document()->RequestedURL, Server.URL(QStringLiteral("/list")));
    QCOMPARE(Completed.size(), 2);
}

void TestLookAhead::pageAheadTakesWhatIsAsked_data()
{
    QTest::addColumn<TSnapshotKind>("ahead");
    QTest::addColumn<TSnapshotKind>("asked");
    QTest::addColumn<bool>("markup");
    QTest::newRow("forms, then forms") << TSnapshotKind::Forms << TSnapshotKind::Forms << false;
    QTest::newRow("forms, then whole") << TSnapshotKind::Forms << TSnapshotKind::Full << true;
    QTest::newRow("whole, then forms") << TSnapshotKind::Full << TSnapshotKind::Forms << true;
}

void TestLookAhead::pageAheadTakesWhatIsAsked()
{
    // A page read ahead with less than the Navigate that takes it over asks for
    // is read again; one read with more is kept as it was read.
    QFETCH(TSnapshotKind, ahead);
    QFETCH(TSnapshotKind, asked);
    QFETCH(bool, markup);
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Route(QStringLiteral("/list"), "<html><body><a href='/a'>a</a></body></html>");
    Server.Route(QStringLiteral("/a"), "<html><body><form name=f><input name=x value=A>"
                                       "</form><p>a</p></body></html>");
    TWebEngineBrowser Browser;
    QVERIFY(ShowList(Browser, Server));
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    Browser.SetPagesInFlight(2);
    Browser.SetWalking(true);
    const QStringList Next = {Server.URL(QStringLiteral("/a"))};
    Browser.LoadAhead(Next, ahead);
    QVERIFY(WaitUntil([&] { return Browser.PagesAheadRead() == Next; }, 30000));

    const quint64 Request = Browser.Navigate(Next.at(0), asked);
    QVERIFY(Completed.wait(30000));
    const TDocumentPtr Document = Browser.Document();
    QVERIFY(Document);
    QCOMPARE(Document->Request, Request);
    QCOMPARE(Document->formsItem(QStringLiteral("f"))->item(QStringLiteral("x"))->value,
             QStringLiteral("A"));
    QCOMPARE(Document->rootOuterHTML.contains(QStringLiteral("<p>a</p>")), markup);
    QCOMPARE(Server.Requests.count(QStringLiteral("/a")), 1);
    // Once the walk ends or pauses, the page shown is displayed at once.
    QVERIFY(Browser.DisplayedView() != Browser.View());
    Browser.SetWalking(false);
    QCOMPARE(Browser.DisplayedView(), Browser.View());
    QCOMPARE(Browser.View()->geometry(), Browser.rect());
}

void TestLookAhead::pagesFilledLate_data()
{
    // Item pages whose scripts fill the form from a data request answered late
    // (the server holds /data until ms after it came). "poll" asks /data again
    // every 300 ms for ever; "stuck" fills the form, then keeps a request open
    // that is never answered: that page never settles and is read at the bound.
    QTest::addColumn<QString>("kind"); // "fill", "build", "poll", "stuck"
    QTest::addColumn<int>("late");     // ms
    QTest::addColumn<bool>("ahead");   // read as a page loaded ahead
    QTest::addColumn<bool>("settled");
    for (const bool Ahead : {false, true}) {
        const char* const Where = Ahead ? ", loaded ahead" : ", shown";
        for (const int Late : {50, 150, 500})
            QTest::addRow("data %d ms after the load%s", Late, Where)
                << QStringLiteral("fill") << Late << Ahead << true;
        QTest::addRow("form built after a fetch%s", Where)
            << QStringLiteral("build") << 150 << Ahead << true;
        QTest::addRow("polls every 300 ms%s", Where) << QStringLiteral("poll") << 50 << Ahead << true;
        QTest::addRow("never settles%s", Where) << QStringLiteral("stuck") << 50 << Ahead << false;
    }
}

void TestLookAhead::pagesFilledLate()
{
    QFETCH(QString, kind);
    QFETCH(int, late);
    QFETCH(bool, ahead);
    QFETCH(bool, settled);
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Route(QStringLiteral("/list"), "<html><body><a href='/a'>a</a></body></html>");
    const QByteArray Fill = "function fill(t) { document.forms.f.x.value = t; }";
    const QByteArray Form = "<form name=f><input name=x value=markup></form>";
    QByteArray Page;
    if (kind == QStringLiteral("fill"))
        Page = Form + "<script>" + Fill + " addEventListener('load', function () {"
               " fetch('/data').then(function (r) { return r.text(); }).then(fill); });</script>";
    else if (kind == QStringLiteral("build"))
        Page = "<script>fetch('/data').then(function (r) { return r.text(); }).then(function (t) {"
               " var f = document.createElement('form'); f.name = 'f';"
               " var x = document.createElement('input'); x.name = 'x'; x.value = t;"
               " f.appendChild(x); document.body.appendChild(f); });</script>";
    else if (kind == QStringLiteral("poll"))
        Page = Form + "<script>" + Fill + " function poll() { fetch('/data').then(function (r) {"
               " return r.text(); }).then(fill); }"
               " addEventListener('load', function () { poll(); setInterval(poll, 300); });</script>";
    else
        Page = Form + "<script>" + Fill + " addEventListener('load', function () {"
               " fetch('/data').then(function (r) { return r.text(); }).then(function (t) {"
               " fill(t); fetch('/never'); }); });</script>";
    Server.Route(QStringLiteral("/a"), "<html><body>" + Page + "</body></html>");
    Server.Route(QStringLiteral("/data"), {200, "late", {{"Content-Type", "text/plain"}}, true});
    Server.Route(QStringLiteral("/never"), {200, "", {}, true});
    // Each data request is answered late ms after it came.
    qsizetype Answered = 0;
    QTimer Answer;
    Answer.setInterval(5);
    connect(&Answer, &QTimer::timeout, this, [&] {
        if (Server.Requests.count(QStringLiteral("/data")) <= Answered)
            return;
        ++Answered;
        QTimer::singleShot(late, &Server, [&Server] { Server.Release(QStringLiteral("/data")); });
        Server.Route(QStringLiteral("/data"), {200, "late", {{"Content-Type", "text/plain"}}, true});
    });
    Answer.start();

    TWebEngineBrowser Browser;
    QVERIFY(ShowList(Browser, Server));
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    Browser.SetWalking(true);
    Browser.SetPagesInFlight(2);
    const QString A = Server.URL(QStringLiteral("/a"));
    if (ahead) {
        Browser.LoadAhead({A}, TSnapshotKind::Forms);
        QVERIFY(WaitUntil([&] { return Browser.PagesAheadRead() == QStringList{A}; }, 30000));
    }
    QElapsedTimer Clock;
    Clock.start();
    const quint64 Request = Browser.Navigate(A, TSnapshotKind::Forms);
    QVERIFY(Completed.wait(30000));
    qInfo("read %lld ms after it was asked for", static_cast<long long>(Clock.elapsed()));
    const TDocumentPtr Document = Browser.Document();
    QVERIFY(Document);
    QCOMPARE(Document->Request, Request);
    QCOMPARE(Document->LoadError, TLoadError::None);
    QVERIFY(Document->formsItem(QStringLiteral("f")));
    QCOMPARE(Document->formsItem(QStringLiteral("f"))->item(QStringLiteral("x"))->value,
             QStringLiteral("late"));
    QCOMPARE(Document->Settled, settled);
    QCOMPARE(Server.Requests.count(QStringLiteral("/a")), 1);
    Browser.SetWalking(false);
}

void TestLookAhead::pageAheadSentOnIsNoAnswer()
{
    // A page loaded ahead whose own script sends it on to another item page once
    // it has been read: when the walk asks for it, the other page is no answer.
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Route(QStringLiteral("/list"), "<html><body><a href='/a'>a</a></body></html>");
    Server.Route(QStringLiteral("/a"), "<html><body><form name=f><input name=x value=A></form>"
                                       "<script>setTimeout(function () {"
                                       " location.href = '/b'; }, 300);</script></body></html>");
    Server.Route(QStringLiteral("/b"), "<html><body><form name=f><input name=x value=B></form>"
                                       "</body></html>");
    TWebEngineBrowser Browser;
    QVERIFY(ShowList(Browser, Server));
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    Browser.SetWalking(true);
    Browser.SetPagesInFlight(2);
    const QString A = Server.URL(QStringLiteral("/a"));
    const QString B = Server.URL(QStringLiteral("/b"));
    Browser.LoadAhead({A}, TSnapshotKind::Forms);
    // Until the page ahead shows /b, loaded.
    QVERIFY(WaitUntil(
        [&] {
            const auto Pages = Browser.findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly);
            return std::any_of(Pages.begin(), Pages.end(), [&](QWebEnginePage* APage) {
                return APage != Browser.Page() && APage->url() == QUrl(B) && !APage->isLoading();
            });
        },
        30000));
    QTest::qWait(200); // what the browser makes of that load's end has been done
    const quint64 Request = Browser.Navigate(A, TSnapshotKind::Forms);
    QVERIFY(Completed.wait(30000));
    const TDocumentPtr Document = Browser.Document();
    QVERIFY(Document);
    QCOMPARE(Document->Request, Request);
    // A's own values, read before it went on, or a failed load to ask again; never B's.
    if (Document->LoadError == TLoadError::None) {
        QCOMPARE(Document->URL, A);
        QCOMPARE(Document->formsItem(QStringLiteral("f"))->item(QStringLiteral("x"))->value,
                 QStringLiteral("A"));
    }
    QVERIFY(Document->URL != B || Document->LoadError != TLoadError::None);
    Browser.SetWalking(false);
}

void TestLookAhead::pageAheadWithoutDocumentIsNoAnswer_data()
{
    QTest::addColumn<bool>("renamed");
    QTest::newRow("no document (204)") << false;
    QTest::newRow("the document names the item before") << true;
}

void TestLookAhead::pageAheadWithoutDocumentIsNoAnswer()
{
    // A page loaded ahead in a page that showed an item before, whose answer
    // brings no document (204), or whose document takes the address of the
    // item before as it loads: a document under another address is no answer
    // to the address asked for.
    QFETCH(bool, renamed);
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Route(QStringLiteral("/list"), "<html><body>list</body></html>");
    for (const QString& Name : {QStringLiteral("a"), QStringLiteral("c")})
        Server.Route(QLatin1Char('/') + Name,
                     QStringLiteral("<html><body><form name=f><input name=x value=%1></form>"
                                    "</body></html>")
                         .arg(Name)
                         .toUtf8());
    if (renamed)
        Server.Route(QStringLiteral("/b"), "<html><body><form name=f><input name=x value=b></form>"
                                           "<script>history.replaceState(null, '', '/a');</script>"
                                           "</body></html>");
    else
        Server.Route(QStringLiteral("/b"), {204});
    const QString A = Server.URL(QStringLiteral("/a"));
    const QString B = Server.URL(QStringLiteral("/b"));
    const QString C = Server.URL(QStringLiteral("/c"));
    TWebEngineBrowser Browser;
    QVERIFY(ShowList(Browser, Server));
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    Browser.SetWalking(true);
    Browser.SetPagesInFlight(2);
    // /a is shown, then /c: the page that showed /a is idle, and loads /b.
    for (const QString& URL : {A, C}) {
        Browser.LoadAhead({URL}, TSnapshotKind::Forms);
        QVERIFY(WaitUntil([&] { return Browser.PagesAheadRead() == QStringList{URL}; }, 30000));
        Completed.clear();
        Browser.Navigate(URL, TSnapshotKind::Forms);
        QVERIFY(Completed.wait(30000));
        QCOMPARE(Browser.Document()->URL, URL);
    }
    Browser.LoadAhead({B}, TSnapshotKind::Forms);
    QVERIFY(WaitUntil([&] { return Browser.PagesAheadRead() == QStringList{B}; }, 30000));
    Completed.clear();
    const quint64 Request = Browser.Navigate(B, TSnapshotKind::Forms);
    QVERIFY(Completed.wait(30000));
    const TDocumentPtr Document = Browser.Document();
    QVERIFY(Document);
    QCOMPARE(Document->Request, Request);
    QVERIFY2(Document->LoadError != TLoadError::None, qPrintable(Document->URL));
    QCOMPARE(Server.Requests.count(QStringLiteral("/b")), 1);
    Browser.SetWalking(false);
}

void TestLookAhead::slotFreedByTheAnswer()
{
    // A place in flight is a request the server has not answered: the next page
    // ahead is asked for once the answer of an earlier one has come, while that
    // page is still being parsed (held at a script), and not before.
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Route(QStringLiteral("/list"), "<html><body>list</body></html>");
    for (const QString& Name : {QStringLiteral("s"), QStringLiteral("a")}) {
        Server.Route(QLatin1Char('/') + Name,
                     {200,
                      QStringLiteral("<html><body><script src='/%1.js'></script><form name=f>"
                                     "<input name=x value=%1></form></body></html>")
                          .arg(Name)
                          .toUtf8(),
                      {},
                      true});
        Server.Route(QStringLiteral("/%1.js").arg(Name), {200, "var held = 1;", {}, true});
    }
    Server.Route(QStringLiteral("/b"), {200, "<html><body>b</body></html>", {}, true});
    Server.Route(QStringLiteral("/c"), "<html><body>c</body></html>");
    const QStringList Next = {Server.URL(QStringLiteral("/a")), Server.URL(QStringLiteral("/b")),
                              Server.URL(QStringLiteral("/c"))};

    TWebEngineBrowser Browser;
    QVERIFY(ShowList(Browser, Server));
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    Browser.SetPagesInFlight(2);
    Browser.SetWalking(true);
    const quint64 Request = Browser.Navigate(Server.URL(QStringLiteral("/s")));
    Browser.LoadAhead(Next);
    // The page shown and /a await their answers.
    QCOMPARE(Browser.PagesAhead(), Next.mid(0, 1));
    QVERIFY(WaitUntil([&] { return Server.Requests.contains(QStringLiteral("/a")); }, 30000));
    QCOMPARE(Browser.AwaitingAnswers(), 2);

    // The page shown is answered, its parsing held: /b goes.
    Server.Release(QStringLiteral("/s"));
    QVERIFY(WaitUntil([&] { return Server.Requests.contains(QStringLiteral("/b")); }, 30000));
    QCOMPARE(Browser.PagesAhead(), Next.mid(0, 2));
    // Then /a, held likewise: /c goes, while nothing has been read.
    Server.Release(QStringLiteral("/a"));
    QVERIFY(WaitUntil([&] { return Server.Requests.contains(QStringLiteral("/c")); }, 30000));
    QCOMPARE(Browser.PagesAhead(), Next);
    QVERIFY(Completed.isEmpty());
    QVERIFY(Browser.PagesAheadRead().isEmpty());

    // Each is read once it is done, as the answer of its own request.
    Server.Release(QStringLiteral("/s.js"));
    QVERIFY(Completed.wait(30000));
    QCOMPARE(Browser.Document()->Request, Request);
    QCOMPARE(Browser.Document()->formsItem(QStringLiteral("f"))->item(QStringLiteral("x"))->value,
             QStringLiteral("s"));
    Server.Release(QStringLiteral("/a.js"));
    Server.Release(QStringLiteral("/b"));
    const quint64 AheadRequest = Browser.Navigate(Next.at(0));
    QVERIFY(WaitUntil([&] { return Completed.size() == 2; }, 30000));
    QCOMPARE(Browser.Document()->Request, AheadRequest);
    QCOMPARE(Browser.Document()->formsItem(QStringLiteral("f"))->item(QStringLiteral("x"))->value,
             QStringLiteral("a"));
    for (const QString& Path : {QStringLiteral("/s"), QStringLiteral("/a"), QStringLiteral("/b"),
                                QStringLiteral("/c")})
        QCOMPARE(Server.Requests.count(Path), 1);
    Browser.SetWalking(false);
}

void TestLookAhead::walkWithPagesAhead_data()
{
    // Every item page goes wrong once, on its first load: most of those loads are
    // loads ahead. "hang" holds each until the test has seen the pages in flight.
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("fault");
    QTest::newRow("3 pages in flight") << 3 << QString();
    QTest::newRow("1 page in flight, each item page held once") << 1 << QStringLiteral("hang");
    QTest::newRow("3 pages in flight, each item page held once") << 3 << QStringLiteral("hang");
    QTest::newRow("4 pages in flight, each item page held once") << 4 << QStringLiteral("hang");
    QTest::newRow("3 pages in flight, HTTP 500 once on each item page")
        << 3 << QStringLiteral("status500");
    QTest::newRow("4 pages in flight, alert and confirm on each item page")
        << 4 << QStringLiteral("dialogs");
}

void TestLookAhead::walkWithPagesAhead()
{
    QFETCH(int, pages);
    QFETCH(QString, fault);
    const auto Form = SignedInWindow(pages);
    QVERIFY(Form);
    if (!fault.isEmpty()) {
        for (int Id = 1; Id <= Items; ++Id)
            QVERIFY(FOffice->Fault(false, Id, fault));
    }
    const QString FileName = FDir->filePath(QStringLiteral("walk.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    if (fault == QStringLiteral("hang")) {
        // The first item page and those ahead of it are all held now; a held
        // page ends without an answer once released, and is requested again.
        QVERIFY(WaitUntil([&] { return Stat(*FOffice, "item_in_flight") == pages; }, WalkLimit));
        QCOMPARE(Form->WebBrowser1->PagesAhead().size(), pages - 1);
        QVERIFY(FOffice->Release());
    }
    QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));

    QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
    QVERIFY(Form->WebBrowser1->PagesAhead().isEmpty());
    // The address box, kept up twice a second during the walk, names the last page.
    QCOMPARE(Form->EditUrl->text(), GetDocumentURL(*Form->WebBrowser1));
    const QJsonObject Stats = FOffice->Stats();
    QVERIFY2(Stats.value(QStringLiteral("item_in_flight_max")).toInt() <= pages,
             qPrintable(QString::number(Stats.value(QStringLiteral("item_in_flight_max")).toInt())));
    // List pages included, the back-office never had more of the walk's requests
    // unanswered than the setting: a place in flight is free once an answer
    // begins, and only then.
    QVERIFY2(Stats.value(QStringLiteral("document_in_flight_max")).toInt() <= pages,
             qPrintable(QString::number(Stats.value(QStringLiteral("document_in_flight_max")).toInt())));
    QCOMPARE(Stats.value(QStringLiteral("fault")).toInt(), fault.isEmpty() ? 0 : Items);
    QCOMPARE(Stats.value(QStringLiteral("trap")).toInt(), 0); // confirm() was not accepted
    // Nothing loaded that the walk did not ask for: each item once, and once more
    // after its fault where the fault failed the load.
    const int Failing = fault == QStringLiteral("dialogs") || fault.isEmpty() ? 0 : Items;
    QCOMPARE(Stats.value(QStringLiteral("item")).toInt(), Items + Failing);
}

// The list page after an item page's list is loaded ahead and read while its
// last items are still being answered, and its items are loaded ahead from it:
// when the walk reaches that list page, the browser already loads its first
// items. Nothing is loaded that the walk does not then ask for, and the file is
// the same.
void TestLookAhead::listPageReadAheadNamesItsItems()
{
    // Items late enough that a list page is read long before its turn.
    FOffice = std::make_unique<TFakeOffice>();
    TFakeOffice::TOptions Options;
    Options.Items = 30;
    Options.PerPage = 10;
    Options.ItemDelay = 500;
    Options.ExpectedDir = FDir->path();
    QVERIFY2(FOffice->Start(Options), qPrintable(FOffice->Error));
    const auto Form = SignedInWindow(3);
    QVERIFY(Form);
    QStringList ListPages;
    QList<int> ItemsAhead;
    connect(Form->RMSItemWalk(), &TRMSItemWalk::Requested, this, [&](const QString& AURL) {
        if (!AURL.contains(QStringLiteral("/item/list"), Qt::CaseInsensitive))
            return;
        ListPages.append(AURL);
        const QStringList Ahead = Form->WebBrowser1->PagesAhead();
        ItemsAhead.append(static_cast<int>(std::count_if(Ahead.begin(), Ahead.end(), [](const QString& A) {
            return A.contains(QStringLiteral("/item/edit"), Qt::CaseInsensitive);
        })));
    });
    const QString FileName = FDir->filePath(QStringLiteral("walk.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
    // The first list page is the one shown: the walk asks for the other two.
    QCOMPARE(ListPages.size(), 2);
    QCOMPARE(ItemsAhead.size(), 2);
    for (const int Ahead : std::as_const(ItemsAhead))
        QVERIFY2(Ahead > 0, qPrintable(ListPages.join(QLatin1Char(' '))));
    const QJsonObject Stats = FOffice->Stats();
    QCOMPARE(Stats.value(QStringLiteral("item")).toInt(), Options.Items);
    QVERIFY2(Stats.value(QStringLiteral("document_in_flight_max")).toInt() <= 3,
             qPrintable(QString::number(Stats.value(QStringLiteral("document_in_flight_max")).toInt())));
}

void TestLookAhead::stopDropsPagesAhead()
{
    const auto Form = SignedInWindow(4);
    QVERIFY(Form);
    for (int Id = 1; Id <= Items; ++Id)
        QVERIFY(FOffice->Fault(false, Id, QStringLiteral("hang")));
    const QString FileName = FDir->filePath(QStringLiteral("stopped.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return Stat(*FOffice, "item_in_flight") == 4; }, WalkLimit));
    QCOMPARE(Form->WebBrowser1->PagesAhead().size(), 3);

    Form->ActionPlayStop->trigger();
    QCOMPARE(Form->StatusText(), Stopped);
    QVERIFY(Form->WebBrowser1->PagesAhead().isEmpty());
    // The window goes on as a browser (which gives up the load it showed), and
    // no page loaded ahead comes back once the back-office answers.
    QVERIFY(OpenPage(*Form, FOffice->FirstListURL()));
    QVERIFY(FOffice->Release());
    QVERIFY(WaitUntil([&] { return Stat(*FOffice, "item_in_flight") == 0; }, WalkLimit));
    QVERIFY(OpenPage(*Form, FOffice->URL(QStringLiteral("/rms/item/list?page=002"))));
    QVERIFY(OpenPage(*Form, FOffice->FirstListURL()));
    QCOMPARE(Stat(*FOffice, "item"), 4);
    QCOMPARE(Form->StatusText(), Stopped);
    QCOMPARE(GetDocumentURL(*Form->WebBrowser1), FOffice->FirstListURL());

    // A new walk from there writes the whole file, once told to end the
    // stopped walk to it.
    FBoxes->AnswerButton = QStringLiteral("EndButton");
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));
    QCOMPARE(FBoxes->WaitForBox().Buttons.size(), 2);
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
}

void TestLookAhead::releasedPagesRunNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the walk ends") << QStringLiteral("end");
    QTest::newRow("the walk wants none ahead") << QStringLiteral("none");
    QTest::newRow("fewer pages in flight") << QStringLiteral("fewer");
}

// Pages loaded ahead that have loaded are idle to the browser, yet their scripts
// run and send requests with the session: once not wanted, they go at once.
void TestLookAhead::releasedPagesRunNothing()
{
    QFETCH(QString, how);
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Route(QStringLiteral("/list"), "<html><body>list</body></html>");
    for (const QString& Name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        Server.Route(QStringLiteral("/") + Name,
                     QStringLiteral("<html><body>%1<script>setInterval(function () {"
                                    " fetch('/tick?%1'); }, 20);</script></body></html>")
                         .arg(Name)
                         .toUtf8());
        Server.Route(QStringLiteral("/tick?") + Name, "ok");
    }
    Server.Route(QStringLiteral("/after"), "<html><body>after</body></html>");
    const auto Ticks = [&] {
        return Server.Requests.filter(QStringLiteral("/tick")).size();
    };

    TWebEngineBrowser Browser;
    Browser.resize(400, 300);
    Browser.show();
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    Browser.Navigate(Server.URL(QStringLiteral("/list")));
    QVERIFY(Completed.wait(30000));
    Browser.SetPagesInFlight(4);
    Browser.SetWalking(true);
    const QStringList Next = {Server.URL(QStringLiteral("/a")), Server.URL(QStringLiteral("/b")),
                              Server.URL(QStringLiteral("/c"))};
    Browser.LoadAhead(Next);
    // Loaded, read, and their scripts at work.
    QVERIFY(WaitUntil([&] { return Browser.PagesAheadRead().size() == 3; }, 30000));
    QVERIFY(WaitUntil([&] { return Ticks() >= 6; }, 30000));

    const auto Pages = [&] {
        return Browser.findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly).size();
    };
    qsizetype Remaining = 1;
    if (how == QStringLiteral("end")) {
        Browser.SetWalking(false);
    } else if (how == QStringLiteral("none")) {
        Browser.LoadAhead({});
    } else {
        // At one, a walk loads no page ahead.
        Browser.SetPagesInFlight(1);
    }
    QVERIFY(Browser.PagesAhead().size() == Remaining - 1);
    QVERIFY(WaitUntil([&] { return Pages() == Remaining; }, 30000));
    if (Remaining > 1)
        return;
    // A round trip of a request from the page shown: what the pages sent before
    // they went has come by then. Across a second one nothing more comes.
    const auto RoundTrip = [&] {
        return RunMainWorld(Browser, QStringLiteral("window.fetched = false; fetch('/after')"
                                                    ".then(function () { fetched = true; }); true"))
                   == QVariant(true)
               && WaitUntil([&] { return RunMainWorld(Browser, QStringLiteral("fetched")) == QVariant(true); },
                            30000);
    };
    Completed.clear();
    Browser.Navigate(Server.URL(QStringLiteral("/after")));
    QVERIFY(Completed.wait(30000));
    QVERIFY(RoundTrip());
    const qsizetype Before = Ticks();
    QVERIFY(RoundTrip());
    QVERIFY(RoundTrip());
    QCOMPARE(Ticks(), Before);
}

void TestLookAhead::pagesGoWhenNotNeeded_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop") << QStringLiteral("stop");
    QTest::newRow("pause") << QStringLiteral("pause");
    QTest::newRow("fewer pages in flight") << QStringLiteral("fewer");
}

// Pages loaded ahead that the walk no longer wants are stopped and destroyed at
// once, not kept loaded and running: none remains but the page shown, and no
// request of theirs reaches the back-office afterwards.
void TestLookAhead::pagesGoWhenNotNeeded()
{
    QFETCH(QString, how);
    const auto Form = SignedInWindow(4);
    QVERIFY(Form);
    // Each item page is held on its first load: the page shown and three ahead.
    for (int Id = 1; Id <= Items; ++Id)
        QVERIFY(FOffice->Fault(false, Id, QStringLiteral("hang")));
    const QString FileName = FDir->filePath(QStringLiteral("released.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return Stat(*FOffice, "item_in_flight") == 4; }, WalkLimit));
    QCOMPARE(Form->WebBrowser1->PagesAhead().size(), 3);
    QCOMPARE(PagesOf(*Form), 4);

    TRMSItemWalk* const Walk = Form->RMSItemWalk();
    if (how == QStringLiteral("stop")) {
        Form->ActionPlayStop->trigger();
    } else if (how == QStringLiteral("pause")) {
        // The page shown runs out of time with no retry left.
        Walk->SetRetryPauses({});
        Walk->SetTimeLimit(0);
        QVERIFY(WaitForStatus(*Form, QStringLiteral(u"一時停止"), 30000));
    } else {
        Form->SpinPagesInFlight->setValue(1);
    }
    QVERIFY(Form->WebBrowser1->PagesAhead().isEmpty());
    QVERIFY(WaitUntil([&] { return PagesOf(*Form) == 1 && Form->WebBrowser1->PagesStopping() == 0; },
                      30000));
    // Every request so far was held by the back-office before the change; once
    // they are answered, nothing more comes while the window shows other pages.
    QCOMPARE(Stat(*FOffice, "item"), 4);
    if (how == QStringLiteral("fewer")) {
        QVERIFY(FOffice->Release());
        QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));
        QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
        QCOMPARE(PagesOf(*Form), 1);
        return;
    }
    QVERIFY(OpenPage(*Form, FOffice->FirstListURL()));
    QVERIFY(FOffice->Release());
    QVERIFY(WaitUntil([&] { return Stat(*FOffice, "item_in_flight") == 0; }, WalkLimit));
    QVERIFY(OpenPage(*Form, FOffice->URL(QStringLiteral("/rms/item/list?page=002"))));
    QCOMPARE(Stat(*FOffice, "item"), 4);
    QCOMPARE(PagesOf(*Form), 1);
    if (how == QStringLiteral("pause")) {
        // Continue goes on from the page that was waiting.
        Walk->SetTimeLimit(WalkLimit);
        Walk->SetRetryPauses({100, 100, 100});
        Form->ActionPlayContinue->trigger();
        QVERIFY(WaitUntil([&] { return Form->StatusText() != QStringLiteral(u"一時停止"); }, 30000));
        QVERIFY(WaitUntil([&] { return Form->StatusText() != QStringLiteral(u"処理中"); }, WalkLimit));
        QVERIFY2(Form->StatusText() == Finished, qPrintable(Form->WalkText()));
        QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
    }
}

void TestLookAhead::settingIsKept()
{
    {
        TFormMain Form(FOffice->LoginURL());
        QCOMPARE(Form.SpinPagesInFlight->value(), 2);
        QCOMPARE(Form.WebBrowser1->PagesInFlight(), 2);
        QCOMPARE(Form.SpinPagesInFlight->minimum(), 1);
        QCOMPARE(Form.SpinPagesInFlight->maximum(), MaxPagesInFlight);
        Form.SpinPagesInFlight->setValue(1);
        QCOMPARE(Form.WebBrowser1->PagesInFlight(), 1);
    }
    TFormMain Form(FOffice->LoginURL());
    QCOMPARE(Form.SpinPagesInFlight->value(), 1);
    QCOMPARE(Form.WebBrowser1->PagesInFlight(), 1);
}

ORVANTA_GUI_TEST_MAIN(TestLookAhead)
#include "tst_lookahead.moc"
