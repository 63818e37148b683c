// How a failed load is worded, and that reading a failed page names the failure
// rather than what the error page lacks.

#include "Errors.h"
#include "FakeWebBrowser.h"
#include "RMSItemListPage/RMSItemPage.h"
#include "WebBrowserUrils.h"

#include <QTest>

using namespace orvanta;
using namespace Qt::Literals::StringLiterals;

// The metatype declaration lets a TLoadError travel inside a QVariant, which
// addColumn<TLoadError>() and QFETCH need for the test table. It stands at global scope with the
// qualified name, because the macro specialises a template of Qt's and cannot be used inside a
// namespace.
Q_DECLARE_METATYPE(orvanta::TLoadError)

class TestLoadFailure final : public QObject {
    Q_OBJECT

private slots:
    void describe_data();
    void describe();
    void engineError_data();
    void engineError();
    void httpStatus_data();
    void httpStatus();
};

void TestLoadFailure::describe_data() {
    QTest::addColumn<TLoadError>("loadError");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("reason");

    // For an HTTP error the number decides the wording. The engine's text is left empty here, so
    // the reason has to come from the status alone.
    QTest::newRow("HTTP status") << TLoadError::HTTPStatus << 500 << QString()
                                 << u"HTTP status 500 (internal server error)"_s;
    QTest::newRow("host not found")
        << TLoadError::Failed << 0 << u"host not found"_s << u"host not found"_s;
    // With neither a status nor any text from the engine, a general phrase stands in, so the
    // brackets of the message are never left empty.
    QTest::newRow("failed without a reason")
        << TLoadError::Failed << 0 << QString() << u"the load failed"_s;
    QTest::newRow("authentication") << TLoadError::Authentication << 401 << QString()
                                    << u"the server asks for a user name and password"_s;
    // The engine's text does not replace the fixed words here but follows them after a colon,
    // unlike in the "host not found" row, where it is the whole reason.
    QTest::newRow("certificate with the engine's words")
        << TLoadError::Certificate << 0 << u"the certificate has expired"_s
        << u"the server's certificate was rejected: the certificate has expired"_s;
}

// Each row is checked twice with the same document: first the description itself, then the message
// TRMSItemPage::Parse() raises when the browser shows that document.
void TestLoadFailure::describe() {
    QFETCH(TLoadError, loadError);
    QFETCH(int, httpStatus);
    QFETCH(QString, errorText);
    QFETCH(QString, reason);

    // A "%1" in the address must not pick up the reason.
    const QString URL = u"https://backoffice.example.com/rms/item/edit?id=%1&x=%2"_s;
    TDocument Document = test::MakeHTMLDocument(URL, u"<html><body>error</body></html>"_s);
    Document.LoadError = loadError;
    Document.HTTPStatus = httpStatus;
    Document.LoadErrorText = errorText;
    // Both values go into one arg() call, which fills the two places in a single pass. With
    // arg(URL).arg(reason) the second call would look for the lowest marker left and put the
    // reason into the "%1" that came in with the address.
    const QString Failure = u"the page \"%1\" could not be loaded (%2)"_s.arg(URL, reason);
    QCOMPARE(DescribeLoadFailure(Document), Failure);

    // The item page that did not load is reported as such, not as a page
    // without the item form.
    test::TFakeWebBrowser Browser;
    Browser.Show(std::make_shared<const TDocument>(Document));
    try {
        TRMSItemPage::Parse(Browser);
        // Reached only when Parse() returned normally. An exception of another type is not caught
        // here and fails the test as well.
        QFAIL("a failed load gave a record");
    } catch (const EPageError& Error) {
        QCOMPARE(Error.Message(), u"No item can be read: %1."_s.arg(Failure));
    }
}

// The engine's errors a user meets are said in words of ours (which the
// translation catalogue holds); only an error without them quotes the engine.
void TestLoadFailure::engineError_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("engineText");
    QTest::addColumn<QString>("reason");

    // Several engine codes may share one phrase: -105 and -137 both read "host not found", just as
    // -7 and -118 below both read "timed out".
    QTest::newRow("name not resolved")
        << -105 << u"net::ERR_NAME_NOT_RESOLVED"_s << u"host not found"_s;
    QTest::newRow("name resolution failed")
        << -137 << u"net::ERR_NAME_RESOLUTION_FAILED"_s << u"host not found"_s;
    QTest::newRow("refused") << -102 << u"net::ERR_CONNECTION_REFUSED"_s << u"connection refused"_s;
    QTest::newRow("reset") << -101 << u"net::ERR_CONNECTION_RESET"_s << u"connection reset"_s;
    QTest::newRow("timed out") << -7 << u"net::ERR_TIMED_OUT"_s << u"timed out"_s;
    QTest::newRow("connection timed out")
        << -118 << u"net::ERR_CONNECTION_TIMED_OUT"_s << u"timed out"_s;
    QTest::newRow("certificate for another name")
        << -200 << u"net::ERR_CERT_COMMON_NAME_INVALID"_s
        << u"the certificate was issued for another server name"_s;
    QTest::newRow("certificate expired") << -201 << u"net::ERR_CERT_DATE_INVALID"_s
                                         << u"the certificate has expired or is not valid yet"_s;
    QTest::newRow("certificate of an unknown authority")
        << -202 << u"net::ERR_CERT_AUTHORITY_INVALID"_s
        << u"the certificate was issued by an authority that is not trusted"_s;
    QTest::newRow("certificate revoked")
        << -206 << u"net::ERR_CERT_REVOKED"_s << u"the certificate was revoked"_s;
    // An unlisted code keeps its number and quotes the engine's name for it without the "net::"
    // prefix.
    QTest::newRow("no words of ours") << -999 << u"net::ERR_SOMETHING_NEW"_s
                                      << u"the browser engine's error -999 (ERR_SOMETHING_NEW)"_s;
    // Text of blanks counts as no text, so the brackets are dropped along with it.
    QTest::newRow("no words at all") << -998 << u" "_s << u"the browser engine's error -998"_s;
}

void TestLoadFailure::engineError() {
    QFETCH(int, code);
    QFETCH(QString, engineText);
    QFETCH(QString, reason);
    QCOMPARE(DescribeEngineError(code, engineText), reason);
}

// Statuses with words of their own come first, then the fallbacks by class: 418 gets the general
// 4xx phrase and 599 the general 5xx one. A status that is no error, such as 302, is given as the
// bare number.
void TestLoadFailure::httpStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("described");

    QTest::newRow("404") << 404 << u"404 (not found)"_s;
    QTest::newRow("429") << 429 << u"429 (too many requests)"_s;
    QTest::newRow("503") << 503 << u"503 (service unavailable)"_s;
    QTest::newRow("another 4xx") << 418 << u"418 (the server refused the request)"_s;
    QTest::newRow("another 5xx") << 599 << u"599 (server error)"_s;
    QTest::newRow("not an error") << 302 << u"302"_s;
}

void TestLoadFailure::httpStatus() {
    QFETCH(int, status);
    QFETCH(QString, described);
    QCOMPARE(DescribeHTTPStatus(status), described);
}

QTEST_GUILESS_MAIN(TestLoadFailure)
#include "tst_loadfailure.moc"
