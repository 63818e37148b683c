#include "WebBrowserState.h"

#include "Errors.h"
#include "PageLinks.h"
#include "RMSItemPage.h"
#include "WebBrowserUrils.h"

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

std::shared_ptr<IWebBrowserState>
TWebBrowserLoadItemList::DocumentComplete(IWebBrowser& AWebBrowser) {
    // Start empties the lists, so only the page a walk begins on is read with
    // nothing finished yet; every later one was asked for as an item-list page.
    const bool Requested = FItemListPageURLList.FinishedCount() > 0;
    // Marked before the links are read, so that a page linking to itself does not
    // enter its own address again.
    FItemListPageURLList.FinishFirstUrl();
    const QString HTML = GetDocumentHTML(AWebBrowser);
    const QString BaseURL = GetDocumentBaseURL(AWebBrowser);
    const TURLArray ItemListPageURLs =
        ExtractItemListPageURLs(HTML, FItemListPageURLList.Collation(), BaseURL);
    const TURLArray ItemPageURLs = ExtractItemPageURLs(HTML, BaseURL);
    // A requested list page that links nowhere stands in for one that did not come:
    // the error page of a failed load, or the sign-in page once the session has
    // ended. Going on would end the walk as finished with items left out.
    if (Requested && ItemListPageURLs.isEmpty() && ItemPageURLs.isEmpty()) {
        if (const TDocumentPtr Document = AWebBrowser.Document();
            Document && Document->LoadError != TLoadError::None)
            throw EPageError(u"No item list can be read: %1."_s.arg(DescribeLoadFailure(*Document)));
        const QString URL = GetDocumentURL(AWebBrowser);
        if (URL.isEmpty())
            throw EPageError(u"No item list can be read: the browser shows no page."_s);
        throw EPageError(u"No item list can be read from the page \"%1\": it has no links to "
                         u"item-list pages or item pages."_s.arg(URL));
    }
    FItemListPageURLList.Add(ItemListPageURLs);
    FItemPageURLList.Add(ItemPageURLs);

    if (!FItemPageURLList.IsEmpty()) {
        AWebBrowser.Navigate(FItemPageURLList.GetFirstURL());
        return std::make_shared<TWebBrowserLoadItem>(FItemListPageURLList, FItemPageURLList,
                                                     FRMSItemPageList);
    }
    if (FItemListPageURLList.IsEmpty())
        return nullptr;
    AWebBrowser.Navigate(FItemListPageURLList.GetFirstURL());
    return shared_from_this();
}

std::shared_ptr<IWebBrowserState> TWebBrowserLoadItem::DocumentComplete(IWebBrowser& AWebBrowser) {
    FItemPageURLList.FinishFirstUrl();
    FRMSItemPageList->Add(TRMSItemPage::Parse(AWebBrowser));

    if (!FItemPageURLList.IsEmpty()) {
        AWebBrowser.Navigate(FItemPageURLList.GetFirstURL());
        return shared_from_this();
    }
    if (FItemListPageURLList.IsEmpty())
        return nullptr;
    AWebBrowser.Navigate(FItemListPageURLList.GetFirstURL());
    return std::make_shared<TWebBrowserLoadItemList>(FItemListPageURLList, FItemPageURLList,
                                                     FRMSItemPageList);
}

} // namespace orvanta
