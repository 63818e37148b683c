// The Qt WebEngine adapter: what a snapshot holds, which loads are notifications,
// and that notifications are handled one at a time.

#include "Errors.h"
#include "GuiTestSupport.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"
#include "browser/WebEnginePage.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <tuple>

#include <csignal>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// Drives a real TWebEngineBrowser through local pages and checks the documents it hands out after
// its DocumentComplete signal. A test writes a page into a temporary folder or routes one on the
// local HTTP server, starts it with Navigate, waits for the notification, and compares the
// document's address, markup, forms and load outcome. Scripts run in the page's own world stand in
// for what the page or a user does in between. The folder and the server are shared by the tests,
// so routes and the list of requests outlive a single test. Settings such as the walking mode must
// be made before the load or click they are to affect.
QVariant RunMainWorld(TWebEngineBrowser& ABrowser, const QString& AScript)
{
    QVariant Result;
    bool Done = false;
    ABrowser.Page()->runJavaScript(AScript, QWebEngineScript::MainWorld,
                                   [&](const QVariant& AResult) {
                                       Result = AResult;
                                       Done = true;
                                   });
    // The script's result comes back asynchronously, so the wait has to keep events running until
    // it is in. A timeout gives an invalid QVariant, which differs from QVariant(true); that is
    // why scripts whose completion matters end in "true".
    if (!WaitUntil([&] { return Done; }, 10000))
        return {};
    return Result;
}

} // namespace

class TestWebEngineBrowser final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void snapshot();
    void pageScriptsCannotTamper();
    void valuesAsSent_data();
    void valuesAsSent();
    void notOnlyLoadsAreNotifications_data();
    void notOnlyLoadsAreNotifications();
    void failedLoad();
    void notHTML();
    void navigateRejects_data();
    void navigateRejects();
    void refreshReadsPageAsShown();
    void notificationsDoNotInterleave();
    void lateSnapshotIsNoDocument();
    void loadOutcome_data();
    void loadOutcome();
    void ownLoadsAnswerNoNavigate_data();
    void ownLoadsAnswerNoNavigate();
    void laterNavigateSupersedes();
    void lateEndOfAnEarlierLoad();
    void answersMatchedToRequests_data();
    void answersMatchedToRequests();
    void walkAsksWhileAPageStillLoads_data();
    void walkAsksWhileAPageStillLoads();
    void fragmentNavigateNotifiesOnce_data();
    void fragmentNavigateNotifiesOnce();
    void pageDialogs_data();
    void pageDialogs();
    void leavingAPage_data();
    void leavingAPage();
    void httpLogIn_data();
    void httpLogIn();
    void certificateError_data();
    void certificateError();
    void newWindow_data();
    void newWindow();
    void rendererEnds_data();
    void rendererEnds();
    void walkAsksOnlyForWhatItReads_data();
    void walkAsksOnlyForWhatItReads();
    void workerFromBeforeTheWalk();

private:
    // Writes a page into the temporary folder and returns its address.
    QString Page(const QString& AName, const QByteArray& AContents);
    // Loads AURL and waits for its notification.
    bool Load(TWebEngineBrowser& ABrowser, const QString& AURL);

    // Navigates to AURL and returns the document of its one notification.
    TDocumentPtr Open(TWebEngineBrowser& ABrowser, const QString& AURL);
    // Serves the pages the load tests share.
    void ServePages();
    // Clicks into the page, so that it counts as used by a person, and waits until
    // the page has seen the click.
    bool ClickIntoPage(TWebEngineBrowser& ABrowser);
    // Moves the pointer over the middle of the page until the page itself reports
    // the move: then what lies there is laid out and the page takes input, so a
    // click there reaches it. A click sent before may be dropped.
    bool PointIntoPage(TWebEngineBrowser& ABrowser);

    // Holds the pages written by Page. It is removed with its contents when the test object goes,
    // so file addresses are good only during the run.
    QTemporaryDir FDir;
    // Must be listening before any _data function builds an address from it; initTestCase, which
    // Qt Test runs first, sees to that.
    THttpServer FServer;
};

// The server has to listen before ServePages, because the redirect route stores a complete address
// of this server in its Location header.
void TestWebEngineBrowser::initTestCase()
{
    QVERIFY(FDir.isValid());
    // QFile creates no folders, so the one that snapshot writes its page into must exist
    // beforehand.
    QDir(FDir.path()).mkpath(QStringLiteral("sub"));
    QVERIFY(FServer.Listen());
    ServePages();
}

void TestWebEngineBrowser::ServePages()
{
    // The link and the form give ownLoadsAnswerNoNavigate something to follow. Submitting the form
    // with its one field asks for /ok2?q=1.
    FServer.Route(QStringLiteral("/ok"), "<html><body><a id=link href='/ok2'>next</a>"
                                          "<form action='/ok2'><input name=q value=1></form></body></html>");
    FServer.Route(QStringLiteral("/ok2"), "<html><body>second</body></html>");
    // Routed with its query string, apart from /ok2, so that a submitted form shows a page and an
    // address of its own.
    FServer.Route(QStringLiteral("/ok2?q=1"), "<html><body>submitted</body></html>");
    FServer.Route(QStringLiteral("/error500"), {500, "<html><body><form name=f></form>boom</body></html>"});
    // A status with no body at all, where the row for /error500 has both; loadOutcome expects the
    // same outcome for the two.
    FServer.Route(QStringLiteral("/empty500"), {500});
    FServer.Route(QStringLiteral("/missing"), {404, "<html><body>not found</body></html>"});
    FServer.Route(QStringLiteral("/redirect"),
                  {302, {}, {{"Location", FServer.URL(QStringLiteral("/ok2")).toLatin1()}}});
}

// Installs the listener first, then waits for the page to take pointer input, and only then
// clicks. Returns false when a script gives no answer, the view has no input widget or the click
// is not seen within ten seconds.
bool TestWebEngineBrowser::ClickIntoPage(TWebEngineBrowser& ABrowser)
{
    // The listener is registered for the capture phase, so it sees the click before handlers
    // further down the page could stop it.
    if (RunMainWorld(ABrowser, QStringLiteral("window.clicked = false;"
                                              " addEventListener('click', function () { clicked = true; }, true);"
                                              " true"))
        != QVariant(true))
        return false;
    // The engine takes mouse and keyboard input in a child widget that the view names as its focus
    // proxy; events sent to the view itself would not reach the page.
    QWidget* Surface = ABrowser.View()->focusProxy();
    if (!Surface || !PointIntoPage(ABrowser))
        return false;
    QTest::mouseClick(Surface, Qt::LeftButton, {}, Surface->rect().center());
    // The click travels to the page's renderer on its own time, so the flag is asked for
    // repeatedly, not read once right after the click.
    return WaitUntil([&] { return RunMainWorld(ABrowser, QStringLiteral("clicked")) == QVariant(true); },
                     10000);
}

// Works by asking the page after each move whether its own mousemove listener has run. It leaves
// the pointer within one pixel of the centre, where its callers then click.
bool TestWebEngineBrowser::PointIntoPage(TWebEngineBrowser& ABrowser)
{
    if (RunMainWorld(ABrowser, QStringLiteral("window.pointed = false;"
                                              " addEventListener('mousemove', function () { pointed = true; }, true);"
                                              " true"))
        != QVariant(true))
        return false;
    QWidget* Surface = ABrowser.View()->focusProxy();
    if (!Surface)
        return false;
    // Each round moves the pointer by one pixel, so that every move is a move.
    int Round = 0;
    return WaitUntil(
        [&] {
            // The offset alternates between 0 and 1 pixel: rounds 0, 1, 2 and 3 point at the
            // centre, one to the right, the centre and one to the right again. Repeating one
            // position might produce no mousemove at all.
            QTest::mouseMove(Surface, Surface->rect().center() + QPoint(Round++ % 2, 0));
            return RunMainWorld(ABrowser, QStringLiteral("pointed")) == QVariant(true);
        },
        30000);
}

// Null means either that the notification did not come as expected or that it came without a
// document. A test that has to tell the two apart calls Load and looks at Document itself, as
// lateSnapshotIsNoDocument does.
TDocumentPtr TestWebEngineBrowser::Open(TWebEngineBrowser& ABrowser, const QString& AURL)
{
    return Load(ABrowser, AURL) ? ABrowser.Document() : nullptr;
}

// A failed write gives an empty address, which Navigate rejects with an exception, so the test
// cannot go on with a missing or shortened page. The file is closed on return, before the caller
// loads it, and an existing file of that name is overwritten.
QString TestWebEngineBrowser::Page(const QString& AName, const QByteArray& AContents)
{
    QFile File(FDir.filePath(AName));
    if (!File.open(QIODevice::WriteOnly) || File.write(AContents) != AContents.size())
        return QString();
    return QUrl::fromLocalFile(File.fileName()).toString();
}

// True says only that exactly one notification had come when the wait ended, not that the page
// loaded well: a missing file also gives true. How the load went is in the document's LoadError.
bool TestWebEngineBrowser::Load(TWebEngineBrowser& ABrowser, const QString& AURL)
{
    // The spy must be in place before Navigate, or a notification could pass uncounted.
    QSignalSpy Completed(&ABrowser, &TWebEngineBrowser::DocumentComplete);
    ABrowser.Navigate(AURL);
    return Completed.wait(30000) && Completed.size() == 1;
}

