// How a failed load is worded, and that reading a failed page names the failure
// rather than what the error page lacks.

#include "Errors.h"
#include "FakeWebBrowser.h"
#include "RMSItemListPage/RMSItemPage.h"
#include "WebBrowserUrils.h"

#include <QTest>

using namespace orvanta;
using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(orvanta::TLoadError)

class TestLoadFailure final : public QObject {
    Q_OBJECT

private slots:
    void describe_data();
    void describe();
};

void TestLoadFailure::describe_data() {
    QTest::addColumn<TLoadError>("loadError");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("reason");

    QTest::newRow("HTTP status") << TLoadError::HTTPStatus << 500 << QString()
                                 << u"HTTP status 500"_s;
    QTest::newRow("host not found")
        << TLoadError::Failed << 0 << u"host not found"_s << u"host not found"_s;
    QTest::newRow("failed without a reason")
        << TLoadError::Failed << 0 << QString() << u"the load failed"_s;
    QTest::newRow("authentication") << TLoadError::Authentication << 401 << QString()
                                    << u"the server asks for a user name and password"_s;
    QTest::newRow("certificate with the engine's words")
        << TLoadError::Certificate << 0 << u"the certificate has expired"_s
        << u"the server's certificate was rejected: the certificate has expired"_s;
}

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
    const QString Failure = u"the page \"%1\" could not be loaded (%2)"_s.arg(URL, reason);
    QCOMPARE(DescribeLoadFailure(Document), Failure);

    // The item page that did not load is reported as such, not as a page
    // without the item form.
    test::TFakeWebBrowser Browser;
    Browser.Show(std::make_shared<const TDocument>(Document));
    try {
        TRMSItemPage::Parse(Browser);
        QFAIL("a failed load gave a record");
    } catch (const EPageError& Error) {
        QCOMPARE(Error.Message(), u"No item can be read: %1."_s.arg(Failure));
    }
}

QTEST_GUILESS_MAIN(TestLoadFailure)
#include "tst_loadfailure.moc"
