// What a walk asks of the back-office, on real Qt WebEngine: its pages request
// only what reading needs, and read the same values as pages loaded in full; the
// page shown when the walk waits for the user is loaded in full; nothing is
// requested while the back-office's pause holds; no request goes into a busy page.

#include "GuiTestSupport.h"
#include "UnitFormMain.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

const QString Finished = QStringLiteral(u"終了しました。");
const QString Paused = QStringLiteral(u"一時停止");
constexpr int WalkLimit = 600000;

int Stat(const QJsonObject& AStats, const char* AName) {
    return AStats.value(QLatin1StringView(AName)).toInt();
}

// A page that sets its fields in every way a back-office's page may, with a style
// sheet (and its font), a picture and a favicon beside them.
const QByteArray FieldsPage =
    "<!DOCTYPE html><html><head>"
    "<link rel='icon' href='/favicon.png'>"
    "<link id='css' rel='stylesheet' href='/s.css'>"
    "<script>"
    "function sheetRules() {"
    "  var n = 0;"
    "  for (var i = 0; i < document.styleSheets.length; ++i)"
    "    try { n += document.styleSheets[i].cssRules.length; } catch (e) {}"
    "  return n;"
    "}"
    // The style sheet may end (loaded or left out) before the form is parsed.
    "var sheet = '';"
    "function sheetDone() {"
    "  sheet = 'sheet read: ' + (sheetRules() >= 0);"
    "  if (document.forms.f) document.forms.f.sheet.value = sheet; }"
    "document.getElementById('css').addEventListener('load', sheetDone);"
    "document.getElementById('css').addEventListener('error', sheetDone);"
    "document.addEventListener('DOMContentLoaded', function () {"
    "  document.forms.f.ready.value = 'set on DOMContentLoaded';"
    "  if (sheet) document.forms.f.sheet.value = sheet; });"
    "window.addEventListener('load', function () {"
    "  document.forms.f.loaded.value = 'set on load'; });"
    "</script></head><body>"
    "<img src='/p.gif' alt=''>"
    "<form name='f'>"
    "<input name='markup' value='set in the markup'>"
    "<input name='ready'><input name='loaded'><input name='xhr'><input name='sheet'>"
    "<textarea name='caption'>&lt;img src=&quot;/caption.gif&quot;&gt;</textarea>"
    "</form>"
    "<script>"
    "var x = new XMLHttpRequest(); x.open('GET', '/data', false); x.send();"
    "document.forms.f.xhr.value = x.responseText;"
    "</script></body></html>";

} // namespace

class TestWalkRequests final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void valuesReadWithAndWithoutBlocking_data();
    void valuesReadWithAndWithoutBlocking();
    void heavyPagesWalk();
    void heldPagesAheadStartNothing();
    void busySparePageGetsNoRequest();
    void continueWaitsForTheHostPause();
};

void TestWalkRequests::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    QSettings().remove(QStringLiteral("walk/pagesInFlight"));
}

void TestWalkRequests::valuesReadWithAndWithoutBlocking_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("in the markup")
        << QStringLiteral("markup") << QStringLiteral("set in the markup");
    QTest::newRow("on DOMContentLoaded")
        << QStringLiteral("ready") << QStringLiteral("set on DOMContentLoaded");
    QTest::newRow("on load") << QStringLiteral("loaded") << QStringLiteral("set on load");
    QTest::newRow("from XHR") << QStringLiteral("xhr") << QStringLiteral("from the server");
    QTest::newRow("by a script that reads the style sheet")
        << QStringLiteral("sheet") << QStringLiteral("sheet read: true");
    QTest::newRow("a caption's picture markup")
        << QStringLiteral("caption") << QStringLiteral("<img src=\"/caption.gif\">");
}