// Checks the whole document of one page built from awkward cases, then takes the same page for its
// forms alone and compares the two, and last refreshes it to get the markup back.
void TestWebEngineBrowser::snapshot()
{
    const QString Base = QUrl::fromLocalFile(FDir.path()).toString();
    // The page lies one folder down so that relative links resolve to different places: next.html
    // becomes sub/next.html, while ../up.html lands in the folder above. Its pictures named
    // "forms" and "URL" hide document.forms and document.URL from plain script access, and the
    // fields named "elements", "name" and "id" do the same to their form's properties, so a
    // snapshot reading those directly would get elements instead.
    const QString URL = Page(QStringLiteral("sub/form.html"), R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>t</title></head><body>
<span class="select"><a href="next.html?a=1&amp;b=2">2</a></span>
<a href="../up.html">up</a><a href="#top">top</a><a name="no-link">x</a>
<a href=" spaced.html ">s</a>
<svg><a href="svg.html"><text>s</text></a></svg>
<img name="forms"><img name="URL">
<form name="regist_newitem" id="f1" action="post.html">
  <input type="text" name="mng_number" value="A, &quot;b&quot;">
  <input type="hidden" name="item_number" value=" 先頭&#x3000;">
  <input type="checkbox" name="tax_flag" value="1" checked>
  <input type="checkbox" name="noshi_flag" value="1">
  <input type="radio" name="postage_flag" value="0">
  <input type="radio" name="postage_flag" value="1" checked>
  <select name="genre_id"><option value="a">A</option><option value="b" selected>B</option></select>
  <textarea name="catalog_caption">line 1
line 2 😀</textarea>
  <input type="TEXT" name="elements" value="shadows elements">
  <input name="name" value="shadows name">
  <input name="id" value="shadows id">
  <button name="submit">送信</button>
</form>
<form id="second"><input name="x" value="1"></form>
<script>document.querySelector('[name=mng_number]').value = 'typed, "live"';</script>
</body></html>)");
    TWebEngineBrowser Browser;
    Browser.show();
    QVERIFY(Load(Browser, URL));

    const TDocumentPtr Document = Browser.Document();
    QVERIFY(Document);
    QCOMPARE(Document->URL, URL);
    QVERIFY(Document->isHTML);
    const QString& HTML = Document->rootOuterHTML;
    // The markup begins at the html element; the document type written in front of it is not part
    // of it.
    QVERIFY2(HTML.startsWith(QStringLiteral("<html>")), qPrintable(HTML.left(80)));
    // The address is made absolute with its query kept, and the ampersand stays escaped, since
    // this is markup and not a plain address.
    QVERIFY(HTML.contains(QStringLiteral("<span class=\"select\"><a href=\"%1/sub/next.html?a=1&amp;b=2\">")
                              .arg(Base)));
    QVERIFY(HTML.contains(QStringLiteral("<a href=\"%1/up.html\">up</a>").arg(Base)));
    // A link of only a fragment resolves against the page itself and not its folder, so the whole
    // page address stands in front of #top.
    QVERIFY(HTML.contains(QStringLiteral("<a href=\"%1#top\">top</a>").arg(URL)));
    // Spaces around an address in the markup are dropped when it is resolved, as a browser does on
    // following the link.
    QVERIFY(HTML.contains(QStringLiteral("<a href=\"%1/sub/spaced.html\">s</a>").arg(Base)));
    // An anchor without href must not be given one, or it would turn into a link.
    QVERIFY(HTML.contains(QStringLiteral("<a name=\"no-link\">x</a>")));
    // A link inside an SVG picture is not an HTML anchor, and its address stays as written.
    QVERIFY(HTML.contains(QStringLiteral("<a href=\"svg.html\">")));
    // The page itself keeps its links as written.
    QCOMPARE(RunMainWorld(Browser, QStringLiteral("document.links[0].getAttribute('href')")),
             QVariant(QStringLiteral("next.html?a=1&b=2")));

    QCOMPARE(Document->forms.size(), std::size_t(2));
    const TForm* Form = Document->formsItem(QStringLiteral("regist_newitem"));
    QVERIFY(Form);
    QCOMPARE(Form->id, QStringLiteral("f1"));
    // This form has an id and no name, so the lookup has to go by id as well.
    QVERIFY(Document->formsItem(QStringLiteral("second")));

    // The texts are UTF-16 literals, since the values include Japanese and a character outside the
    // basic plane; they become QStrings on comparison.
    struct TExpected {
        const char16_t* Name;
        const char16_t* TagName;
        const char16_t* Type;
        const char16_t* Value;
        bool Checked;
    };
    // Rows are in the order of the fields in the page. The first value is the one the page's
    // script typed, not the one in the markup. Unticked boxes and radio buttons are listed too,
    // with their value and Checked false, and the type written as "TEXT" reads "text".
    const TExpected Expected[] = {
        {u"mng_number", u"INPUT", u"text", u"typed, \"live\"", false},
        {u"item_number", u"INPUT", u"hidden", u" 先頭\u3000", false},
        {u"tax_flag", u"INPUT", u"checkbox", u"1", true},
        {u"noshi_flag", u"INPUT", u"checkbox", u"1", false},
        {u"postage_flag", u"INPUT", u"radio", u"0", false},
        {u"postage_flag", u"INPUT", u"radio", u"1", true},
        {u"genre_id", u"SELECT", u"select-one", u"b", false},
        {u"catalog_caption", u"TEXTAREA", u"textarea", u"line 1\nline 2 😀", false},
        {u"elements", u"INPUT", u"text", u"shadows elements", false},
        {u"name", u"INPUT", u"text", u"shadows name", false},
        {u"id", u"INPUT", u"text", u"shadows id", false},
        {u"submit", u"BUTTON", u"submit", u"", false},
    };
    // Compared before the loop, which indexes both lists by the same number and would otherwise
    // read past the shorter one.
    QCOMPARE(Form->elements.size(), std::size(Expected));
    for (std::size_t I = 0; I < std::size(Expected); ++I) {
        const TFormElement& Element = Form->elements[I];
        QCOMPARE(Element.name, QString::fromUtf16(Expected[I].Name));
        QCOMPARE(Element.tagName, QString::fromUtf16(Expected[I].TagName));
        QCOMPARE(Element.type, QString::fromUtf16(Expected[I].Type));
        QCOMPARE(Element.value, QString::fromUtf16(Expected[I].Value));
        QCOMPARE(Element.checked, Expected[I].Checked);
    }
    // The second argument counts from 0 among fields of the same name: index 0 is the radio button
    // with value 0, index 1 the one with value 1.
    QCOMPARE(Form->item(QStringLiteral("postage_flag"), 1)->value, QStringLiteral("1"));

    // Taken for its forms alone, the same page leaves the markup out and reads
    // everything else the same.
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    // The address is the same as before, so only the request number, compared below, shows that
    // the document read next belongs to this call and is not the earlier one.
    const quint64 Request = Browser.Navigate(URL, TSnapshotKind::Forms);
    QVERIFY(Completed.wait(30000));
    const TDocumentPtr Light = Browser.Document();
    QVERIFY(Light);
    QCOMPARE(Light->Request, Request);
    QCOMPARE(Light->URL, URL);
    QCOMPARE(Light->BaseURL, Document->BaseURL);
    QVERIFY(Light->isHTML);
    QVERIFY(Light->rootOuterHTML.isEmpty());
    // Sizes are compared before the loops here and for the elements of each form, since the loops
    // run over the full document and index the light one.
    QCOMPARE(Light->forms.size(), Document->forms.size());
    for (std::size_t F = 0; F < Document->forms.size(); ++F) {
        QCOMPARE(Light->forms[F].name, Document->forms[F].name);
        QCOMPARE(Light->forms[F].id, Document->forms[F].id);
        QCOMPARE(Light->forms[F].elements.size(), Document->forms[F].elements.size());
        for (std::size_t I = 0; I < Document->forms[F].elements.size(); ++I) {
            const TFormElement& Was = Document->forms[F].elements[I];
            const TFormElement& Is = Light->forms[F].elements[I];
            // Comparing the fields as one tuple covers all six at once; a failure says that an
            // element differs, and the indexes have to be looked at to see where.
            QCOMPARE(std::tie(Is.name, Is.id, Is.tagName, Is.type, Is.value, Is.checked),
                     std::tie(Was.name, Was.id, Was.tagName, Was.type, Was.value, Was.checked));
        }
    }
    // A fresh look at the page takes it whole again.
    bool Refreshed = false;
    Browser.RefreshDocument(this, [&] { Refreshed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(Refreshed, 30000);
    // The full text has to match, so the refreshed markup also carries the resolved links of the
    // first snapshot.
    QCOMPARE(Browser.Document()->rootOuterHTML, Document->rootOuterHTML);
}

// The replacements are made while the page is parsed, so they are in force by the time the
// snapshot is taken. A snapshot relying on them would show it: the address would read "forged" and
// the form would have no fields.
void TestWebEngineBrowser::pageScriptsCannotTamper()
{
    // The page replaces the very things the snapshot relies on in its own world.
    const QString URL = Page(QStringLiteral("tamper.html"), R"(<html><body>
<form name="f"><input name="a" value="kept"></form><a href="x.html">x</a>
<script>
JSON.stringify = function () { return '{"URL":"forged","isHTML":true}'; };
Object.defineProperty(HTMLFormElement.prototype, 'elements', { get: function () { return []; } });
Object.defineProperty(Element.prototype, 'outerHTML', { get: function () { return 'forged'; } });
Object.getOwnPropertyDescriptor = function () { throw new Error('forged'); };
Array.prototype.push = function () { return 0; };
</script></body></html>)");
    TWebEngineBrowser Browser;
    QVERIFY(Load(Browser, URL));
    const TDocumentPtr Document = Browser.Document();
    QVERIFY(Document);
    QCOMPARE(Document->URL, URL);
    // Only the tail of the link is compared, because its address has been resolved and now begins
    // with the temporary folder.
    QVERIFY(Document->rootOuterHTML.contains(QStringLiteral("x.html\">x</a>")));
    const TForm* Form = Document->formsItem(QStringLiteral("f"));
    QVERIFY(Form);
    QVERIFY(Form->item(QStringLiteral("a")));
    QCOMPARE(Form->item(QStringLiteral("a"))->value, QStringLiteral("kept"));
}

// The rows fall into two groups: fields nobody touched, whose value is expected as the markup has
// it, and fields changed by script, whose live value is expected.
void TestWebEngineBrowser::valuesAsSent_data()
{
    QTest::addColumn<QByteArray>("input"); // attributes of <input name=f ...>
    QTest::addColumn<QByteArray>("script"); // run by the page on the field "f" after loading
    QTest::addColumn<QString>("value");

    // The engine would read these as empty, trimmed or replaced.
    QTest::newRow("number with a comma") << QByteArray("type=number value='1,980'") << QByteArray()
                                         << QStringLiteral("1,980");
    QTest::newRow("number with a space") << QByteArray("type=number value=' 100'") << QByteArray()
                                         << QStringLiteral(" 100");
    QTest::newRow("email with spaces") << QByteArray("type=email value=' shop@example.com '")
                                       << QByteArray() << QStringLiteral(" shop@example.com ");
    QTest::newRow("url with a leading space") << QByteArray("type=url value=' https://example.com/a'")
                                              << QByteArray()
                                              << QStringLiteral(" https://example.com/a");
    QTest::newRow("date not a date") << QByteArray("type=date value='2024/01/31'") << QByteArray()
                                     << QStringLiteral("2024/01/31");
    QTest::newRow("colour by name") << QByteArray("type=color value=red") << QByteArray()
                                    << QStringLiteral("red");
    // The markup's spelling of the type must make no difference: this row expects the same as the
    // one with the type in small letters.
    QTest::newRow("type in capitals") << QByteArray("type=NUMBER value='1,980'") << QByteArray()
                                      << QStringLiteral("1,980");
    // What the page or the user put in the field is taken as it reads.
    QTest::newRow("number changed by the page") << QByteArray("type=number value='1,980'")
                                                << QByteArray("f.value = '25';")
                                                << QStringLiteral("25");
    QTest::newRow("text changed by the page") << QByteArray("type=text value=' a '")
                                              << QByteArray("f.value = 'b';") << QStringLiteral("b");
    // With no value in the markup there is nothing to take from it, so the engine's own default
    // counts. A range runs from 0 to 100 and starts in the middle: 0 + (100 - 0) / 2 = 50.
    QTest::newRow("range without a value") << QByteArray("type=range") << QByteArray()
                                           << QStringLiteral("50");
    // A null QString compares equal to an empty one, so this expects an empty value.
    QTest::newRow("number without a value") << QByteArray("type=number") << QByteArray()
                                            << QString();
    QTest::newRow("text kept as it is") << QByteArray("type=text value=' a, b '") << QByteArray()
                                        << QStringLiteral(" a, b ");
    QTest::newRow("check box") << QByteArray("type=checkbox value=' 1 '") << QByteArray()
                               << QStringLiteral(" 1 ");
}

void TestWebEngineBrowser::valuesAsSent()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, script);
    QFETCH(QString, value);
    // The script stands after the form so that the field exists when it runs. The input text is
    // pasted into the tag as it is, so a row has to bring its own quotes around a value with
    // spaces.
    const QString URL = Page(QStringLiteral("values.html"),
                             "<html><body><form name=form><input name=f " + input
                                 + "></form><script>var f = document.forms.form.f;" + script
                                 + "</script></body></html>");
    TWebEngineBrowser Browser;
    QVERIFY(Load(Browser, URL));
    const TForm* Form = Browser.Document()->formsItem(QStringLiteral("form"));
    QVERIFY(Form);
    QVERIFY(Form->item(QStringLiteral("f")));
    QCOMPARE(Form->item(QStringLiteral("f"))->value, value);
}

