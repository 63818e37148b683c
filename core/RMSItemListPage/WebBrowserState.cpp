#include "WebBrowserState.h"

#include "Errors.h"
#include "PageLinks.h"
#include "RMSItemPage.h"
#include "WebBrowserUrils.h"

#include <QCoreApplication>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

namespace {

// Enters AURLs into AList; the URLs that were not held before.
TURLArray Enter(TURLList& AList, const TURLArray& AURLs) {
    TURLArray Entered;
    for (const QString& URL : AURLs) {
        if (AList.Add(URL))
            Entered.append(URL);
    }
    return Entered;
}

} // namespace

std::shared_ptr<IWebBrowserState> MakeWebBrowserState(TURLList& AItemListPageURLList,
                                                      TURLList& AItemPageURLList,
                                                      std::shared_ptr<IRMSItemPageList> ARMSItemPageList,
                                                      IRMSItemWalkObserver* AObserver,
                                                      TLinkScope* ALinkScope) {
    if (!AItemPageURLList.IsEmpty())
        return std::make_shared<TWebBrowserLoadItem>(AItemListPageURLList, AItemPageURLList,
                                                     std::move(ARMSItemPageList), AObserver,
                                                     ALinkScope);
    if (!AItemListPageURLList.IsEmpty())
        return std::make_shared<TWebBrowserLoadItemList>(AItemListPageURLList, AItemPageURLList,
                                                         std::move(ARMSItemPageList), AObserver,
                                                         false, ALinkScope);
    return nullptr;
}

std::shared_ptr<IWebBrowserState> TWebBrowserPageState::Next(TURLKind AKind) {
    // Item pages first; each kind in the order of its list.
    TURLList& List = AKind == TURLKind::ItemPage ? FItemPageURLList : FItemListPageURLList;
    const bool SameKind = AKind == TURLKind::ItemPage ? !FItemPageURLList.IsEmpty()
                                                      : FItemPageURLList.IsEmpty();
    if (SameKind) {
        if (List.IsEmpty())
            return nullptr;
        FRequestedURL = List.GetFirstURL();
        return shared_from_this();
    }
    return MakeWebBrowserState(FItemListPageURLList, FItemPageURLList, FRMSItemPageList, FObserver,
                               FLinkScope);
}

TWebBrowserLoadItemList::TWebBrowserLoadItemList(TURLList& AItemListPageURLList,
                                                 TURLList& AItemPageURLList,
                                                 std::shared_ptr<IRMSItemPageList> ARMSItemPageList,
                                                 IRMSItemWalkObserver* AObserver, bool AStartPage,
                                                 TLinkScope* ALinkScope)
    : TWebBrowserPageState(AItemListPageURLList, AItemPageURLList, std::move(ARMSItemPageList),
                           AObserver, AItemListPageURLList.GetFirstURL(), ALinkScope),
      FStartPage(AStartPage) {}

std::shared_ptr<IWebBrowserState>
TWebBrowserLoadItemList::DocumentComplete(IWebBrowser& AWebBrowser) {
    const bool Requested = !FStartPage;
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
            throw EPageError(QCoreApplication::translate("TWebBrowserLoadItemList",
                                                         "No item list can be read: %1.")
                                 .arg(DescribeLoadFailure(*Document)));
        const QString URL = GetDocumentURL(AWebBrowser);
        if (URL.isEmpty())
            throw EPageError(QCoreApplication::translate(
                "TWebBrowserLoadItemList", "No item list can be read: the browser shows no page."));
        throw EPageError(QCoreApplication::translate(
                             "TWebBrowserLoadItemList",
                             "No item list can be read from the page \"%1\": it has no links to "
                             "item-list pages or item pages.")
                             .arg(URL));
    }
    // The page's own URL still waits while its links are entered, so a page that
    // links to itself does not enter itself again. Links off the back-office are
    // not entered at all: the scope keeps them to be told at the end.
    const TURLArray EnteredListPages =
        Enter(FItemListPageURLList, FLinkScope ? FLinkScope->Filter(ItemListPageURLs) : ItemListPageURLs);
    const TURLArray EnteredItems =
        Enter(FItemPageURLList, FLinkScope ? FLinkScope->Filter(ItemPageURLs) : ItemPageURLs);
    // An observer that fails leaves the URL waiting, its links entered: the
    // walk's Continue has the observer keep the step before it goes on.
    if (FObserver) {
        FObserver->LinksEntered(EnteredListPages, EnteredItems);
        FObserver->URLFinished(TURLKind::ItemListPage, FRequestedURL);
    }
    FItemListPageURLList.FinishURL(FRequestedURL);
    FStartPage = false;
    return Next(TURLKind::ItemListPage);
}

TWebBrowserLoadItem::TWebBrowserLoadItem(TURLList& AItemListPageURLList, TURLList& AItemPageURLList,
                                         std::shared_ptr<IRMSItemPageList> ARMSItemPageList,
                                         IRMSItemWalkObserver* AObserver, TLinkScope* ALinkScope)
    : TWebBrowserPageState(AItemListPageURLList, AItemPageURLList, std::move(ARMSItemPageList),
                           AObserver, AItemPageURLList.GetFirstURL(), ALinkScope) {}

std::shared_ptr<IWebBrowserState> TWebBrowserLoadItem::DocumentComplete(IWebBrowser& AWebBrowser) {
    FRMSItemPageList->Add(TRMSItemPage::Parse(AWebBrowser), FObserver);
    if (FObserver) {
        FObserver->LineWritten(FRMSItemPageList->FileLength(), FRMSItemPageList->LastLine());
        FObserver->URLFinished(TURLKind::ItemPage, FRequestedURL);
    }
    FItemPageURLList.FinishURL(FRequestedURL);
    return Next(TURLKind::ItemPage);
}

} // namespace orvanta
