/*
 * Turns what a browser holds or reports into plain values and into messages for the user. The
 * document readers take the browser's current document and give an empty string when it is null. A
 * failed load is worded in layers: a status or engine text becomes a reason, and the reason is set
 * into a sentence naming the page. The texts go through QCoreApplication::translate under one
 * context string, which is part of the key a translation is found by, so changing it in one place
 * loses that text's translations. Nothing here keeps state between calls.
 */
#include "WebBrowserUrils.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>

namespace orvanta {

QString GetDocumentURL(const IWebBrowser& AWebBrowser)
{
    // Document() is asked once and its result kept, so that the null test and the read concern the
    // same document even if the browser moves on to another.
    const TDocumentPtr Document = AWebBrowser.Document();
    return Document ? Document->AsHTMLDocument().URL : QString();
}

QString GetDocumentBaseURL(const IWebBrowser& AWebBrowser)
{
    const TDocumentPtr Document = AWebBrowser.Document();
    if (!Document)
        return QString();
    const TDocument& HTMLDocument = Document->AsHTMLDocument();
    // An empty BaseURL counts as not given, so callers get an address to resolve against whenever
    // the document has one.
    return HTMLDocument.BaseURL.isEmpty() ? HTMLDocument.URL : HTMLDocument.BaseURL;
}

QString GetDocumentHTML(const IWebBrowser& AWebBrowser)
{
    const TDocumentPtr Document = AWebBrowser.Document();
    return Document ? Document->AsHTMLDocument().rootOuterHTML : QString();
}

QString DescribeLoadFailure(const TDocument& ADocument)
{
    // Stays empty for None and Failed, which have no words of their own; the two steps after the
    // switch rely on that.
    QString Reason;
    switch (ADocument.LoadError) {
    case TLoadError::HTTPStatus:
        // Status 404 gives "HTTP status 404 (not found)", so the finished message ends in nested
        // brackets.
        Reason = QCoreApplication::translate("WebBrowserUrils", "HTTP status %1")
                     .arg(DescribeHTTPStatus(ADocument.HTTPStatus));
        break;
    case TLoadError::Authentication:
        Reason = QCoreApplication::translate("WebBrowserUrils",
                                             "the server asks for a user name and password");
        break;
    case TLoadError::Certificate:
        Reason =
            QCoreApplication::translate("WebBrowserUrils", "the server's certificate was rejected");
        break;
    // Listed by name instead of under a default, so that a compiler checking switches over enums
    // can point here when a new kind of error is added.
    case TLoadError::None:
    case TLoadError::Failed:
        break;
    }
    // The document's own text refines a reason found above, joined by a colon, or stands alone
    // when there is none. The generic words below are used only when both are missing.
    if (!ADocument.LoadErrorText.isEmpty())
        Reason = Reason.isEmpty() ? ADocument.LoadErrorText
                                  : QStringLiteral("%1: %2").arg(Reason, ADocument.LoadErrorText);
    if (Reason.isEmpty())
        Reason = QCoreApplication::translate("WebBrowserUrils", "the load failed");
    // Both values go into a single arg call, which fills the markers in one pass. With chained
    // calls an address containing "%2F" would have its "%2" taken for the second marker and
    // replaced by the reason.
    return QCoreApplication::translate("WebBrowserUrils",
                                       "the page \"%1\" could not be loaded (%2)")
        .arg(ADocument.URL, Reason);
}

QString DescribeEngineError(int AErrorCode, const QString& AEngineText)
{
    // A code listed here returns at once, and neither its number nor AEngineText reaches the user.
    // Codes sharing a label can't be told apart in the message.
    switch (AErrorCode) {
    case -105: // name not resolved
    case -137: // name resolution failed
        return QCoreApplication::translate("WebBrowserUrils", "host not found");
    case -102:
        return QCoreApplication::translate("WebBrowserUrils", "connection refused");
    case -101:
        return QCoreApplication::translate("WebBrowserUrils", "connection reset");
    case -100:
        return QCoreApplication::translate("WebBrowserUrils", "connection closed");
    case -103:
    case -104:
        return QCoreApplication::translate("WebBrowserUrils", "the connection failed");
    case -7:
    case -118:
        return QCoreApplication::translate("WebBrowserUrils", "timed out");
    case -106:
        return QCoreApplication::translate("WebBrowserUrils", "no network connection");
    case -21:
        return QCoreApplication::translate("WebBrowserUrils", "the network changed");
    case -109:
        return QCoreApplication::translate("WebBrowserUrils", "address unreachable");
    case -130:
        return QCoreApplication::translate("WebBrowserUrils", "the proxy server cannot be reached");
    case -324:
        return QCoreApplication::translate("WebBrowserUrils", "empty response");
    case -310:
        return QCoreApplication::translate("WebBrowserUrils", "too many redirects");
    case -3:
        return QCoreApplication::translate("WebBrowserUrils", "the load was stopped");
    case -6:
        return QCoreApplication::translate("WebBrowserUrils", "file not found");
    case -10:
        return QCoreApplication::translate("WebBrowserUrils", "access denied");
    case -312:
        return QCoreApplication::translate("WebBrowserUrils", "the port is not allowed");
    case -107:
    case -113:
        return QCoreApplication::translate("WebBrowserUrils",
                                           "no secure connection could be made with the server");
    case -200:
    case -210:
        return QCoreApplication::translate("WebBrowserUrils",
                                           "the certificate was issued for another server name");
    case -201:
        return QCoreApplication::translate("WebBrowserUrils",
                                           "the certificate has expired or is not valid yet");
    case -202:
        return QCoreApplication::translate(
            "WebBrowserUrils", "the certificate was issued by an authority that is not trusted");
    case -206:
        return QCoreApplication::translate("WebBrowserUrils", "the certificate was revoked");
    case -203:
    case -207:
    case -208:
    case -211:
    case -212:
    case -213:
        return QCoreApplication::translate("WebBrowserUrils", "the certificate is not valid");
    default:
        break;
    }
    // Trimming comes first so that leading blanks don't hide the five-character prefix. An
    // unlisted code -999 with " net::ERR_X " ends as "the browser engine's error -999 (ERR_X)".
    QString Text = AEngineText.trimmed();
    if (Text.startsWith(QLatin1StringView("net::")))
        Text.remove(0, 5);
    // Also reached when the text was nothing but blanks or the bare prefix; the number is then all
    // there is to show.
    if (Text.isEmpty())
        return QCoreApplication::translate("WebBrowserUrils", "the browser engine's error %1")
            .arg(AErrorCode);
    return QCoreApplication::translate("WebBrowserUrils", "the browser engine's error %1 (%2)")
        .arg(QString::number(AErrorCode), Text);
}

QString DescribeHTTPStatus(int AStatus)
{
    QString Meaning;
    switch (AStatus) {
    case 400:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "bad request");
        break;
    case 401:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "sign-in required");
        break;
    case 403:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "access forbidden");
        break;
    case 404:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "not found");
        break;
    case 408:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "the server timed out");
        break;
    case 410:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "gone");
        break;
    case 429:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "too many requests");
        break;
    case 500:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "internal server error");
        break;
    case 502:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "bad gateway");
        break;
    case 504:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "gateway timeout");
        break;
    case 503:
        Meaning = QCoreApplication::translate("WebBrowserUrils", "service unavailable");
        break;
    // Other codes get words by their class: 418 reads "418 (the server refused the request)" and
    // 507 "507 (server error)". Anything outside 400 to 599, such as 302 or 0, leaves Meaning
    // empty and comes back as the bare number.
    default:
        if (AStatus >= 400 && AStatus < 500)
            Meaning =
                QCoreApplication::translate("WebBrowserUrils", "the server refused the request");
        else if (AStatus >= 500 && AStatus < 600)
            Meaning = QCoreApplication::translate("WebBrowserUrils", "server error");
        break;
    }
    if (Meaning.isEmpty())
        return QString::number(AStatus);
    // The third argument is a note for translators, since the pattern alone doesn't say what its
    // two markers hold.
    return QCoreApplication::translate("WebBrowserUrils", "%1 (%2)",
                                       "an HTTP status and its meaning")
        .arg(QString::number(AStatus), Meaning);
}

