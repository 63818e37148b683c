#include "WebBrowserUrils.h"

#include <QCoreApplication>

#include <algorithm>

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
        Reason = QCoreApplication::translate("WebBrowserUrils", "HTTP status %1")
                     .arg(ADocument.HTTPStatus);
        break;
    case TLoadError::Authentication:
        Reason = QCoreApplication::translate("WebBrowserUrils",
                                             "the server asks for a user name and password");
        break;
    case TLoadError::Certificate:
        Reason =
            QCoreApplication::translate("WebBrowserUrils", "the server's certificate was rejected");
        break;
    case TLoadError::None:
    case TLoadError::Failed:
        break;
    }
    if (!ADocument.LoadErrorText.isEmpty())
        Reason = Reason.isEmpty() ? ADocument.LoadErrorText
                                  : QStringLiteral("%1: %2").arg(Reason, ADocument.LoadErrorText);
    if (Reason.isEmpty())
        Reason = QCoreApplication::translate("WebBrowserUrils", "the load failed");
    return QCoreApplication::translate("WebBrowserUrils",
                                       "the page \"%1\" could not be loaded (%2)")
        .arg(ADocument.URL, Reason);
}

bool AsksForPassword(const TDocument& ADocument)
{
    return std::any_of(ADocument.forms.begin(), ADocument.forms.end(), [](const TForm& AForm) {
        return std::any_of(AForm.elements.begin(), AForm.elements.end(),
                           [](const TFormElement& AElement) {
                               return AElement.tagName == QLatin1StringView("INPUT") &&
                                      AElement.type == QLatin1StringView("password");
                           });
    });
}

} // namespace orvanta