void TestWalkRequests::valuesReadWithAndWithoutBlocking() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Route(QStringLiteral("/fields"), FieldsPage);
    Server.Route(QStringLiteral("/s.css"),
                 {200,
                  "@font-face { font-family: F; src: url(/f.woff2); } body { font-family: F; }",
                  {{"Content-Type", "text/css"}}});
    Server.Route(QStringLiteral("/p.gif"), {200, "GIF89a", {{"Content-Type", "image/gif"}}});
    Server.Route(QStringLiteral("/data"),
                 {200, "from the server", {{"Content-Type", "text/plain"}}});
    const QStringList LeftOut = {QStringLiteral("/s.css"), QStringLiteral("/p.gif"),
                                 QStringLiteral("/f.woff2"), QStringLiteral("/favicon.png"),
                                 QStringLiteral("/caption.gif")};

    TWebEngineBrowser Browser;
    Browser.resize(400, 300);
    Browser.show();
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    for (const bool Walking : {true, false}) {
        const qsizetype Before = Server.Requests.size();
        Browser.SetWalking(Walking);
        Completed.clear();
        Browser.Navigate(Server.URL(QStringLiteral("/fields")));
        QVERIFY(Completed.wait(30000));
        const TDocumentPtr Document = Browser.Document();
        QVERIFY(Document);
        const TForm* Form = Document->formsItem(QStringLiteral("f"));
        QVERIFY(Form);
        QVERIFY(Form->item(field));
        QCOMPARE(Form->item(field)->value, value);
        const QStringList Requested = Server.Requests.mid(Before);
        QVERIFY2(Requested.contains(QStringLiteral("/data")), qPrintable(Requested.join(u' ')));
        if (Walking) {
            for (const QString& Path : LeftOut)
                QVERIFY2(!Requested.contains(Path), qPrintable(Requested.join(u' ')));
        } else {
            // Outside a walk the page is loaded as the back-office made it.
            QVERIFY2(Requested.contains(QStringLiteral("/s.css")),
                     qPrintable(Requested.join(u' ')));
            QVERIFY2(Requested.contains(QStringLiteral("/p.gif")),
                     qPrintable(Requested.join(u' ')));
        }
    }
    QVERIFY(!Server.Requests.contains(QStringLiteral("/caption.gif")));
}

// Heavy item pages: the walk writes the file byte for byte without asking for any
// picture, font or style sheet; when it pauses on the sign-in page (the session
// ended), that page is loaded again in full for the user, picture check included.
void TestWalkRequests::heavyPagesWalk() {
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    TMessageBoxCatcher Boxes;
    TFakeOffice Office;
    TFakeOffice::TOptions Options;
    Options.Items = 14;
    Options.PerPage = 6;
    Options.HeavyPages = true;
    Options.PictureDelay = 5;
    Options.ExpectedDir = Dir.path();
    QVERIFY2(Office.Start(Options), qPrintable(Office.Error));
    const auto Form = OpenWindow(Office);
    QVERIFY(Form);
    QCOMPARE(Form->SpinPagesInFlight->value(), 2);
    Form->RMSItemWalk()->SetRetryPauses({100, 100, 100});
    // The sign-in page was shown in full.
    const QJsonObject Before = Office.Stats();
    QCOMPARE(Stat(Before, "heavy_check"), 1);

    const QString FileName = Dir.filePath(QStringLiteral("items.csv"));
    BeforeRequestAfter(*Form, 6, [&] { QVERIFY(Office.Expire()); });
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil(
        [&] { return Form->StatusText() == Paused || Form->StatusText() == Finished; }, WalkLimit));
    QCOMPARE(Form->StatusText(), Paused);
    // Shown again in full, once.
    QVERIFY(WaitUntil([&] { return Stat(Office.Stats(), "heavy_check") == 2; }, 30000));
    QVERIFY(WaitForDocument(*Form, Office.LoginURL()));

    QVERIFY(SignIn(*Form, Office));
    Form->ActionPlayContinue->trigger();
    QVERIFY(WaitUntil(
        [&] { return Form->StatusText() == Paused || Form->StatusText() == Finished; }, WalkLimit));
    QCOMPARE(Form->StatusText(), Finished);
    QCOMPARE(ReadFile(FileName), ReadFile(Office.ExpectedCSV()));

    const QJsonObject After = Office.Stats();
    for (const char* Kind : {"heavy_css", "heavy_font", "heavy_icon", "heavy_picture"})
        QVERIFY2(Stat(After, Kind) == 0, Kind);
    // The sign-in page of the second sign-in is the one already shown.
    QCOMPARE(Stat(After, "heavy_check"), 2);
    // Scripts load, from the cache after the first time.
    QVERIFY2(Stat(After, "heavy_script") <= 4,
             qPrintable(QString::number(Stat(After, "heavy_script"))));
    QVERIFY(Boxes.NoneUntaken());
}

