#pragma once

#include "RMSItemPageSink.h"
#include "URLList.h"
#include "WebBrowser.h"

#include <memory>

namespace orvanta {

// The state of a walk between two document-complete notifications: the kind of
// page requested last. Each notification runs one step, which returns the state
// for the next notification, or none when nothing is left to visit.
//
// A step that fails raises its error and leaves the state usable: what it did
// before the failure stays done (the URL marked visited, links entered), no page
// has been requested, and the next notification goes to the same state.
class IWebBrowserState {
public:
    virtual ~IWebBrowserState() = default;
    virtual std::shared_ptr<IWebBrowserState> DocumentComplete(IWebBrowser& AWebBrowser) = 0;
};

// What every state of a walk holds: the two URL lists, borrowed from the window
// and outliving every state, and the item sink shared by all states of the walk.
// States are made with std::make_shared, since a step may return its own state.
class TWebBrowserPageState : public IWebBrowserState,
                             public std::enable_shared_from_this<TWebBrowserPageState> {
public:
    // Public so that the states can inherit it; the class itself is abstract.
    TWebBrowserPageState(TURLList& AItemListPageURLList, TURLList& AItemPageURLList,
                         std::shared_ptr<IRMSItemPageList> ARMSItemPageList)
        : FItemListPageURLList(AItemListPageURLList), FItemPageURLList(AItemPageURLList),
          FRMSItemPageList(std::move(ARMSItemPageList)) {}

protected:
    TURLList& FItemListPageURLList;
    TURLList& FItemPageURLList;
    std::shared_ptr<IRMSItemPageList> FRMSItemPageList;
};

// An item-list page was requested: the step reads its links and asks for the
// first waiting item page, or else the next list page.
class TWebBrowserLoadItemList final : public TWebBrowserPageState {
public:
    using TWebBrowserPageState::TWebBrowserPageState;
    std::shared_ptr<IWebBrowserState> DocumentComplete(IWebBrowser& AWebBrowser) override;
};

// An item edit page was requested: the step reads the item record, hands it to
// the sink and asks for the next waiting item page, or else the next list page.
class TWebBrowserLoadItem final : public TWebBrowserPageState {
public:
    using TWebBrowserPageState::TWebBrowserPageState;
    std::shared_ptr<IWebBrowserState> DocumentComplete(IWebBrowser& AWebBrowser) override;
};

} // namespace orvanta
