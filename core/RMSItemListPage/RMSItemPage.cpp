/*
 * Turns the item form of the page shown in the browser into a plain record, and records into CSV
 * text. A single table, pairing each form field name with the member that holds it, drives
 * reading, the header line and the record line, so the three cannot disagree about names or column
 * order. Parse fills a record through that table, while the header, record and free-form lines all
 * go through one joining template and therefore share the same quoting rule. Nothing here touches
 * a file or adds a line end.
 */
#include "RMSItemPage.h"

#include "Errors.h"
#include "FormFields.h"
#include "WebBrowserUrils.h"

#include <QCoreApplication>

#include <algorithm>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

// The order of the entries is the column order, so moving one changes both header and data lines.
// The array's size is fixed by FieldCount: with too few entries it would still compile, leaving an
// empty name and a null member pointer at the end, which Parse and ToCSV must not dereference.
// Adding a field means changing the member, this table and FieldCount together.
const std::array<TRMSItemPageField, TRMSItemPage::FieldCount> TRMSItemPage::Fields = {{
    TRMSItemPageField{u"mng_number"_s, &TRMSItemPage::mng_number},
    TRMSItemPageField{u"item_number"_s, &TRMSItemPage::item_number},
    TRMSItemPageField{u"item_name"_s, &TRMSItemPage::item_name},
    TRMSItemPageField{u"catch_copy"_s, &TRMSItemPage::catch_copy},
    TRMSItemPageField{u"mobile_catch_copy"_s, &TRMSItemPage::mobile_catch_copy},
    TRMSItemPageField{u"price"_s, &TRMSItemPage::price},
    TRMSItemPageField{u"dual_price_id"_s, &TRMSItemPage::dual_price_id},
    TRMSItemPageField{u"regular_price_type"_s, &TRMSItemPage::regular_price_type},
    TRMSItemPageField{u"regular_price"_s, &TRMSItemPage::regular_price},
    TRMSItemPageField{u"tax_flag"_s, &TRMSItemPage::tax_flag},
    TRMSItemPageField{u"postage_flag"_s, &TRMSItemPage::postage_flag},
    TRMSItemPageField{u"soryo_kbn1"_s, &TRMSItemPage::soryo_kbn1},
    TRMSItemPageField{u"soryo_kbn2"_s, &TRMSItemPage::soryo_kbn2},
    TRMSItemPageField{u"postage"_s, &TRMSItemPage::postage},
    TRMSItemPageField{u"daibiki_flag"_s, &TRMSItemPage::daibiki_flag},
    TRMSItemPageField{u"noshi_flag"_s, &TRMSItemPage::noshi_flag},
    TRMSItemPageField{u"sell_flag"_s, &TRMSItemPage::sell_flag},
    TRMSItemPageField{u"release_date_year"_s, &TRMSItemPage::release_date_year},
    TRMSItemPageField{u"release_date_month"_s, &TRMSItemPage::release_date_month},
    TRMSItemPageField{u"release_date_day"_s, &TRMSItemPage::release_date_day},
    TRMSItemPageField{u"panf_flag"_s, &TRMSItemPage::panf_flag},
    TRMSItemPageField{u"ask_flag"_s, &TRMSItemPage::ask_flag},
    TRMSItemPageField{u"stock_notify_flag"_s, &TRMSItemPage::stock_notify_flag},
    TRMSItemPageField{u"sale_stime_year"_s, &TRMSItemPage::sale_stime_year},
    TRMSItemPageField{u"sale_stime_month"_s, &TRMSItemPage::sale_stime_month},
    TRMSItemPageField{u"sale_stime_day"_s, &TRMSItemPage::sale_stime_day},
    TRMSItemPageField{u"sale_stime_hour"_s, &TRMSItemPage::sale_stime_hour},
    TRMSItemPageField{u"sale_stime_min"_s, &TRMSItemPage::sale_stime_min},
    TRMSItemPageField{u"sale_etime_year"_s, &TRMSItemPage::sale_etime_year},
    TRMSItemPageField{u"sale_etime_month"_s, &TRMSItemPage::sale_etime_month},
    TRMSItemPageField{u"sale_etime_day"_s, &TRMSItemPage::sale_etime_day},
    TRMSItemPageField{u"sale_etime_hour"_s, &TRMSItemPage::sale_etime_hour},
    TRMSItemPageField{u"sale_etime_min"_s, &TRMSItemPage::sale_etime_min},
    TRMSItemPageField{u"units_type"_s, &TRMSItemPage::units_type},
    TRMSItemPageField{u"units"_s, &TRMSItemPage::units},
    TRMSItemPageField{u"inventory_type"_s, &TRMSItemPage::inventory_type},
    TRMSItemPageField{u"inventory"_s, &TRMSItemPage::inventory},
    TRMSItemPageField{u"nokori"_s, &TRMSItemPage::nokori},
    TRMSItemPageField{u"restore_inventory_flag"_s, &TRMSItemPage::restore_inventory_flag},
    TRMSItemPageField{u"backorder_flag"_s, &TRMSItemPage::backorder_flag},
    TRMSItemPageField{u"normal_delvdate_id"_s, &TRMSItemPage::normal_delvdate_id},
    TRMSItemPageField{u"catalog_caption"_s, &TRMSItemPage::catalog_caption},
    TRMSItemPageField{u"mobile_caption"_s, &TRMSItemPage::mobile_caption},
    TRMSItemPageField{u"smart_caption"_s, &TRMSItemPage::smart_caption},
    TRMSItemPageField{u"display_caption"_s, &TRMSItemPage::display_caption},
    TRMSItemPageField{u"image_url1"_s, &TRMSItemPage::image_url1},
    TRMSItemPageField{u"image_alt1"_s, &TRMSItemPage::image_alt1},
    TRMSItemPageField{u"image_url2"_s, &TRMSItemPage::image_url2},
    TRMSItemPageField{u"image_alt2"_s, &TRMSItemPage::image_alt2},
    TRMSItemPageField{u"image_url3"_s, &TRMSItemPage::image_url3},
    TRMSItemPageField{u"image_alt3"_s, &TRMSItemPage::image_alt3},
    TRMSItemPageField{u"image_search_url"_s, &TRMSItemPage::image_search_url},
    TRMSItemPageField{u"movie_url"_s, &TRMSItemPage::movie_url},
    TRMSItemPageField{u"genre_id"_s, &TRMSItemPage::genre_id},
    TRMSItemPageField{u"tag_id"_s, &TRMSItemPage::tag_id},
    TRMSItemPageField{u"rcatalogid_type"_s, &TRMSItemPage::rcatalogid_type},
    TRMSItemPageField{u"rcatalog_id"_s, &TRMSItemPage::rcatalog_id},
    TRMSItemPageField{u"catalogId_exemption_reason"_s, &TRMSItemPage::catalogId_exemption_reason},
    TRMSItemPageField{u"plural_item_page"_s, &TRMSItemPage::plural_item_page},
    TRMSItemPageField{u"category_1"_s, &TRMSItemPage::category_1},
    TRMSItemPageField{u"category_2"_s, &TRMSItemPage::category_2},
    TRMSItemPageField{u"category_3"_s, &TRMSItemPage::category_3},
    TRMSItemPageField{u"category_4"_s, &TRMSItemPage::category_4},
    TRMSItemPageField{u"category_5"_s, &TRMSItemPage::category_5},
    TRMSItemPageField{u"item_weight"_s, &TRMSItemPage::item_weight},
    TRMSItemPageField{u"limited_flag"_s, &TRMSItemPage::limited_flag},
    TRMSItemPageField{u"limited_passwd"_s, &TRMSItemPage::limited_passwd},
    TRMSItemPageField{u"depot_flag"_s, &TRMSItemPage::depot_flag},
    TRMSItemPageField{u"ha_name"_s, &TRMSItemPage::ha_name},
    TRMSItemPageField{u"va_name"_s, &TRMSItemPage::va_name},
    TRMSItemPageField{u"inventory_disp_type"_s, &TRMSItemPage::inventory_disp_type},
    TRMSItemPageField{u"inventory_disp"_s, &TRMSItemPage::inventory_disp},
}};

