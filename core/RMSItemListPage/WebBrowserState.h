#pragma once

#include "LinkScope.h"
#include "RMSItemPageSink.h"
#include "RMSItemWalkObserver.h"
#include "URLList.h"
#include "WebBrowser.h"

#include <memory>

namespace orvanta {

// The state of a walk between two steps: the kind of page requested last and its
// URL. Each step reads the page loaded for that URL and returns the state for the
// next URL to request, or none when nothing is left to visit.
//
// A URL is finished only once its page was read: a list page when its links were
// entered, an item page when its line was written. A step that fails raises its
// error and finishes nothing, so its URL stays waiting and the same state can read
// the page again.
class IWebBrowserState {
public:
    virtual ~IWebBrowserState() = default;
    // One step for the page the browser shows as the one loaded for RequestedURL().
    // Navigates nowhere: the caller asks the browser for the returned state's URL.
    virtual std::shared_ptr<IWebBrowserState> DocumentComplete(IWebBrowser& AWebBrowser) = 0;
    // The URL whose page the next step reads.
    virtual QString RequestedURL() const = 0;
    virtual TURLKind Kind() const = 0;
};

// What every state of a walk holds: the two URL lists, borrowed from the window
// and outliving every state, the item sink shared by all states of the walk, and
// the walk's observer and link scope, if any (borrowed too; without a scope every
// link is entered). States are made with std::make_shared, since a step may
// return its own state.
class TWebBrowserPageState : public IWebBrowserState,
                             public std::enable_shared_from_this<TWebBrowserPageState> {
public:
    QString RequestedURL() const override { return FRequestedURL; }

protected:
    TWebBrowserPageState(TURLList& AItemListPageURLList, TURLList& AItemPageURLList,
                         std::shared_ptr<IRMSItemPageList> ARMSItemPageList,
                         IRMSItemWalkObserver* AObserver, const QString& ARequestedURL,
                         TLinkScope* ALinkScope)
        : FItemListPageURLList(AItemListPageURLList), FItemPageURLList(AItemPageURLList),
          FRMSItemPageList(std::move(ARMSItemPageList)), FObserver(AObserver),
          FRequestedURL(ARequestedURL), FLinkScope(ALinkScope) {}

    // What comes after a step of AKind: the first waiting item page, else the
    // first waiting list page, else none. A state of the same kind is this one,
    // now standing for the next URL.
    std::shared_ptr<IWebBrowserState> Next(TURLKind AKind);

    TURLList& FItemListPageURLList;
    TURLList& FItemPageURLList;
    std::shared_ptr<IRMSItemPageList> FRMSItemPageList;
    IRMSItemWalkObserver* FObserver;
    QString FRequestedURL;
    TLinkScope* FLinkScope;
};

// An item-list page was requested: the step enters its links. Any link will do;
// a requested list page without one is not what was asked for (an error page, the
// sign-in page) and fails the step. Only the page a walk begins on may have none.
//
// Each step is told to the observer before its URL is finished, so that the lists
// are never ahead of what the observer keeps.
class TWebBrowserLoadItemList final : public TWebBrowserPageState {
public:
    // Stands for the first waiting list URL. AStartPage: its first step reads the
    // page a new walk begins on, as the user opened it, which may have no links;
    // every other list page was requested, the first page of a walk picked up
    // or continued too.
    TWebBrowserLoadItemList(TURLList& AItemListPageURLList, TURLList& AItemPageURLList,
                            std::shared_ptr<IRMSItemPageList> ARMSItemPageList,
                            IRMSItemWalkObserver* AObserver = nullptr, bool AStartPage = false,
                            TLinkScope* ALinkScope = nullptr);
    std::shared_ptr<IWebBrowserState> DocumentComplete(IWebBrowser& AWebBrowser) override;
    TURLKind Kind() const override { return TURLKind::ItemListPage; }

private:
    bool FStartPage;
};

// An item edit page was requested: the step reads the item record and hands it
// to the sink.
class TWebBrowserLoadItem final : public TWebBrowserPageState {
public:
    // Stands for the first waiting item URL.
    TWebBrowserLoadItem(TURLList& AItemListPageURLList, TURLList& AItemPageURLList,
                        std::shared_ptr<IRMSItemPageList> ARMSItemPageList,
                        IRMSItemWalkObserver* AObserver = nullptr,
                        TLinkScope* ALinkScope = nullptr);
    std::shared_ptr<IWebBrowserState> DocumentComplete(IWebBrowser& AWebBrowser) override;
    TURLKind Kind() const override { return TURLKind::ItemPage; }
};

// The state for the first URL the lists hold waiting, in walk order (item pages
// before list pages); none when nothing waits. How a walk that rested goes on.
std::shared_ptr<IWebBrowserState> MakeWebBrowserState(TURLList& AItemListPageURLList,
                                                      TURLList& AItemPageURLList,
                                                      std::shared_ptr<IRMSItemPageList> ARMSItemPageList,
                                                      IRMSItemWalkObserver* AObserver = nullptr,
                                                      TLinkScope* ALinkScope = nullptr);

} // namespace orvanta