// A page loaded ahead that is still stopping when the walk holds its pages ahead
// (the back-office refused it) frees its place, but no held-back page starts in it.
void TestWalkRequests::heldPagesAheadStartNothing() {
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Route(QStringLiteral("/list"), "<html><body>list</body></html>");
    Server.Route(QStringLiteral("/a"), {200, "<html><body>a</body></html>", {}, true});
    Server.Route(QStringLiteral("/a2"), {200, "<html><body>a2</body></html>", {}, true});
    Server.Route(QStringLiteral("/b"), "<html><body>b</body></html>");
    Server.Route(QStringLiteral("/c"), "<html><body>c</body></html>");
    const QString A = Server.URL(QStringLiteral("/a"));
    const QString B = Server.URL(QStringLiteral("/b"));
    const QString C = Server.URL(QStringLiteral("/c"));

    TWebEngineBrowser Browser;
    Browser.resize(400, 300);
    Browser.show();
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    Browser.Navigate(Server.URL(QStringLiteral("/list")));
    QVERIFY(Completed.wait(30000));
    Browser.SetPagesInFlight(2);
    Browser.SetWalking(true);
    const QString A2 = Server.URL(QStringLiteral("/a2"));
    Browser.LoadAhead({A, A2});
    QTRY_VERIFY(Server.Requests.contains(QStringLiteral("/a")) &&
                Server.Requests.contains(QStringLiteral("/a2")));
    // /a and /a2 are dropped while their loads are held: they stop, and count
    // in flight until then, so the walk's next list finds no room.
    Browser.LoadAhead({});
    QCOMPARE(Browser.PagesStopping(), 2);
    Browser.LoadAhead({B, C});
    QVERIFY(Browser.PagesAhead().isEmpty());
    Browser.HoldAhead();
    QTRY_COMPARE(Browser.PagesStopping(), 0);
    // A round trip through the page shown: a page started on the stop has asked by then.
    Completed.clear();
    Browser.Navigate(Server.URL(QStringLiteral("/list")));
    QVERIFY(Completed.wait(30000));
    QVERIFY(Browser.PagesAhead().isEmpty());
    QVERIFY(!Server.Requests.contains(QStringLiteral("/b")));
    // The hold ends with the walk's next list.
    Browser.LoadAhead({B, C});
    QCOMPARE(Browser.PagesAhead(), (QStringList{B, C}));
    QTRY_VERIFY(Server.Requests.contains(QStringLiteral("/b")));
    Server.Release(QStringLiteral("/a"));
    Server.Release(QStringLiteral("/a2"));
}

