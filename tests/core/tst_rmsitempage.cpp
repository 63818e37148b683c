/*
 * Checks the item record: how it is read from the item form of a shown page and how it is written
 * as one CSV line. The record's columns are described by a table of names and member pointers, and
 * the tests compare that table with a header written out by hand. Parsing is fed documents through
 * the fake browser, with good forms as well as pages that must raise EPageError. The CSV tests
 * need no browser and fill the record directly.
 */
#include "Errors.h"
#include "FakeWebBrowser.h"
#include "RMSItemListPage/RMSItemPage.h"

#include <QTest>

using namespace orvanta;
using namespace Qt::Literals::StringLiterals;

namespace {

// Written out independently of the record's own table.
const QString ExpectedHeader =
    u"mng_number,item_number,item_name,catch_copy,mobile_catch_copy,price,"
    u"dual_price_id,regular_price_type,regular_price,tax_flag,postage_flag,"
    u"soryo_kbn1,soryo_kbn2,postage,daibiki_flag,noshi_flag,sell_flag,"
    u"release_date_year,release_date_month,release_date_day,panf_flag,ask_flag,"
    u"stock_notify_flag,sale_stime_year,sale_stime_month,sale_stime_day,"
    u"sale_stime_hour,sale_stime_min,sale_etime_year,sale_etime_month,"
    u"sale_etime_day,sale_etime_hour,sale_etime_min,units_type,units,inventory_type,"
    u"inventory,nokori,restore_inventory_flag,backorder_flag,normal_delvdate_id,"
    u"catalog_caption,mobile_caption,smart_caption,display_caption,image_url1,"
    u"image_alt1,image_url2,image_alt2,image_url3,image_alt3,image_search_url,"
    u"movie_url,genre_id,tag_id,rcatalogid_type,rcatalog_id,"
    u"catalogId_exemption_reason,plural_item_page,category_1,category_2,category_3,"
    u"category_4,category_5,item_weight,limited_flag,limited_passwd,depot_flag,"
    u"ha_name,va_name,inventory_disp_type,inventory_disp"_s;

// Builds an INPUT element with its second member left empty. AChecked matters for checkboxes and
// radio buttons only; the value of a text or hidden input is read although it is false.
TFormElement Input(const QString& AName, const QString& AType, const QString& AValue,
                   bool AChecked = false) {
    return TFormElement{AName, QString(), u"INPUT"_s, AType, AValue, AChecked};
}

} // namespace

class TestRMSItemPage final : public QObject {
    Q_OBJECT

private slots:
    void quoting_data();
    void quoting();
    void headerLine();
    void recordOfFieldNamesGivesHeader();
    void emptyRecordGivesCommasOnly();
    void parseReadsTheItemForm();
    void parseFailures_data();
    void parseFailures();
};

void TestRMSItemPage::quoting_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"ABC-123"_s << u"ABC-123"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("comma") << u"1,980"_s << u"\"1,980\""_s;
    // The quote is doubled and the pair is enclosed in two more, which makes four.
    QTest::newRow("lone quote") << u"\""_s << u"\"\"\"\""_s;
    QTest::newRow("inner quotes") << u"say \"hi\""_s << u"\"say \"\"hi\"\"\""_s;
    // A blank at either end is enough for quoting, although CSV itself does not ask for it.
    QTest::newRow("leading space") << u" a"_s << u"\" a\""_s;
    QTest::newRow("trailing space") << u"a "_s << u"\"a \""_s;
    QTest::newRow("tab") << u"a\tb"_s << u"\"a\tb\""_s;
    QTest::newRow("CR") << u"a\rb"_s << u"\"a\rb\""_s;
    QTest::newRow("LF") << u"a\nb"_s << u"\"a\nb\""_s;
    QTest::newRow("CR LF and quote")
        << u"<p class=\"x\">\r\n</p>"_s << u"\"<p class=\"\"x\"\">\r\n</p>\""_s;
    // Control characters from U+0001 to U+001F call for quotes like the tab and the line breaks
    // do.
    QTest::newRow("U+0001") << u"a\u0001"_s << u"\"a\u0001\""_s;
    QTest::newRow("U+001F") << u"\u001F"_s << u"\"\u001F\""_s;
    // The string is built by count and has length 1. It must come through whole, neither quoted
    // nor cut off as a terminator.
    QTest::newRow("U+0000 is no reason") << QString(1, QChar(0)) << QString(1, QChar(0));
    QTest::newRow("single quote and semicolon") << u"it's;ok"_s << u"it's;ok"_s;
    QTest::newRow("U+007F") << u"a\u007Fb"_s << u"a\u007Fb"_s;
    QTest::newRow("U+00A0") << u"a\u00A0b"_s << u"a\u00A0b"_s;
    QTest::newRow("U+3000") << u"春の\u3000新作"_s << u"春の\u3000新作"_s;
    QTest::newRow("kana and kanji") << u"カタカナひらがな漢字"_s << u"カタカナひらがな漢字"_s;
    // Code units whose low byte is a space, a quote or a comma.
    QTest::newRow("U+0120 U+0122 U+012C") << u"\u0120\u0122\u012C"_s << u"\u0120\u0122\u012C"_s;
    // Both halves of a pair must come through together. They do not call for quotes, but the comma
    // in the next row does.
    QTest::newRow("surrogate pair") << u"\U0001F600\U0001F622"_s << u"\U0001F600\U0001F622"_s;
    QTest::newRow("surrogate pair and comma") << u"\U00020BB7,"_s << u"\"\U00020BB7,\""_s;
}