bool AsksForPassword(const TDocument& ADocument)
{
    // Stops at the first match; a document without forms gives false, and a password field that
    // belongs to none of the listed forms goes unnoticed.
    return std::any_of(ADocument.forms.begin(), ADocument.forms.end(), [](const TForm& AForm) {
        return std::any_of(AForm.elements.begin(), AForm.elements.end(),
                           [](const TFormElement& AElement) {
                               // Both comparisons are case-sensitive, so they count on elements
                               // carrying the tag name in capitals and the type in small letters.
                               return AElement.tagName == QLatin1StringView("INPUT") &&
                                      AElement.type == QLatin1StringView("password");
                           });
    });
}

bool SameDocumentAddress(const QString& A, const QString& B)
{
    // Besides saving the parsing, this lets two identical texts match even when they are empty or
    // not valid addresses, which the test below would turn down.
    if (A == B)
        return true;
    const QUrl URLA(A);
    const QUrl URLB(B);
    // Parsing evens out the letter case of scheme and host, but not of the path: host SHOP with
    // /a#top equals host shop with /a, while /a and /A stay different. An address that doesn't
    // parse matches only its exact copy.
    return URLA.isValid() && URLB.isValid()
        && URLA.adjusted(QUrl::RemoveFragment) == URLB.adjusted(QUrl::RemoveFragment);
}

} // namespace orvanta
