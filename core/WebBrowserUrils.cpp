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

} // namespace orvanta