void TestRMSItemPage::quoting() {
    QFETCH(QString, value);
    QFETCH(QString, expected);

    // In the third column, so that the commas on both sides show too.
    TRMSItemPage Record;
    Record.item_name = value;
    // A line has 72 columns and so 71 commas: two stand before item_name and 69 after it.
    QCOMPARE(Record.ToCSV(), u",,"_s + expected + QString(69, u','));
}

void TestRMSItemPage::headerLine() {
    const QString Header = TRMSItemPage::CSVHeaderString();
    // The length is checked apart from the text, as the size of a freshly started file follows
    // from it.
    QCOMPARE(Header.size(), 954);
    QCOMPARE(Header, ExpectedHeader);
}

void TestRMSItemPage::recordOfFieldNamesGivesHeader() {
    // Filling each member with its column's name makes the CSV line equal to the header, provided
    // both follow the same order and no name needs quoting.
    TRMSItemPage Record;
    for (const TRMSItemPageField& Field : TRMSItemPage::Fields)
        Record.*Field.Member = Field.Name;
    // Two entries sharing a member would leave the first one with the other's name.
    for (const TRMSItemPageField& Field : TRMSItemPage::Fields)
        QCOMPARE(Record.*Field.Member, Field.Name);
    // The loops above cannot see two entries whose members are swapped, since each name is written
    // and read through the same entry. Naming members directly catches that for these four.
    QCOMPARE(Record.mng_number, u"mng_number"_s);
    QCOMPARE(Record.catalogId_exemption_reason, u"catalogId_exemption_reason"_s);
    QCOMPARE(Record.plural_item_page, u"plural_item_page"_s);
    QCOMPARE(Record.inventory_disp, u"inventory_disp"_s);
    QCOMPARE(Record.ToCSV(), ExpectedHeader);
}

void TestRMSItemPage::emptyRecordGivesCommasOnly() {
    // An empty field is written as nothing at all, without a pair of quotes.
    QCOMPARE(TRMSItemPage().ToCSV(), QString(71, u','));
}

