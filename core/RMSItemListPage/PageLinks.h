#pragma once

#include "URLList.h"

#include <QString>

namespace orvanta {

// Both extractors resolve each link against ABaseURL, the page's base address, as
// the browser resolves a live anchor: links the browser did not write out (in a
// comment, <noscript> or <template>) stay relative in the markup. An absolute
// link, and every link when ABaseURL is empty or not absolute, is left as it is.

// Links to further item-list pages in an item-list page's HTML text, trimmed and
// with "&amp;" turned into "&": ascending under the URL comparison, no two equal
// under it, the form met first kept.
TURLArray ExtractItemListPageURLs(const QString& AHTML);
TURLArray ExtractItemListPageURLs(const QString& AHTML, const TURLCollation& ACollation,
                                  const QString& ABaseURL = QString());

// Links to item edit pages in an item-list page's HTML text, trimmed and with
// "&amp;" turned into "&": in page order, repeats kept.
TURLArray ExtractItemPageURLs(const QString& AHTML, const QString& ABaseURL = QString());

// The two patterns, exactly as the back-office's markup is matched.
inline constexpr char16_t ItemListPageURLPattern[] = u"<span class=\"?select\"?><a href=\"([^\"]+)\">";
inline constexpr char16_t ItemPageURLPattern[] = u"<a href=\"([^\"]+)\">\u5909\u66f4</a>";

// Trims characters up to U+0020 from both ends and turns every "&amp;" (any
// letter case) into "&" in one left-to-right pass.
QString CleanLink(QStringView ALink);

} // namespace orvanta
