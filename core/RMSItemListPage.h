#pragma once

// The walk over the back-office's pages: URL work lists, link extractors, form
// field reading, the item record, the item sink and the page states.

#include "RMSItemListPage/FormFields.h"
#include "RMSItemListPage/PageLinks.h"
#include "RMSItemListPage/RMSItemPage.h"
#include "RMSItemListPage/RMSItemPageSink.h"
#include "RMSItemListPage/URLList.h"
#include "RMSItemListPage/WebBrowserState.h"