namespace {

const QString ItemFormName = u"regist_newitem"_s;

// Space counts as a reason to quote, so "red shoe" is enclosed while "red-shoe" is not. The range
// starts at U+0001, so a zero unit alone does not cause quoting, and an empty value gets no
// quotes.
bool NeedsQuotes(QStringView AValue) {
    for (const QChar Char : AValue) {
        const char16_t Unit = Char.unicode();
        if ((Unit >= 0x0001 && Unit <= 0x0020) || Unit == u'"' || Unit == u',')
            return true;
    }
    return false;
}

// Writes at AOut and returns the position just past the last unit written, which lets the caller
// chain values. The caller must provide room for twice the value's length plus two. For example,
// the three units a"b become the six units "a""b".
char16_t* WriteCSVValue(char16_t* AOut, QStringView AValue) {
    const char16_t* In = AValue.utf16();
    const char16_t* const End = In + AValue.size();
    // The plain copy is only right because a value without quotes to enclose it also holds no
    // quote to double.
    if (!NeedsQuotes(AValue))
        return std::copy(In, End, AOut);
    *AOut++ = u'"';
    // Line breaks inside a value are copied as they are, so one record can span several text
    // lines.
    for (; In != End; ++In) {
        if (*In == u'"')
            *AOut++ = u'"';
        *AOut++ = *In;
    }
    *AOut++ = u'"';
    return AOut;
}

// Written straight into a buffer sized for the worst case (every unit a quote to
// double, every value enclosed) and cut to length: one allocation per line.
template <typename F> QString JoinCSV(F&& AValueAt, std::size_t ACount = TRMSItemPage::FieldCount) {
    // Starts with the separators, one fewer than the values. For the two values a and b,c the
    // bound is 1 + 4 + 8 = 13 units, of which a,"b,c" uses 7.
    qsizetype MaxSize = qsizetype(ACount) - 1;
    // AValueAt is called twice for each index, here and when writing, and must return the same
    // text both times, or the buffer could be too small.
    for (std::size_t i = 0; i < ACount; ++i)
        MaxSize += 2 * AValueAt(i).size() + 2;
    // With no values the sum is -1, hence the clamp to zero. The contents are uninitialized until
    // written, so the unused tail must be cut off below.
    QString Line(std::max<qsizetype>(MaxSize, 0), Qt::Uninitialized);
    char16_t* const Begin = reinterpret_cast<char16_t*>(Line.data());
    char16_t* Out = Begin;
    for (std::size_t i = 0; i < ACount; ++i) {
        if (i > 0)
            *Out++ = u',';
        Out = WriteCSVValue(Out, AValueAt(i));
    }
    Line.truncate(Out - Begin);
    return Line;
}

} // namespace

