#include "WebBrowserUrils.h"

namespace orvanta {

QString GetDocumentURL(const IWebBrowser& AWebBrowser)
{
    const TDocumentPtr Document = AWebBrowser.Document();
    return Document ? Document->AsHTMLDocument().URL : QString();
}

QString GetDocumentHTML(const IWebBrowser& AWebBrowser)
{
    const TDocumentPtr Document = AWebBrowser.Document();
    return Document ? Document->AsHTMLDocument().rootOuterHTML : QString();
}

} // namespace orvanta
