#pragma once

#include "URLList.h"

#include <QString>

namespace orvanta {

// Links to further item-list pages in an item-list page's HTML text, trimmed and
// with "&amp;" turned into "&": ascending under the URL comparison, no two equal
// under it, the form met first kept.
TURLArray ExtractItemListPageURLs(const QString& AHTML);
TURLArray ExtractItemListPageURLs(const QString& AHTML, const TURLCollation& ACollation);

// Links to item edit pages in an item-list page's HTML text, trimmed and with
// "&amp;" turned into "&": in page order, repeats kept.
TURLArray ExtractItemPageURLs(const QString& AHTML);

// The two patterns, exactly as the back-office's markup is matched.
inline constexpr char16_t ItemListPageURLPattern[] = u"<span class=\"?select\"?><a href=\"([^\"]+)\">";
inline constexpr char16_t ItemPageURLPattern[] = u"<a href=\"([^\"]+)\">\u5909\u66f4</a>";

// Calls AOnMatch with capture group 1 of every non-overlapping match of APattern
// in AText, searched case-insensitively as Unicode text. The pattern is compiled
// anew on each call.
template <typename F>
void ForEachCapture(const char16_t* APattern, const QString& AText, F&& AOnMatch);

// Trims characters up to U+0020 from both ends and turns every "&amp;" (any
// letter case) into "&" in one left-to-right pass.
QString CleanLink(QStringView ALink);

namespace detail {
using TCaptureCallback = void (*)(void* AContext, QStringView ACapture);
void ForEachCapture(const char16_t* APattern, const QString& AText, TCaptureCallback ACallback,
                    void* AContext);
} // namespace detail

template <typename F>
void ForEachCapture(const char16_t* APattern, const QString& AText, F&& AOnMatch)
{
    detail::ForEachCapture(
        APattern, AText,
        [](void* AContext, QStringView ACapture) { (*static_cast<F*>(AContext))(ACapture); },
        &AOnMatch);
}

} // namespace orvanta