// Looks the form up first and asks about a load error only when it is absent, so a document that
// reports an error but still contains the form is read normally. Either every field is read or an
// exception leaves the caller without a record.
TRMSItemPage TRMSItemPage::Parse(const IWebBrowser& AWebBrowser) {
    const TDocumentPtr Document = AWebBrowser.Document();
    if (!Document)
        throw EPageError(QCoreApplication::translate(
                             "TRMSItemPage",
                             "No item can be read: the browser holds no document, so there is no "
                             "form \"%1\" to read.")
                             .arg(ItemFormName));
    const TForm* Form = GetFormElement(*Document, ItemFormName);
    if (!Form && Document->LoadError != TLoadError::None)
        throw EPageError(QCoreApplication::translate("TRMSItemPage", "No item can be read: %1.")
                             .arg(DescribeLoadFailure(*Document)));
    // Both arguments go into one arg call, which substitutes in a single pass. With chained calls,
    // a URL holding an escape such as %1F would have its %1 taken for a place marker.
    if (!Form)
        throw EPageError(
            QCoreApplication::translate(
                "TRMSItemPage", "No item can be read from the page \"%1\": it has no form \"%2\".")
                .arg(Document->URL, ItemFormName));

    TRMSItemPage Result;
    for (const TRMSItemPageField& Field : Fields)
        Result.*Field.Member = GetFormValue(*Form, Field.Name);
    return Result;
}

// The views point into this record's own strings, which outlive the join, so no value is copied
// before it reaches the line.
QString TRMSItemPage::ToCSV() const {
    return JoinCSV([this](std::size_t i) -> QStringView { return this->*Fields[i].Member; });
}

QString TRMSItemPage::CSVHeaderString() {
    return JoinCSV([](std::size_t i) -> QStringView { return Fields[i].Name; });
}

// The views must stay valid during the call. An empty span and a span with one empty value both
// give an empty string.
QString CSVLine(std::span<const QStringView> AValues) {
    return JoinCSV([AValues](std::size_t i) { return AValues[i]; }, AValues.size());
}

} // namespace orvanta