// Both scripts of a row give true: the first to show that it ran, the second only once the change
// can be seen in the page.
void TestWebEngineBrowser::notOnlyLoadsAreNotifications_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("settled"); // true once the change has taken effect
    QTest::newRow("fragment") << QStringLiteral("location.hash = 'part'; true")
                              << QStringLiteral("location.hash === '#part'");
    QTest::newRow("history.pushState")
        << QStringLiteral("history.pushState({}, '', location.href + '#pushed'); true")
        << QStringLiteral("location.hash === '#pushed'");
    // The frame already holds a finished document from the start, so a complete state alone proves
    // nothing; the element with the id "done" exists only in the new contents.
    QTest::newRow("frame load")
        << QStringLiteral("document.querySelector('iframe').srcdoc = '<p id=done>frame</p>'; true")
        << QStringLiteral("!!document.querySelector('iframe').contentDocument.getElementById('done')"
                          " && document.querySelector('iframe').contentDocument.readyState === 'complete'");
}

// An unwanted notification cannot be waited for directly, so the test makes the change, waits
// until it has taken effect, then loads another page and counts. One for the first page, none for
// the change and one for the next page make 2.
void TestWebEngineBrowser::notOnlyLoadsAreNotifications()
{
    QFETCH(QString, script);
    QFETCH(QString, settled);
    const QString URL = Page(QStringLiteral("quiet.html"),
                             "<html><body><p>main</p><iframe srcdoc='<p>first</p>'></iframe></body></html>");
    const QString Next = Page(QStringLiteral("next.html"), "<html><body>next</body></html>");
    TWebEngineBrowser Browser;
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    QVERIFY(Load(Browser, URL));
    QCOMPARE(Completed.size(), 1); // the page with its frame is one notification

    QCOMPARE(RunMainWorld(Browser, script), QVariant(true));
    // Without this wait the next load could begin before the change was made, and the count would
    // prove nothing about it.
    QVERIFY(WaitUntil([&] { return RunMainWorld(Browser, settled) == QVariant(true); }, 10000));
    // A real load afterwards is the next notification after the page's own.
    QVERIFY(Load(Browser, Next));
    QCOMPARE(Completed.size(), 2);
    QCOMPARE(GetDocumentURL(Browser), Next);
}

void TestWebEngineBrowser::failedLoad()
{
    const QString Missing = QUrl::fromLocalFile(FDir.filePath(QStringLiteral("missing.html"))).toString();
    TWebEngineBrowser Browser;
    // Load gives true here although the file does not exist, because a failed load is notified
    // like a good one.
    QVERIFY(Load(Browser, Missing));
    // The error page counts as the document, under the address that failed.
    QCOMPARE(GetDocumentURL(Browser), Missing);
    QVERIFY(Browser.Document()->isHTML);
}

void TestWebEngineBrowser::notHTML()
{
    const QString URL = Page(QStringLiteral("data.xml"), "<?xml version=\"1.0\"?><root><a href=\"x\">1</a></root>");
    TWebEngineBrowser Browser;
    QVERIFY(Load(Browser, URL));
    // The address is read from the document itself, since GetDocumentURL throws for a document
    // that is not HTML, as checked below.
    QCOMPARE(Browser.Document()->URL, URL);
    QVERIFY(!Browser.Document()->isHTML);
    QVERIFY_THROWS_EXCEPTION(EPageError, GetDocumentURL(Browser));
    QVERIFY_THROWS_EXCEPTION(EPageError, GetDocumentHTML(Browser));
}

void TestWebEngineBrowser::navigateRejects_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    // Lacks a scheme, so it names no address that could be loaded by itself.
    QTest::newRow("relative") << QStringLiteral("example.com/list");
    // The bracket that opens the IPv6 host is not closed, so the address cannot be parsed.
    QTest::newRow("invalid") << QStringLiteral("http://[::1");
}

// The refusal must come as an exception out of Navigate itself, not as a later notification of a
// failed load. The message quotes the address exactly as given, so the empty row expects a pair of
// quotes with nothing between them.
void TestWebEngineBrowser::navigateRejects()
{
    QFETCH(QString, address);
    TWebEngineBrowser Browser;
    try {
        Browser.Navigate(address);
        QFAIL("Navigate accepted an address it cannot load.");
    } catch (const EOrvantaError& E) {
        QCOMPARE(E.Message(), QStringLiteral("The address \"%1\" cannot be loaded.").arg(address));
    }
}

void TestWebEngineBrowser::refreshReadsPageAsShown()
{
    const QString URL = Page(QStringLiteral("refresh.html"),
                             "<html><body><form name=f><input name=a value=old></form></body></html>");
    TWebEngineBrowser Browser;
    QVERIFY(Load(Browser, URL));
    // Changes a field and the address without loading anything, so no notification brings the
    // document up to date; only RefreshDocument can.
    RunMainWorld(Browser, QStringLiteral("document.forms.f.a.value = 'new'; history.replaceState({}, '', '#moved')"));
    // A document is a picture of the page at one moment: the field already reads "new" in the
    // page, while the document still says "old".
    QCOMPARE(Browser.Document()->forms.at(0).item(QStringLiteral("a"))->value, QStringLiteral("old"));

    QObject Context;
    TDocumentPtr Seen;
    // The document is fetched inside the callback, which shows that the new one is already in
    // place when the callback runs.
    Browser.RefreshDocument(&Context, [&] { Seen = Browser.Document(); });
    QVERIFY(WaitUntil([&] { return bool(Seen); }, 10000));
    QCOMPARE(Seen->forms.at(0).item(QStringLiteral("a"))->value, QStringLiteral("new"));
    QCOMPARE(Seen->URL, URL + QStringLiteral("#moved"));

    // A context gone by then is not called.
    bool Called = false;
    auto Gone = std::make_unique<QObject>();
    Browser.RefreshDocument(Gone.get(), [&] { Called = true; });
    Gone.reset();
    // Loading a page gives the pending refresh time to come back, so that the flag checked next
    // means something.
    QVERIFY(Load(Browser, URL));
    QVERIFY(!Called);
}

