#pragma once

#include "WebBrowser.h"

#include <QString>

#include <array>
#include <cstddef>
#include <span>

namespace orvanta {

class TRMSItemPage;

// One column of the record: its name (also the form field read and the header
// text) and the member that holds it.
struct TRMSItemPageField {
    QString Name;
    QString TRMSItemPage::*Member;
};

// The item record: the 72 fields of the back-office's item registration form, in
// column order of the CSV file. A plain value; a new record has every field empty.
class TRMSItemPage final {
public:
    QString mng_number;
    QString item_number;
    QString item_name;
    QString catch_copy;
    QString mobile_catch_copy;
    QString price;
    QString dual_price_id;
    QString regular_price_type;
    QString regular_price;
    QString tax_flag;
    QString postage_flag;
    QString soryo_kbn1;
    QString soryo_kbn2;
    QString postage;
    QString daibiki_flag;
    QString noshi_flag;
    QString sell_flag;
    QString release_date_year;
    QString release_date_month;
    QString release_date_day;
    QString panf_flag;
    QString ask_flag;
    QString stock_notify_flag;
    QString sale_stime_year;
    QString sale_stime_month;
    QString sale_stime_day;
    QString sale_stime_hour;
    QString sale_stime_min;
    QString sale_etime_year;
    QString sale_etime_month;
    QString sale_etime_day;
    QString sale_etime_hour;
    QString sale_etime_min;
    QString units_type;
    QString units;
    QString inventory_type;
    QString inventory;
    QString nokori;
    QString restore_inventory_flag;
    QString backorder_flag;
    QString normal_delvdate_id;
    QString catalog_caption;
    QString mobile_caption;
    QString smart_caption;
    QString display_caption;
    QString image_url1;
    QString image_alt1;
    QString image_url2;
    QString image_alt2;
    QString image_url3;
    QString image_alt3;
    QString image_search_url;
    QString movie_url;
    QString genre_id;
    QString tag_id;
    QString rcatalogid_type;
    QString rcatalog_id;
    QString catalogId_exemption_reason;
    QString plural_item_page;
    QString category_1;
    QString category_2;
    QString category_3;
    QString category_4;
    QString category_5;
    QString item_weight;
    QString limited_flag;
    QString limited_passwd;
    QString depot_flag;
    QString ha_name;
    QString va_name;
    QString inventory_disp_type;
    QString inventory_disp;

    static constexpr std::size_t FieldCount = 72;
    // Every field in column order.
    static const std::array<TRMSItemPageField, FieldCount> Fields;

    // Reads a record from the item edit page that the browser shows, from the form
    // "regist_newitem". Throws EPageError when there is no document or no such form
    // (a sign-in or error page in place of an item page) and when the document is
    // not an HTML document.
    static TRMSItemPage Parse(const IWebBrowser& AWebBrowser);

    // The record's CSV line, without a line end. A value is enclosed in double
    // quotes, inner quotes doubled, when it holds a code unit from U+0001 to U+0020,
    // a double quote or a comma; any other value is written unchanged.
    QString ToCSV() const;
    // The 72 field names joined by commas, without a line end.
    static QString CSVHeaderString();

    friend bool operator==(const TRMSItemPage&, const TRMSItemPage&) = default;
};

// Any row of values as one CSV line, quoted as a record's line is, without a line
// end: for files that must read as the export does.
QString CSVLine(std::span<const QStringView> AValues);

} // namespace orvanta