void TestRMSItemPage::parseReadsTheItemForm() {
    // A search form that shares field names comes first in the page.
    TForm Search;
    Search.name = u"search"_s;
    Search.elements = {Input(u"item_name"_s, u"text"_s, u"wrong form"_s)};

    TForm Item;
    // The form is found by this name, not by its position or its fields.
    Item.name = u"regist_newitem"_s;
    // The elements cover the cases Parse() must tell apart. An unchecked checkbox (noshi_flag)
    // leaves its field empty, and of the two postage_flag buttons the checked one gives "1". A
    // group with nothing checked (inventory_disp) gives nothing, and a name that is no column
    // (unrelated) is passed over.
    Item.elements = {
        Input(u"mng_number"_s, u"hidden"_s, u"tokusen-001"_s),
        Input(u"item_name"_s, u"text"_s, u" 【送料無料】特選 緑茶, 100g \"限定\""_s),
        Input(u"price"_s, u"text"_s, u"1980"_s),
        Input(u"tax_flag"_s, u"checkbox"_s, u"1"_s, true),
        Input(u"noshi_flag"_s, u"checkbox"_s, u"1"_s, false),
        Input(u"postage_flag"_s, u"radio"_s, u"0"_s),
        Input(u"postage_flag"_s, u"radio"_s, u"1"_s, true),
        TFormElement{u"genre_id"_s, QString(), u"SELECT"_s, QString(), u"100316"_s, false},
        TFormElement{u"catalog_caption"_s, QString(), u"TEXTAREA"_s, QString(),
                     u"一行目\r\n二行目"_s, false},
        Input(u"plural_item_page"_s, u"hidden"_s, u"1"_s),
        Input(u"inventory_disp"_s, u"radio"_s, u"0"_s),
        Input(u"unrelated"_s, u"text"_s, u"not a column"_s),
    };

    TDocument Document;
    Document.URL = u"https://backoffice.example.com/item/edit?id=1"_s;
    Document.forms = {Search, Item};
    test::TFakeWebBrowser Browser;
    Browser.Show(std::make_shared<const TDocument>(Document));

    TRMSItemPage Expected;
    Expected.mng_number = u"tokusen-001"_s;
    // The leading blank belongs to the value: parsing must not trim it.
    Expected.item_name = u" 【送料無料】特選 緑茶, 100g \"限定\""_s;
    Expected.price = u"1980"_s;
    Expected.tax_flag = u"1"_s;
    Expected.postage_flag = u"1"_s;
    Expected.genre_id = u"100316"_s;
    Expected.catalog_caption = u"一行目\r\n二行目"_s;
    Expected.plural_item_page = u"1"_s;

    const TRMSItemPage Record = TRMSItemPage::Parse(Browser);
    // The CSV lines are compared first because a failure then prints both texts; the equality
    // check after it covers the members themselves.
    QCOMPARE(Record.ToCSV(), Expected.ToCSV());
    QVERIFY(Record == Expected);
}

// messageParts lists the texts that must all appear in the error's message. The page's address is
// among them whenever a document is shown.
void TestRMSItemPage::parseFailures_data() {
    QTest::addColumn<bool>("hasDocument");
    QTest::addColumn<bool>("isHTML");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("formName");
    QTest::addColumn<QStringList>("messageParts");

    const QString URL = u"https://backoffice.example.com/login?next=item"_s;
    QTest::newRow("no document") << false << true << URL << QString()
                                 << QStringList{u"regist_newitem"_s};
    QTest::newRow("sign-in page") << true << true << URL << u"login"_s
                                  << QStringList{URL, u"regist_newitem"_s};
    QTest::newRow("page without forms")
        << true << true << URL << QString() << QStringList{URL, u"regist_newitem"_s};
    // The right form is present here, so the refusal must come from the document's kind alone.
    QTest::newRow("not HTML") << true << false << URL << u"regist_newitem"_s << QStringList{URL};
    // Found by fuzzing: the message was cut at the zero character.
    const QString ZeroInURL = URL + QChar(u'\0') + u"&x=1"_s;
    QTest::newRow("zero character in the address")
        << true << true << ZeroInURL << QString() << QStringList{ZeroInURL, u"regist_newitem"_s};
}

void TestRMSItemPage::parseFailures() {
    QFETCH(bool, hasDocument);
    QFETCH(bool, isHTML);
    QFETCH(QString, url);
    QFETCH(QString, formName);
    QFETCH(QStringList, messageParts);

    test::TFakeWebBrowser Browser;
    // Without Show() the browser has no document, which is a case of its own; the address from the
    // row is then unused.
    if (hasDocument) {
        TDocument Document;
        Document.URL = url;
        Document.isHTML = isHTML;
        if (!formName.isEmpty()) {
            TForm Form;
            Form.name = formName;
            // The field is a real column, so the sign-in row fails because of the form's name and
            // not for want of known fields.
            Form.elements = {Input(u"mng_number"_s, u"text"_s, u"x"_s)};
            Document.forms.push_back(Form);
        }
        Browser.Show(std::make_shared<const TDocument>(Document));
    }

    try {
        TRMSItemPage::Parse(Browser);
        QFAIL("a page without the item form gave a record");
    } catch (const EPageError& Error) {
        // contains() compares by length, so an address with a zero character is found only if the
        // message holds all of it.
        for (const QString& Part : messageParts)
            QVERIFY2(Error.Message().contains(Part), qPrintable(Error.Message()));
    }
}

QTEST_GUILESS_MAIN(TestRMSItemPage)
#include "tst_rmsitempage.moc"