// The proof lies in the first handler, which runs an event loop while the next page loads. A
// second notification delivered in that time would enter the handler again while InHandler is set,
// and Interleaved would record it.
void TestWebEngineBrowser::notificationsDoNotInterleave()
{
    const QString First = Page(QStringLiteral("first.html"), "<html><body>1</body></html>");
    const QString Second = Page(QStringLiteral("second.html"), "<html><body>2</body></html>");
    TWebEngineBrowser Browser;
    // What the engine reported and what the browser notified, in order: a failure
    // says whether a load never ended or its notification went missing.
    QStringList Events;
    // Adds entries such as "load 2 second.html", made of the engine's status number and the file
    // name. It has to be connected separately to a page the browser turns to later.
    const auto Watch = [&](QWebEnginePage* APage) {
        connect(APage, &QWebEnginePage::loadingChanged, this,
                [&Events](const QWebEngineLoadingInfo& AInfo) {
                    Events.append(QStringLiteral("load %1 %2")
                                      .arg(int(AInfo.status()))
                                      .arg(AInfo.url().fileName()));
                });
    };
    Watch(Browser.Page());
    // Looks for the very text that Watch writes, so the two formats must stay alike.
    const auto LoadEnded = [&](const QString& AURL) {
        return Events.contains(QStringLiteral("load %1 %2")
                                   .arg(int(QWebEngineLoadingInfo::LoadSucceededStatus))
                                   .arg(QUrl(AURL).fileName()));
    };

    // The first handler asks for the next page and then keeps the loop running
    // (as an error box does) until that page has finished loading, on whichever
    // page the browser loads it. Under load the engine now and then begins a
    // navigation asked for inside such a loop only once the handler has returned:
    // then the page still comes, in order, after the handler. The outer wait runs
    // through the handler's.
    constexpr int LoadLimit = 120000;
    bool EndedInHandler = false;
    // Raised so that a slow machine does not give up a snapshot: a notification without a document
    // would put an empty address in Seen and fail the comparison for the wrong reason.
    Browser.SetSnapshotTimeout(LoadLimit);
    QStringList Seen;
    bool InHandler = false;
    bool Interleaved = false;
    connect(&Browser, &TWebEngineBrowser::DocumentComplete, this, [&] {
        // Must come before anything else in the handler, and InHandler must be cleared once the
        // inner wait is over, or an orderly second notification would count as interleaved.
        Interleaved = Interleaved || InHandler;
        Seen.append(GetDocumentURL(Browser));
        Events.append(QStringLiteral("notified %1").arg(QUrl(Seen.last()).fileName()));
        // Only the first notification asks for another page and runs the inner loop; without this
        // return the second would start the same again.
        if (Seen.size() != 1)
            return;
        InHandler = true;
        QWebEnginePage* const Shown = Browser.Page();
        Browser.Navigate(Second);
        // Navigate may move on to another page object. Only then is a new connection needed;
        // connecting the same one twice would enter its events twice.
        if (Browser.Page() != Shown)
            Watch(Browser.Page());
        // The result does not decide the test. It only tells, in the message at the end, whether
        // the load finished inside the handler or after it.
        EndedInHandler = WaitUntil([&] { return LoadEnded(Second); }, 30000);
        InHandler = false;
    });
    Browser.Navigate(First);
    // The limit adds up what may pass in turn: 120000 ms for each of the two pages and 30000 ms
    // for the handler's inner wait, 270000 ms together.
    QVERIFY2(WaitUntil([&] { return Seen.size() >= 2; }, 2 * LoadLimit + 30000),
             qPrintable(Events.join(QStringLiteral(", "))));
    QVERIFY(!Interleaved);
    QCOMPARE(Seen, QStringList({First, Second}));
    if (!EndedInHandler)
        qInfo("The engine began the second load only after the handler: %s",
              qPrintable(Events.join(QStringLiteral(", "))));
}

void TestWebEngineBrowser::lateSnapshotIsNoDocument()
{
    // Right before the snapshot is asked for, the test holds the page's renderer in
    // a synchronous request that the server answers only when told: the snapshot
    // cannot come back before the adapter stops waiting for it.
    const QString Hold = QStringLiteral("/hold-renderer");
    // The last value makes the server hold its answer until Release is called for that path; the
    // other held routes work the same way.
    FServer.Route(Hold, {200, "held", {{"Content-Type", "text/plain"}}, true});
    TWebEngineBrowser Browser;
    Browser.SetSnapshotTimeout(100);
    // The request is synchronous, so the page's script thread stands still until the answer comes,
    // and the snapshot script has to queue behind it. The path is relative, which keeps the
    // request on the server the page came from.
    Browser.SetBeforeSnapshot([&] {
        Browser.Page()->runJavaScript(
            QStringLiteral("var r = new XMLHttpRequest(); r.open('GET', '%1', false); r.send(); true")
                .arg(Hold),
            QWebEngineScript::MainWorld);
    });
    // The notification comes even though the snapshot did not; only the document is missing.
    QVERIFY(Load(Browser, FServer.URL(QStringLiteral("/ok"))));
    QVERIFY(!Browser.Document());
    // Makes sure that the renderer really was held, so that the missing document is due to the
    // timeout under test.
    QVERIFY(WaitUntil([&] { return FServer.Requests.contains(Hold); }, 30000));
    // No document gives an empty address, whereas a document that is not HTML makes the same
    // function throw.
    QCOMPARE(GetDocumentURL(Browser), QString());

    // The late result is dropped; the next load is read as usual.
    Browser.SetBeforeSnapshot({});
    // The hook and the short timeout must be undone before the next load, or its snapshot would be
    // held up and given up in the same way.
    Browser.SetSnapshotTimeout(30000);
    FServer.Release(Hold);
    const QString Next = FServer.URL(QStringLiteral("/ok2"));
    QVERIFY(Load(Browser, Next));
    QCOMPARE(GetDocumentURL(Browser), Next);
}

// The addresses depend on the port of the running server, so rows are built at run time. The
// outcome is kept as int, and an HTTP status of 0 stands for loads that got no HTTP answer.
void TestWebEngineBrowser::loadOutcome_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shownURL"); // the document's address
    QTest::addColumn<int>("loadError");    // TLoadError
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("errorText");

    const auto None = int(TLoadError::None);
    const auto Status = int(TLoadError::HTTPStatus);
    const auto Failed = int(TLoadError::Failed);
    const QString OK = FServer.URL(QStringLiteral("/ok"));
    QTest::newRow("loaded") << OK << OK << None << 200 << QString();
    // The address stays exactly as given, though the engine writes it otherwise.
    QString Shouted = OK;
    // A scheme may be written in any case. The document's address is expected in small letters,
    // while RequestedURL keeps the capitals.
    Shouted.replace(QStringLiteral("http://"), QStringLiteral("HTTP://"));
    QTest::newRow("given in capitals") << Shouted << OK << None << 200 << QString();
    // Status and address are those of the page the redirect leads to: 200 and /ok2, not 302 and
    // /redirect.
    QTest::newRow("redirected") << FServer.URL(QStringLiteral("/redirect"))
                                << FServer.URL(QStringLiteral("/ok2")) << None << 200 << QString();
    QTest::newRow("HTTP 500 with a page") << FServer.URL(QStringLiteral("/error500"))
                                          << FServer.URL(QStringLiteral("/error500")) << Status
                                          << 500 << QString();
    QTest::newRow("HTTP 500 without a body") << FServer.URL(QStringLiteral("/empty500"))
                                             << FServer.URL(QStringLiteral("/empty500")) << Status
                                             << 500 << QString();
    QTest::newRow("HTTP 404") << FServer.URL(QStringLiteral("/missing"))
                              << FServer.URL(QStringLiteral("/missing")) << Status << 404
                              << QString();

    // A port nobody listens on: taken from a server that has closed again.
    QTcpServer Closed;
    // Listening without naming a port lets the system pick a free one; after the close below, a
    // connection to it is refused.
    QVERIFY(Closed.listen(QHostAddress::LocalHost));
    const QString Refused = QStringLiteral("http://127.0.0.1:%1/x").arg(Closed.serverPort());
    Closed.close();
    QTest::newRow("connection refused") << Refused << Refused << Failed << 0
                                        << QStringLiteral("connection refused");
    // Names ending in .invalid are reserved and do not exist, so the lookup fails without
    // depending on anybody's server.
    const QString NoHost = QStringLiteral("http://no-such-host.invalid/list");
    QTest::newRow("host not found") << NoHost << NoHost << Failed << 0
                                    << QStringLiteral("host not found");
    const QString NoFile = QUrl::fromLocalFile(FDir.filePath(QStringLiteral("absent.html"))).toString();
    QTest::newRow("file not found") << NoFile << NoFile << Failed << 0
                                    << QStringLiteral("file not found");
}

