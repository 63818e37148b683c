#include "WebBrowserUrils.h"

namespace orvanta {

QString GetDocumentURL(const IWebBrowser& AWebBrowser)
{
    const TDocumentPtr Document = AWebBrowser.Document();
    return Document ? Document->AsHTMLDocument().URL : QString();
}

QString GetDocumentBaseURL(const IWebBrowser& AWebBrowser)
{
    const TDocumentPtr Document = AWebBrowser.Document();
    if (!Document)
        return QString();
    const TDocument& HTMLDocument = Document->AsHTMLDocument();
    return HTMLDocument.BaseURL.isEmpty() ? HTMLDocument.URL : HTMLDocument.BaseURL;
}

QString GetDocumentHTML(const IWebBrowser& AWebBrowser)
{
    const TDocumentPtr Document = AWebBrowser.Document();
    return Document ? Document->AsHTMLDocument().rootOuterHTML : QString();
}

QString DescribeLoadFailure(const TDocument& ADocument)
{
    QString Reason;
    switch (ADocument.LoadError) {
    case TLoadError::HTTPStatus:
        Reason = QStringLiteral("HTTP status %1").arg(ADocument.HTTPStatus);
        break;
    case TLoadError::Authentication:
        Reason = QStringLiteral("the server asks for a user name and password");
        break;
    case TLoadError::Certificate:
        Reason = QStringLiteral("the server's certificate was rejected");
        break;
    case TLoadError::None:
    case TLoadError::Failed:
        break;
    }
    if (!ADocument.LoadErrorText.isEmpty())
        Reason = Reason.isEmpty() ? ADocument.LoadErrorText
                                  : QStringLiteral("%1: %2").arg(Reason, ADocument.LoadErrorText);
    if (Reason.isEmpty())
        Reason = QStringLiteral("the load failed");
    return QStringLiteral("the page \"%1\" could not be loaded (%2)").arg(ADocument.URL, Reason);
}

} // namespace orvanta
