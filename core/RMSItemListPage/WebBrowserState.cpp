#include "WebBrowserState.h"

#include "PageLinks.h"
#include "RMSItemPage.h"
#include "WebBrowserUrils.h"

namespace orvanta {

TWebBrowserLoadItemList::TWebBrowserLoadItemList(TURLList& AItemListPageURLList,
                                                 TURLList& AItemPageURLList,
                                                 std::shared_ptr<IRMSItemPageList> ARMSItemPageList)
    : FItemListPageURLList(AItemListPageURLList), FItemPageURLList(AItemPageURLList),
      FRMSItemPageList(std::move(ARMSItemPageList)) {}

std::shared_ptr<IWebBrowserState>
TWebBrowserLoadItemList::DocumentComplete(IWebBrowser& AWebBrowser) {
    // Marked before the links are read, so that a page linking to itself does not
    // enter its own address again.
    FItemListPageURLList.FinishFirstUrl();
    const QString HTML = GetDocumentHTML(AWebBrowser);
    FItemListPageURLList.Add(ExtractItemListPageURLs(HTML, FItemListPageURLList.Collation()));
    FItemPageURLList.Add(ExtractItemPageURLs(HTML));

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

TWebBrowserLoadItem::TWebBrowserLoadItem(TURLList& AItemListPageURLList, TURLList& AItemPageURLList,
                                         std::shared_ptr<IRMSItemPageList> ARMSItemPageList)
    : FItemListPageURLList(AItemListPageURLList), FItemPageURLList(AItemPageURLList),
      FRMSItemPageList(std::move(ARMSItemPageList)) {}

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