void TestWebEngineBrowser::loadOutcome()
{
    QFETCH(QString, address);
    QFETCH(QString, shownURL);
    QFETCH(int, loadError);
    QFETCH(int, httpStatus);
    QFETCH(QString, errorText);

    TWebEngineBrowser Browser;
    const TDocumentPtr Document = Open(Browser, address);
    QVERIFY(Document);
    QCOMPARE(Document->URL, shownURL);
    // A caller can match a document to its call by this text, so it must equal the argument of
    // Navigate character for character, even where the document's own address differs.
    QCOMPARE(Document->RequestedURL, address);
    QCOMPARE(int(Document->LoadError), loadError);
    QCOMPARE(Document->HTTPStatus, httpStatus);
    QCOMPARE(Document->LoadErrorText, errorText);

    // A fresh look at the page keeps how its load ended, but answers no Navigate.
    QObject Context;
    TDocumentPtr Seen;
    // The refresh runs with no load behind it, so error and status must be carried over from the
    // earlier document, while RequestedURL must be emptied.
    Browser.RefreshDocument(&Context, [&] { Seen = Browser.Document(); });
    QVERIFY(WaitUntil([&] { return bool(Seen); }, 10000));
    QCOMPARE(Seen->URL, shownURL);
    QCOMPARE(Seen->RequestedURL, QString());
    QCOMPARE(int(Seen->LoadError), loadError);
    QCOMPARE(Seen->HTTPStatus, httpStatus);
}

// In the rows with a script, the action is -1 and not used; in the others the script is empty and
// the action is triggered instead.
void TestWebEngineBrowser::ownLoadsAnswerNoNavigate_data()
{
    QTest::addColumn<QString>("script"); // run in the page; empty: the engine's action below
    QTest::addColumn<int>("action");     // QWebEnginePage::WebAction
    QTest::addColumn<QString>("shownPath");
    QTest::newRow("link clicked") << QStringLiteral("document.getElementById('link').click()") << -1
                                  << QStringLiteral("/ok2");
    QTest::newRow("form submitted") << QStringLiteral("document.forms[0].submit()") << -1
                                    << QStringLiteral("/ok2?q=1");
    QTest::newRow("script navigation") << QStringLiteral("location.href = '/ok2'") << -1
                                       << QStringLiteral("/ok2");
    QTest::newRow("reload") << QString() << int(QWebEnginePage::Reload) << QStringLiteral("/ok");
    // The test opens /ok2 before /ok for this row alone, so going back from /ok leads to /ok2.
    QTest::newRow("back") << QString() << int(QWebEnginePage::Back) << QStringLiteral("/ok2");
}

void TestWebEngineBrowser::ownLoadsAnswerNoNavigate()
{
    QFETCH(QString, script);
    QFETCH(int, action);
    QFETCH(QString, shownPath);

    TWebEngineBrowser Browser;
    if (action == QWebEnginePage::Back)
        QVERIFY(Open(Browser, FServer.URL(QStringLiteral("/ok2"))));
    const QString OK = FServer.URL(QStringLiteral("/ok"));
    const TDocumentPtr Asked = Open(Browser, OK);
    QVERIFY(Asked);
    // The counterpart of the last check: the same browser does fill in RequestedURL when the load
    // was asked for by Navigate.
    QCOMPARE(Asked->RequestedURL, OK);

    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    if (script.isEmpty())
        Browser.Page()->triggerAction(QWebEnginePage::WebAction(action));
    else
        RunMainWorld(Browser, script);
    QVERIFY(Completed.wait(30000));
    QCOMPARE(GetDocumentURL(Browser), FServer.URL(shownPath));
    // The page was loaded and notified, yet nobody called Navigate for it. A RequestedURL left
    // over from the call before would pass this document off as its answer.
    QCOMPARE(Browser.Document()->RequestedURL, QString());
}

void TestWebEngineBrowser::laterNavigateSupersedes()
{
    // The first address is still loading when the second is asked for.
    FServer.Route(QStringLiteral("/held"), {200, "<html><body>late</body></html>", {}, true});
    TWebEngineBrowser Browser;
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    Browser.Navigate(FServer.URL(QStringLiteral("/held")));
    // Waits until the server has the request, so the first load is truly under way when the second
    // is asked for.
    QVERIFY(WaitUntil([&] { return FServer.Requests.contains(QStringLiteral("/held")); }, 30000));
    const QString Second = FServer.URL(QStringLiteral("/ok2"));
    Browser.Navigate(Second);
    QVERIFY(Completed.wait(30000));
    // Released only after the second page is in, so a late answer for the first would have to show
    // up among the notifications counted below.
    FServer.Release(QStringLiteral("/held"));
    QCOMPARE(GetDocumentURL(Browser), Second);
    QCOMPARE(Browser.Document()->RequestedURL, Second);

    // Nothing more comes for the first: the next notification is the next load's.
    const QString Third = FServer.URL(QStringLiteral("/ok"));
    Browser.Navigate(Third);
    QVERIFY(WaitUntil([&] { return Completed.size() >= 2; }, 30000));
    // One for the second address and one for the third; a notification for the held address would
    // make it more or put the wrong page last.
    QCOMPARE(Completed.size(), 2);
    QCOMPARE(GetDocumentURL(Browser), Third);
    QCOMPARE(Browser.Document()->RequestedURL, Third);
}

void TestWebEngineBrowser::lateEndOfAnEarlierLoad()
{
    // The engine may report the end of a load after a later load of the page has
    // ended; that end answers nothing, neither the Navigate whose load ended nor
    // the one under way. No sequence of loads tried on Qt 6.4 made the engine
    // do so, so the page is given the engine's own reports of an earlier load
    // of another address, replayed around real loads: its start before a
    // Navigate, its end once that Navigate's load has ended and the next
    // Navigate's load is under way.
    const QString Earlier = FServer.URL(QStringLiteral("/ok"));
    const QString First = FServer.URL(QStringLiteral("/ok2"));
    FServer.Route(QStringLiteral("/held-late-end"), {200, "<html><body>held</body></html>", {}, true});
    const QString Second = FServer.URL(QStringLiteral("/held-late-end"));
    QWebEngineProfile Profile;
    TWebEnginePage Page(&Profile, nullptr);
    QList<QWebEngineLoadingInfo> Reports;
    QMetaObject::Connection Recording =
        connect(&Page, &QWebEnginePage::loadingChanged, this,
                [&](const QWebEngineLoadingInfo& AInfo) { Reports << AInfo; });
    QStringList Completions;
    connect(&Page, &TWebEnginePage::LoadCompleted, this, [&](const TLoadOutcome& AOutcome) {
        Completions << QStringLiteral("%1 %2").arg(AOutcome.Request).arg(AOutcome.URL.toString());
    });
    Page.Navigate(Earlier, QUrl(Earlier), 1);
    QVERIFY(WaitUntil([&] { return Completions.size() == 1; }, 30000));
    disconnect(Recording);
    QCOMPARE(Reports.size(), 2);
    QCOMPARE(Reports.at(0).status(), QWebEngineLoadingInfo::LoadStartedStatus);
    QCOMPARE(Reports.at(1).status(), QWebEngineLoadingInfo::LoadSucceededStatus);

    Q_EMIT Page.loadingChanged(Reports.at(0));
    Page.Navigate(First, QUrl(First), 2);
    QVERIFY(WaitUntil([&] { return Completions.size() == 2; }, 30000));
    Page.Navigate(Second, QUrl(Second), 3);
    QVERIFY(WaitUntil([&] { return FServer.Requests.contains(QStringLiteral("/held-late-end")); },
                      30000));
    Q_EMIT Page.loadingChanged(Reports.at(1));
    FServer.Release(QStringLiteral("/held-late-end"));
    QVERIFY(WaitUntil([&] { return Completions.size() >= 3; }, 30000));
    QCOMPARE(Completions, (QStringList{QStringLiteral("1 ") + Earlier, QStringLiteral("2 ") + First,
                                       QStringLiteral("3 ") + Second}));
    QCOMPARE(Page.LastOutcome().URL.toString(), Second);
}

void TestWebEngineBrowser::answersMatchedToRequests_data()
{
    // What happens to a load still under way (a held page) before it is answered.
    QTest::addColumn<int>("action"); // 0: asked for again; 1: another page asked for; 2: stopped
    QTest::newRow("the same address again") << 0;
    QTest::newRow("another address") << 1;
    QTest::newRow("stopped") << 2;
}

void TestWebEngineBrowser::answersMatchedToRequests()
{
    QFETCH(int, action);
    // Each row has its own path, because the wait for the request below would be met at once by
    // the same path left in the list by an earlier row.
    const QString HeldPath = QStringLiteral("/held-%1").arg(action);
    FServer.Route(HeldPath, {200, "<html><body>late</body></html>", {}, true});
    const QString Held = FServer.URL(HeldPath);
    TWebEngineBrowser Browser;
    QVERIFY(Open(Browser, FServer.URL(QStringLiteral("/ok"))));
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    QList<TDocumentPtr> Documents;
    // The document is taken at the moment of each notification, because Browser.Document() later
    // shows only the latest one.
    connect(&Browser, &TWebEngineBrowser::DocumentComplete, this,
            [&] { Documents << Browser.Document(); });
    const quint64 First = Browser.Navigate(Held);
    // Navigate returns the number its answer will carry in Request; 0 is not given to a request.
    QVERIFY(First != 0);
    QVERIFY(WaitUntil([&] { return FServer.Requests.contains(HeldPath); }, 30000));
    if (action == 2) {
        // Its stopped status comes under its own number, as a failure.
        Browser.Stop();
        QVERIFY(Completed.wait(30000));
        QCOMPARE(Documents.size(), 1);
        QCOMPARE(Documents.first()->Request, First);
        QCOMPARE(Documents.first()->LoadError, TLoadError::Failed);
        // The route has to be let go before the address is asked for again, or the second load
        // would be held as well. This time it runs to the end and is answered under a higher
        // number.
        FServer.Release(HeldPath);
        const quint64 Again = Browser.Navigate(Held);
        QVERIFY(Again > First);
        QVERIFY(Completed.wait(30000));
        QCOMPARE(Documents.size(), 2);
        QCOMPARE(Documents.last()->Request, Again);
        QCOMPARE(Documents.last()->LoadError, TLoadError::None);
        return;
    }
    // Qt WebEngine 6.4 folds a navigation begun during a load into that load:
    // one completion, which answers the later request only.
    const QString Second = action == 0 ? Held : FServer.URL(QStringLiteral("/ok2"));
    const quint64 Later = Browser.Navigate(Second);
    QVERIFY(Later > First);
    FServer.Release(HeldPath);
    QVERIFY(Completed.wait(30000));
    // Whatever else may come, nothing comes under the first request's number.
    const QString Next = FServer.URL(QStringLiteral("/ok"));
    const quint64 Last = Browser.Navigate(Next);
    QVERIFY(WaitUntil([&] { return !Documents.isEmpty() && Documents.last()->Request == Last; },
                      30000));
    // Number and address are joined in one text per document, so a single comparison covers which
    // requests were answered, with which page and in what order.
    QStringList Answers;
    for (const TDocumentPtr& Document : Documents)
        Answers << QStringLiteral("%1 %2").arg(Document->Request).arg(Document->URL);
    // Two answers are expected for the three requests; the first request's number must not appear,
    // whether its address was repeated or replaced.
    QCOMPARE(Answers, (QStringList{QStringLiteral("%1 %2").arg(Later).arg(Second),
                                   QStringLiteral("%1 %2").arg(Last).arg(Next)}));
}