// A spare page whose own script sends it on after it was released loads again:
// a page loaded ahead is never put into it; it gets a page of its own.
void TestWalkRequests::busySparePageGetsNoRequest() {
    THttpServer Server;
    QVERIFY(Server.Listen());
    // The list page leaves for /slow once /go answers, which the test holds.
    Server.Route(QStringLiteral("/list"), "<html><body>list<script>fetch('/go').then(function () {"
                                          " location.href = '/slow'; });</script></body></html>");
    Server.Route(QStringLiteral("/go"), {200, "go", {}, true});
    Server.Route(QStringLiteral("/slow"), {200, "<html><body>slow</body></html>", {}, true});
    Server.Route(QStringLiteral("/a"), "<html><body>a</body></html>");
    Server.Route(QStringLiteral("/b"),
                 "<html><body><form name=f><input name=x value=B></form></body></html>");
    const QString A = Server.URL(QStringLiteral("/a"));
    const QString B = Server.URL(QStringLiteral("/b"));

    TWebEngineBrowser Browser;
    Browser.resize(400, 300);
    Browser.show();
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    Browser.Navigate(Server.URL(QStringLiteral("/list")));
    QVERIFY(Completed.wait(30000));
    QTRY_VERIFY(Server.Requests.contains(QStringLiteral("/go")));
    Browser.SetPagesInFlight(2);
    Browser.SetWalking(true);
    Browser.LoadAhead({A});
    QVERIFY(WaitUntil([&] { return Browser.PagesAheadRead() == QStringList{A}; }, 30000));
    // The list page, idle, is released as a spare; then its script sends it on.
    Completed.clear();
    Browser.Navigate(A);
    QVERIFY(Completed.wait(30000));
    Server.Release(QStringLiteral("/go"));
    QTRY_VERIFY(Server.Requests.contains(QStringLiteral("/slow")));

    Browser.LoadAhead({B});
    // It goes, and once it has stopped /b loads in a fresh page, read as itself.
    QVERIFY(WaitUntil([&] { return Browser.PagesAheadRead() == QStringList{B}; }, 30000));
    QCOMPARE(Browser.PagesStopping(), 0);
    Completed.clear();
    const quint64 Request = Browser.Navigate(B);
    QVERIFY(Completed.wait(30000));
    const TDocumentPtr Document = Browser.Document();
    QVERIFY(Document);
    QCOMPARE(Document->Request, Request);
    QCOMPARE(Document->URL, B);
    QVERIFY(Document->formsItem(QStringLiteral("f")));
    QCOMPARE(Document->formsItem(QStringLiteral("f"))->item(QStringLiteral("x"))->value,
             QStringLiteral("B"));
    Server.Release(QStringLiteral("/slow"));
}

// While the back-office's pause holds, 続行 is disabled and the message bar counts
// the time down; no item is requested before the pause ends.
void TestWalkRequests::continueWaitsForTheHostPause() {
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    TMessageBoxCatcher Boxes;
    TFakeOffice Office;
    TFakeOffice::TOptions Options;
    Options.Items = 8;
    Options.PerPage = 10;
    Options.ItemDelay = 300;
    Options.OneItemAtATime = true; // refused with Retry-After: 2
    Options.ExpectedDir = Dir.path();
    QVERIFY2(Office.Start(Options), qPrintable(Office.Error));
    const auto Form = OpenWindow(Office);
    QVERIFY(Form);
    TRMSItemWalk* const Walk = Form->RMSItemWalk();
    int Requests = 0;
    connect(Walk, &TRMSItemWalk::Requested, this, [&] { ++Requests; });
    bool Checked = false;
    connect(Walk, &TRMSItemWalk::HostPauseChanged, this, [&](bool AInHostPause) {
        if (!AInHostPause || Checked)
            return;
        Checked = true;
        // Shown at once: the message names the time left, 続行 is out of reach.
        QVERIFY(!Form->ActionPlayContinue->isEnabled());
        QVERIFY2(Form->MessageText().contains(QStringLiteral("Requests start again in 2 seconds.")),
                 qPrintable(Form->MessageText()));
        const int Before = Requests;
        for (int Press = 0; Press < 3; ++Press)
            Form->ActionPlayContinue->trigger();
        Walk->Continue();
        QCOMPARE(Requests, Before);
        QVERIFY(Walk->InHostPause());
        QVERIFY(Walk->HostPauseLeft() > 1000);
    });
    const QString FileName = Dir.filePath(QStringLiteral("items.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil(
        [&] { return Form->StatusText() == Paused || Form->StatusText() == Finished; }, WalkLimit));
    QCOMPARE(Form->StatusText(), Finished);
    QVERIFY(Checked);
    // Nothing is left to continue or pick up.
    QVERIFY(!Form->ActionPlayContinue->isEnabled());
    QCOMPARE(ReadFile(FileName), ReadFile(Office.ExpectedCSV()));
    QVERIFY(Boxes.NoneUntaken());
}

ORVANTA_GUI_TEST_MAIN(TestWalkRequests)
#include "tst_walkrequests.moc"