void TestWebEngineBrowser::walkAsksWhileAPageStillLoads_data()
{
    // Whether the walk still runs when the next address is asked for (a walk
    // picked up), or has ended (the user's own address); and how the old load
    // ends: held by a frame once its document is in, it ends after the next
    // page's notification; held by a script its parsing waits for, it ends
    // while the next page's own response is held (the old document still shown).
    QTest::addColumn<bool>("walking");
    QTest::addColumn<bool>("endsBeforeNext");
    QTest::newRow("walk picked up, ends after") << true << false;
    QTest::newRow("walk ended, ends after") << false << false;
    QTest::newRow("walk picked up, ends before") << true << true;
    QTest::newRow("walk ended, ends before") << false << true;
}

void TestWebEngineBrowser::walkAsksWhileAPageStillLoads()
{
    // A walk picked up after a Stop asks for its page while the page shown still
    // loads what the walk asked for before. Or the walk has ended, and the user
    // asks for another address meanwhile. The engine folds a navigation begun
    // during a load into that load, and may report the old load's end for it and
    // none for the new one: the next address must go to a page of its own.
    // The next document must be read whole, never as it was when the old load
    // ended (here: parsing held at a script, before its form).
    QFETCH(bool, walking);
    QFETCH(bool, endsBeforeNext);
    // Addresses of the row's own: the server counts requests over all rows.
    const QString Row = QString::fromLatin1(QTest::currentDataTag())
                            .remove(QLatin1Char(','))
                            .replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString Committed = QStringLiteral("/committed-") + Row;
    const QString Held = QStringLiteral("/committed-held-") + Row;
    const QString NextPath = QStringLiteral("/next-") + Row;
    const QString NextScript = QStringLiteral("/next-script-") + Row;
    // A frame rather than a picture: the walk's pages load none.
    const QString Holder = endsBeforeNext ? QStringLiteral("<script src='%1'></script>")
                                          : QStringLiteral("<iframe src='%1'></iframe>");
    FServer.Route(Committed,
                  QStringLiteral("<html><body><form name=f><input name=x value=old></form>"
                                 "%1</body></html>")
                      .arg(Holder.arg(Held))
                      .toUtf8());
    FServer.Route(Held, {200, "", {}, true});
    const QByteArray NextHTML = QStringLiteral("<html><body><script src='%1'></script>"
                                               "<form name=f><input name=x value=new></form>"
                                               "</body></html>")
                                    .arg(NextScript)
                                    .toUtf8();
    FServer.Route(NextPath, {200, NextHTML, {}, endsBeforeNext});
    FServer.Route(NextScript, {200, "var late = 1;", {}, true});
    TWebEngineBrowser Browser;
    QVERIFY(Open(Browser, FServer.URL(QStringLiteral("/ok"))));
    Browser.SetWalking(true);
    QList<TDocumentPtr> Documents;
    connect(&Browser, &TWebEngineBrowser::DocumentComplete, this,
            [&] { Documents << Browser.Document(); });
    const quint64 Old = Browser.Navigate(FServer.URL(Committed));
    QVERIFY(WaitUntil([&] { return FServer.Requests.contains(Held); }, 30000));
    const QString Next = FServer.URL(NextPath);
    QWebEnginePage* const Busy = Browser.Page();
    Browser.SetWalking(walking);
    const quint64 Later = Browser.Navigate(Next);
    QVERIFY(Later > Old);
    // Asked for in a page of its own: the busy page's end cannot answer it.
    QVERIFY(Browser.Page() != Busy);
    if (endsBeforeNext) {
        QVERIFY(WaitUntil([&] { return FServer.Requests.contains(NextPath); }, 30000));
        FServer.Release(Held);
        QTest::qWait(300);
        FServer.Release(NextPath);
    }
    QVERIFY(WaitUntil([&] { return FServer.Requests.contains(NextScript); }, 30000));
    QTest::qWait(300);
    FServer.Release(NextScript);
    QVERIFY(WaitUntil([&] { return !Documents.isEmpty(); }, 30000));
    QTest::qWait(300);
    if (!endsBeforeNext) {
        FServer.Release(Held);
        QTest::qWait(300);
    }
    QCOMPARE(Documents.size(), 1);
    const TDocumentPtr Document = Documents.first();
    QCOMPARE(Document->Request, Later);
    QCOMPARE(Document->URL, Next);
    QCOMPARE(Document->LoadError, TLoadError::None);
    QVERIFY(Document->formsItem(QStringLiteral("f")));
    QCOMPARE(Document->formsItem(QStringLiteral("f"))->item(QStringLiteral("x"))->value,
             QStringLiteral("new"));
    QCOMPARE(FServer.Requests.count(NextPath), 1);
    Browser.SetWalking(false);
}

// Most of these moves stay within the page already shown, where the engine may have no new load to
// report, yet a Navigate is still owed its notification. For "another fragment" the test goes from
// /ok#one to /ok#two.
void TestWebEngineBrowser::fragmentNavigateNotifiesOnce_data()
{
    QTest::addColumn<QString>("from"); // suffixes to the page's address
    QTest::addColumn<QString>("to");
    QTest::newRow("empty fragment") << QString() << QStringLiteral("#");
    QTest::newRow("fragment") << QString() << QStringLiteral("#part");
    QTest::newRow("another fragment") << QStringLiteral("#one") << QStringLiteral("#two");
    QTest::newRow("same fragment") << QStringLiteral("#one") << QStringLiteral("#one");
    QTest::newRow("fragment dropped") << QStringLiteral("#one") << QString();
    QTest::newRow("same address") << QString() << QString();
}

void TestWebEngineBrowser::fragmentNavigateNotifiesOnce()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    const QString OK = FServer.URL(QStringLiteral("/ok"));
    TWebEngineBrowser Browser;
    QVERIFY(Open(Browser, OK + from));

    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    Browser.Navigate(OK + to);
    QVERIFY(Completed.wait(30000));
    // Both addresses must keep the fragment as given; in the first row that is a bare "#" at the
    // end.
    QCOMPARE(Browser.Document()->RequestedURL, OK + to);
    QCOMPARE(GetDocumentURL(Browser), OK + to);

    // Exactly one: the next notification is the next Navigate's.
    const QString Next = FServer.URL(QStringLiteral("/ok2"));
    Browser.Navigate(Next);
    QVERIFY(WaitUntil([&] { return Completed.size() >= 2; }, 30000));
    // One for the move within the page and one for the page after it; a doubled notification for
    // the first would show here.
    QCOMPARE(Completed.size(), 2);
    QCOMPARE(GetDocumentURL(Browser), Next);
}

// During a walk nobody is there to answer, so dialogs are turned down without a box: confirm gives
// false and prompt gives null. While browsing, the box is shown and its answer reaches the page.
void TestWebEngineBrowser::pageDialogs_data()
{
    QTest::addColumn<QByteArray>("expression"); // its value goes in the field "answer"
    QTest::addColumn<bool>("walking");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("boxes"); // message boxes shown to the user

    // The comma expression has the value 'went on' only after alert has returned, so the field
    // shows that the script was not left hanging.
    const QByteArray Alert = "(alert('Stock is low.'), 'went on')";
    // String turns the answer into text, so that true, false and null can be compared as field
    // values.
    const QByteArray Confirm = "String(confirm('Delete all items?'))";
    QTest::newRow("alert, walking") << Alert << true << QStringLiteral("went on") << 0;
    QTest::newRow("alert, browsing") << Alert << false << QStringLiteral("went on") << 1;
    QTest::newRow("confirm, walking") << Confirm << true << QStringLiteral("false") << 0;
    QTest::newRow("confirm, browsing") << Confirm << false << QStringLiteral("true") << 1;
    QTest::newRow("prompt, walking") << QByteArray("String(prompt('Your name?', 'shop'))") << true
                                     << QStringLiteral("null") << 0;
}

void TestWebEngineBrowser::pageDialogs()
{
    QFETCH(QByteArray, expression);
    QFETCH(bool, walking);
    QFETCH(QString, answer);
    QFETCH(int, boxes);
    FServer.Route(QStringLiteral("/dialog"),
                  "<html><body><form name=f><input name=answer></form>"
                  "<script>document.forms.f.answer.value = " + expression + ";</script></body></html>");
    // Must exist before the page is opened: the script runs during parsing, and an unanswered box
    // would keep the load from ending.
    TMessageBoxCatcher Catcher; // answers OK
    TWebEngineBrowser Browser;
    Browser.show();
    Browser.SetWalking(walking);
    const TDocumentPtr Document = Open(Browser, FServer.URL(QStringLiteral("/dialog")));
    QVERIFY(Document);
    QCOMPARE(Document->formsItem(QStringLiteral("f"))->item(QStringLiteral("answer"))->value, answer);
    QCOMPARE(Catcher.Boxes.size(), boxes);
}

void TestWebEngineBrowser::leavingAPage_data()
{
    QTest::addColumn<bool>("walking");
    QTest::addColumn<int>("boxes");
    QTest::newRow("walking") << true << 0;
    QTest::newRow("browsing, the user leaves") << false << 1;
}

// The page objects to being left, and the next Navigate must still get through: without a question
// during a walk, after one box while browsing.
void TestWebEngineBrowser::leavingAPage()
{
    QFETCH(bool, walking);
    QFETCH(int, boxes);
    // The engine asks only for a page a person has used: the test clicks into it.
    FServer.Route(QStringLiteral("/unsaved"),
                  "<html><body style='height: 100vh'>unsaved changes<script>"
                  "addEventListener('beforeunload', function (e) { e.preventDefault();"
                  " e.returnValue = 'unsaved'; return 'unsaved'; });</script></body></html>");
    TMessageBoxCatcher Catcher;
    TWebEngineBrowser Browser;
    Browser.resize(400, 300);
    Browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Browser));
    QVERIFY(Open(Browser, FServer.URL(QStringLiteral("/unsaved"))));
    // The click comes before the mode is set and before the next load, since without it the engine
    // would not ask at all and the browsing row would count no box.
    QVERIFY(ClickIntoPage(Browser));

    Browser.SetWalking(walking);
    const QString Next = FServer.URL(QStringLiteral("/ok2"));
    const TDocumentPtr Document = Open(Browser, Next);
    QVERIFY(Document);
    QCOMPARE(Document->URL, Next);
    QCOMPARE(Catcher.Boxes.size(), boxes);
}

void TestWebEngineBrowser::httpLogIn_data()
{
    QTest::addColumn<bool>("walking");
    QTest::addColumn<QString>("user"); // typed into the log-in dialog; empty: cancelled
    QTest::addColumn<int>("loadError");
    QTest::addColumn<int>("dialogs");
    const auto None = int(TLoadError::None);
    const auto Refused = int(TLoadError::Authentication);
    QTest::newRow("walking") << true << QString() << Refused << 0;
    QTest::newRow("browsing, signed in") << false << QStringLiteral("shop") << None << 1;
    QTest::newRow("browsing, cancelled") << false << QString() << Refused << 1;
}

// The log-in dialog is modal and appears while Open is still waiting, so nothing after that call
// could answer it. The timer keeps firing inside the dialog's own event loop and does so.
void TestWebEngineBrowser::httpLogIn()
{
    QFETCH(bool, walking);
    QFETCH(QString, user);
    QFETCH(int, loadError);
    QFETCH(int, dialogs);
    THttpServer::TResponse Secret;
    Secret.Body = "<html><body>inside</body></html>";
    // The header a browser sends for basic authentication: the word Basic and the name and
    // password, joined by a colon, in Base64.
    Secret.Authorization = "Basic " + QByteArray("shop:secret").toBase64();
    FServer.Route(QStringLiteral("/secret"), Secret);

    // Answers the log-in dialog when it comes.
    int Dialogs = 0;
    QTimer Answerer;
    connect(&Answerer, &QTimer::timeout, this, [&] {
        auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        const QList<QLineEdit*> Edits =
            Dialog ? Dialog->findChildren<QLineEdit*>() : QList<QLineEdit*>();
        // The log-in dialog is recognised by its two input fields; on a tick without such a dialog
        // the timer tries again 20 ms later.
        if (Edits.size() != 2)
            return;
        ++Dialogs;
        if (user.isEmpty()) {
            Dialog->reject();
            return;
        }
        // The order of the two fields matters: the user name is the first, the password the
        // second.
        Edits[0]->setText(user);
        Edits[1]->setText(QStringLiteral("secret"));
        Dialog->accept();
    });
    Answerer.start(20);

    TWebEngineBrowser Browser;
    Browser.show();
    Browser.SetWalking(walking);
    // Earlier rows have asked for the same path, so the count from before is subtracted below.
    const qsizetype Asked = FServer.Requests.count(QStringLiteral("/secret"));
    const QString URL = FServer.URL(QStringLiteral("/secret"));
    const TDocumentPtr Document = Open(Browser, URL);
    QVERIFY(Document);
    QCOMPARE(Document->URL, URL);
    QCOMPARE(Document->RequestedURL, URL);
    QCOMPARE(int(Document->LoadError), loadError);
    QCOMPARE(Dialogs, dialogs);
    if (loadError == int(TLoadError::None))
        QVERIFY(Document->rootOuterHTML.contains(QStringLiteral("inside")));
    else // refused once, not asked again and again
        QCOMPARE(FServer.Requests.count(QStringLiteral("/secret")) - Asked, 1);
}

void TestWebEngineBrowser::certificateError_data()
{
    QTest::addColumn<bool>("walking");
    QTest::addColumn<int>("answer"); // QMessageBox::StandardButton
    QTest::addColumn<int>("loadError");
    QTest::addColumn<int>("boxes");
    const auto None = int(TLoadError::None);
    const auto Rejected = int(TLoadError::Certificate);
    // The answer has no effect in this row, as no box is expected; accepting is chosen so that a
    // box shown by mistake would change the outcome.
    QTest::newRow("walking") << true << int(QMessageBox::Yes) << Rejected << 0;
    QTest::newRow("browsing, accepted") << false << int(QMessageBox::Yes) << None << 1;
    QTest::newRow("browsing, refused") << false << int(QMessageBox::No) << Rejected << 1;
}

void TestWebEngineBrowser::certificateError()
{
    QFETCH(bool, walking);
    QFETCH(int, answer);
    QFETCH(int, loadError);
    QFETCH(int, boxes);
    THttpServer Server;
    if (!Server.ListenTLS())
        QSKIP(qPrintable(Server.Error));
    Server.Route(QStringLiteral("/"), "<html><body>secure</body></html>");
    Server.Route(QStringLiteral("/again"), "<html><body>again</body></html>");

    TMessageBoxCatcher Catcher;
    Catcher.Answer = QMessageBox::StandardButton(answer);
    TWebEngineBrowser Browser;
    Browser.show();
    Browser.SetWalking(walking);
    const TDocumentPtr Document = Open(Browser, Server.URL(QStringLiteral("/")));
    QVERIFY(Document);
    QCOMPARE(int(Document->LoadError), loadError);
    QCOMPARE(Catcher.Boxes.size(), boxes);
    // The question names what it would trust: the host, the port and the
    // certificate by its SHA-256 fingerprint.
    const QString Port = QString::number(QUrl(Server.URL(QStringLiteral("/"))).port());
    const QString Fingerprint = QString::fromLatin1(
        Server.Certificate().digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    if (boxes > 0) {
        const QString Text = Catcher.Boxes.first().Text;
        QVERIFY2(Text.contains(QStringLiteral("127.0.0.1 on port ") + Port), qPrintable(Text));
        QVERIFY2(Text.contains(QStringLiteral("SHA-256 fingerprint is ") + Fingerprint),
                 qPrintable(Text));
    }
    if (loadError != int(TLoadError::None))
        return;
    // Accepted once, the certificate is not asked about again while the program runs.
    QVERIFY(Document->rootOuterHTML.contains(QStringLiteral("secure")));
    const TDocumentPtr Again = Open(Browser, Server.URL(QStringLiteral("/again")));
    QVERIFY(Again);
    QCOMPARE(int(Again->LoadError), int(TLoadError::None));
    QCOMPARE(Catcher.Boxes.size(), 1);

    // The same certificate on another port of the host is not what was trusted:
    // nothing of it is loaded, and nothing asked.
    THttpServer Other;
    QVERIFY2(Other.ListenTLS(&Server), qPrintable(Other.Error));
    Other.Route(QStringLiteral("/"), "<html><body>other port</body></html>");
    const TDocumentPtr OtherPort = Open(Browser, Other.URL(QStringLiteral("/")));
    QVERIFY(OtherPort);
    QCOMPARE(int(OtherPort->LoadError), int(TLoadError::Certificate));
    QVERIFY2(OtherPort->LoadErrorText.contains(QStringLiteral("another port")),
             qPrintable(OtherPort->LoadErrorText));
    QVERIFY(!OtherPort->rootOuterHTML.contains(QStringLiteral("other port")));
    QVERIFY(Other.Requests.isEmpty());
    QCOMPARE(Catcher.Boxes.size(), 1);
}

// A renderer that dies (out of memory, a crash: here it is killed) while its
// page loads or is read: the request ends at once as a failed load, which says
// so, and the next load comes as usual.
void TestWebEngineBrowser::rendererEnds_data()
{
    QTest::addColumn<bool>("whileRead"); // while its snapshot is taken; otherwise while loading
    QTest::newRow("while the page loads") << false;
    QTest::newRow("while the page is read") << true;
}

void TestWebEngineBrowser::rendererEnds()
{
    QFETCH(bool, whileRead);
    const QString Held = QStringLiteral("/held-killed");
    FServer.Route(Held, {200, "<html><body>never shown</body></html>", {}, !whileRead});
    TWebEngineBrowser Browser;
    Browser.show();
    // The same site first, so that the page has its renderer.
    QVERIFY(Open(Browser, FServer.URL(QStringLiteral("/ok"))));
    const auto Kill = [&] {
        const qint64 Pid = Browser.Page()->renderProcessPid();
        QVERIFY(Pid > 0);
        QCOMPARE(::kill(pid_t(Pid), SIGKILL), 0);
    };
    // Long enough that only the renderer's end can end the waiting.
    Browser.SetSnapshotTimeout(600000);
    if (whileRead)
        Browser.SetBeforeSnapshot(Kill);
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    const QString URL = FServer.URL(Held);
    const quint64 Request = Browser.Navigate(URL);
    if (!whileRead) {
        QVERIFY(WaitUntil([&] { return FServer.Requests.contains(Held); }, 30000));
        Kill();
    }
    QVERIFY(Completed.wait(60000));
    Browser.SetBeforeSnapshot({});
    const TDocumentPtr Document = Browser.Document();
    QVERIFY(Document);
    QCOMPARE(Document->Request, Request);
    QCOMPARE(Document->RequestedURL, URL);
    QCOMPARE(int(Document->LoadError), int(TLoadError::Failed));
    QVERIFY(Document->RendererEnded);
    QVERIFY2(Document->LoadErrorText.contains(QStringLiteral("renderer")),
             qPrintable(Document->LoadErrorText));
    FServer.Release(Held);

    Browser.SetSnapshotTimeout(30000);
    const QString Next = FServer.URL(QStringLiteral("/ok2"));
    QVERIFY(WaitUntil([&] {
        Completed.clear();
        return Open(Browser, Next) && GetDocumentURL(Browser) == Next;
    }, 60000));
    QVERIFY2(!Browser.Document()->RendererEnded, qPrintable(Browser.Document()->LoadErrorText));
    QCOMPARE(int(Browser.Document()->LoadError), int(TLoadError::None));
}

void TestWebEngineBrowser::newWindow_data()
{
    QTest::addColumn<bool>("walking");
    // This row has to stay first. The walking row checks that /popup is missing from the shared
    // list of requests, and the browsing row puts it there.
    QTest::newRow("walking") << true;
    QTest::newRow("browsing") << false;
}

void TestWebEngineBrowser::newWindow()
{
    QFETCH(bool, walking);
    // The link is a block as high as the window, so a click in the middle hits it wherever the
    // text lies.
    FServer.Route(QStringLiteral("/opener"),
                  "<html><body style='margin: 0'><a href='/popup' target='_blank'"
                  " style='display: block; height: 100vh'>open</a></body></html>");
    FServer.Route(QStringLiteral("/popup"), "<html><body>popup</body></html>");
    TWebEngineBrowser Browser;
    Browser.resize(400, 300);
    Browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Browser));
    QVERIFY(Open(Browser, FServer.URL(QStringLiteral("/opener"))));
    Browser.SetWalking(walking);

    // Watches the engine's own request for a window, which comes in both modes; what the browser
    // makes of it is what differs.
    QSignalSpy Requested(Browser.Page(), &QWebEnginePage::newWindowRequested);
    QSignalSpy Completed(&Browser, &TWebEngineBrowser::DocumentComplete);
    QWidget* Surface = Browser.View()->focusProxy();
    QVERIFY(Surface);
    // The click counts only once the page takes input over its link.
    QVERIFY(PointIntoPage(Browser));
    QTest::mouseClick(Surface, Qt::LeftButton, {}, Surface->rect().center());
    if (!walking) {
        // Opened in the one view.
        QVERIFY(Completed.wait(30000));
        QCOMPARE(GetDocumentURL(Browser), FServer.URL(QStringLiteral("/popup")));
        // The page was opened by a click and not by Navigate, so it answers no request.
        QCOMPARE(Browser.Document()->RequestedURL, QString());
        return;
    }
    // Refused: the next notification is the next Navigate's, and the page to open
    // was never asked for.
    QVERIFY(Requested.wait(30000));
    const QString Next = FServer.URL(QStringLiteral("/ok2"));
    Browser.Navigate(Next);
    QVERIFY(Completed.wait(30000));
    QCOMPARE(GetDocumentURL(Browser), Next);
    QVERIFY(!FServer.Requests.contains(QStringLiteral("/popup")));
}

void TestWebEngineBrowser::walkAsksOnlyForWhatItReads_data()
{
    // What a page asks for that reading it never needs; outside a walk it goes
    // out as ever, which shows that the page does ask for it.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("path"); // what the page asks the server for
    QTest::addColumn<bool>("walking");
    const QByteArray Socket = "new WebSocket('ws://' + location.host + '/socket');";
    const QByteArray Worker = "navigator.serviceWorker.register('/worker.js').then(null,"
                              " function () { window.refused = true; });";
    const QByteArray Report = "var s = document.createElement('script');"
                              " s.src = 'http://other.invalid/x.js'; document.body.appendChild(s);";
    for (const bool Walking : {false, true}) {
        const char* const When = Walking ? "walking" : "not walking";
        QTest::addRow("WebSocket, %s", When) << Socket << QStringLiteral("/socket") << Walking;
        QTest::addRow("service worker, %s", When) << Worker << QStringLiteral("/worker.js") << Walking;
        QTest::addRow("report, %s", When) << Report << QStringLiteral("/report") << Walking;
    }
}

void TestWebEngineBrowser::walkAsksOnlyForWhatItReads()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, path);
    QFETCH(bool, walking);
    // The report is of the page's own rule, broken by its script.
    static int Pages = 0;
    const QString PagePath = QStringLiteral("/asks-%1").arg(++Pages);
    FServer.Route(PagePath, {200, "<html><body><script>" + script + "</script></body></html>",
                             {{"Content-Security-Policy-Report-Only",
                               "script-src 'self' 'unsafe-inline'; report-uri /report"}}});
    FServer.Route(QStringLiteral("/worker.js"),
                  {200, "self.addEventListener('fetch', function () {});",
                   {{"Content-Type", "text/javascript"}}});
    const qsizetype Before = FServer.Requests.count(path);
    TWebEngineBrowser Browser;
    Browser.SetWalking(walking);
    auto* const Page = qobject_cast<TWebEnginePage*>(Browser.Page());
    QVERIFY(Page);
    const quint64 LeftOut = Page->RequestsLeftOut();
    QVERIFY(Open(Browser, FServer.URL(PagePath)));
    if (!walking) {
        QVERIFY(WaitUntil([&] { return FServer.Requests.count(path) > Before; }, 30000));
        return;
    }
    // Left out by the request filter, or refused to the page's script.
    QVERIFY(WaitUntil(
        [&] {
            return Page->RequestsLeftOut() > LeftOut
                || RunMainWorld(Browser, QStringLiteral("window.refused === true")) == QVariant(true);
        },
        30000));
    QCOMPARE(FServer.Requests.count(path), Before);
    Browser.SetWalking(false);
}

void TestWebEngineBrowser::workerFromBeforeTheWalk()
{
    // A service worker the back-office registered while a person used it,
    // before the walk, which answers item pages from a cache of its own.
    FServer.Route(QStringLiteral("/sw/home"),
                  "<html><body><script>navigator.serviceWorker.register('/sw/worker.js')"
                  ".then(function () { return navigator.serviceWorker.ready; })"
                  ".then(function () { window.ready = true; });</script></body></html>");
    FServer.Route(QStringLiteral("/sw/worker.js"),
                  {200,
                   "self.addEventListener('install', function () { self.skipWaiting(); });"
                   "self.addEventListener('activate', function (e) { e.waitUntil(self.clients.claim()); });"
                   "self.addEventListener('fetch', function (e) {"
                   " if (e.request.url.indexOf('/sw/item') < 0) return;"
                   " e.respondWith(new Response('<html><body><form name=f><input name=x value=cached>"
                   "</form></body></html>', {headers: {'Content-Type': 'text/html'}})); });",
                   {{"Content-Type", "text/javascript"}}});
    FServer.Route(QStringLiteral("/sw/item"),
                  "<html><body><form name=f><input name=x value=server></form></body></html>");
    TWebEngineBrowser Browser;
    QVERIFY(Open(Browser, FServer.URL(QStringLiteral("/sw/home"))));
    QVERIFY(WaitUntil([&] { return RunMainWorld(Browser, QStringLiteral("window.ready === true")) == QVariant(true); },
                      30000));
    Browser.SetWalking(true);
    // Its answer is no answer: the load fails, and the worker goes.
    const TDocumentPtr Cached = Open(Browser, FServer.URL(QStringLiteral("/sw/item")));
    QVERIFY(Cached);
    QCOMPARE(Cached->LoadError, TLoadError::Failed);
    const TDocumentPtr Document = WaitUntil(
        [&] {
            const TDocumentPtr Again = Open(Browser, FServer.URL(QStringLiteral("/sw/item")));
            return Again && Again->LoadError == TLoadError::None;
        }, 30000)
        ? Browser.Document()
        : nullptr;
    QVERIFY(Document);
    QVERIFY(Document->formsItem(QStringLiteral("f")));
    QCOMPARE(Document->formsItem(QStringLiteral("f"))->item(QStringLiteral("x"))->value,
             QStringLiteral("server"));
    QCOMPARE(FServer.Requests.count(QStringLiteral("/sw/item")), 1);
    Browser.SetWalking(false);
}

// The test class is declared in a source file with Q_OBJECT, so the moc output included below has
// to come after the class.
ORVANTA_GUI_TEST_MAIN(TestWebEngineBrowser)
#include "tst_webenginebrowser.moc"
