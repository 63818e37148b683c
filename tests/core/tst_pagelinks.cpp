/*
 * Checks how links to list pages and item pages are pulled out of raw page text, and how the
 * address, base address and markup of the shown document are read. The extraction tests are tables
 * of small HTML fragments with the links expected from each. A link is cleaned, then resolved
 * against the base address if there is one; list links are also deduplicated and sorted, while
 * item links keep page order and repeats. The last test goes through the fake browser, from no
 * document at all to one that is not HTML.
 */
#include "Errors.h"
#include "FakeWebBrowser.h"
#include "RMSItemListPage/PageLinks.h"
#include "WebBrowserUrils.h"

#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

class TestPageLinks final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void itemListLinks_data();
    void itemListLinks();
    void itemLinks_data();
    void itemLinks();
    void cleanLink_data();
    void cleanLink();
    void resolvedLinks_data();
    void resolvedLinks();
    void loneSurrogateInPage();
    void documentReaders();
};

void TestPageLinks::initTestCase()
{
    // QTest runs initTestCase() before the other slots, so code that reads the locale from the
    // environment during the tests finds this one, whatever the machine is set to. The sorted rows
    // below expect one fixed order.
    qputenv("LC_ALL", "ja_JP.UTF-8");
}

void TestPageLinks::itemListLinks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("links");

    QTest::newRow("none") << u"<p>no links</p>"_qs << QStringList();
    QTest::newRow("plain") << u"<span class=\"select\"><a href=\"/l?p=2\">2</a></span>"_qs
                           << QStringList{u"/l?p=2"_qs};
    QTest::newRow("capitals") << u"<SPAN CLASS=\"SELECT\"><A HREF=\"/l?p=2\">2</A></SPAN>"_qs
                              << QStringList{u"/l?p=2"_qs};
    // The two quotes round the class are optional independently of each other, so this row and the
    // next two all match, including those with only one quote.
    QTest::newRow("class unquoted") << u"<span class=select><a href=\"/l?p=2\">"_qs
                                    << QStringList{u"/l?p=2"_qs};
    QTest::newRow("class opening quote only") << u"<span class=\"select><a href=\"/l?p=2\">"_qs
                                              << QStringList{u"/l?p=2"_qs};
    QTest::newRow("class closing quote only") << u"<span class=select\"><a href=\"/l?p=2\">"_qs
                                              << QStringList{u"/l?p=2"_qs};
    // The anchor must follow the span's ">" at once; even a single blank between them means no
    // match.
    QTest::newRow("blank between span and anchor")
        << u"<span class=\"select\"> <a href=\"/l?p=2\">"_qs << QStringList();
    QTest::newRow("other attribute before link")
        << u"<span class=\"select\"><a id=\"n\" href=\"/l?p=2\">"_qs << QStringList();
    // The ">" has to come straight after the closing quote of href, so an attribute on either side
    // of the link rules it out.
    QTest::newRow("other attribute after link")
        << u"<span class=\"select\"><a href=\"/l?p=2\" id=\"n\">"_qs << QStringList();
    QTest::newRow("single quotes") << u"<span class=\"select\"><a href='/l?p=2'>"_qs << QStringList();
    // The class has to end after "select"; a longer name that merely begins with it does not
    // count.
    QTest::newRow("other class") << u"<span class=\"selected\"><a href=\"/l?p=2\">"_qs
                                 << QStringList();
    // Links are compared without regard to case, and the spelling met first in the page survives:
    // "/L?P=2" here, although "/l?p=2" follows it.
    QTest::newRow("duplicates, first form kept")
        << u"<span class=\"select\"><a href=\"/L?P=2\"></a></span>"
           u"<span class=\"select\"><a href=\"/l?p=2\"></a></span>"
           u"<span class=\"select\"><a href=\"/L?P=2\"></a></span>"_qs
        << QStringList{u"/L?P=2"_qs};
    // Digits are compared as characters, which puts 10 between 1 and 2. A collation with numeric
    // ordering would give 1, 2, 10 and fail here.
    QTest::newRow("sorted, digits one by one")
        << u"<span class=\"select\"><a href=\"/l?p=2\"></a></span>"
           u"<span class=\"select\"><a href=\"/l?p=10\"></a></span>"
           u"<span class=\"select\"><a href=\"/l?p=1\"></a></span>"_qs
        << QStringList{u"/l?p=1"_qs, u"/l?p=10"_qs, u"/l?p=2"_qs};
    // Ordering by code unit would put "B" (0x42) before "a" (0x61); the collation has to put "a"
    // first.
    QTest::newRow("sorted, case ignored")
        << u"<span class=\"select\"><a href=\"/l?page=B\"></a></span>"
           u"<span class=\"select\"><a href=\"/l?page=a\"></a></span>"_qs
        << QStringList{u"/l?page=a"_qs, u"/l?page=B"_qs};
    // Cleaning has to come before the comparison: the first link loses its blank and line break
    // and its "&amp;" becomes "&", which makes it equal to the second.
    QTest::newRow("cleaned and then deduplicated")
        << u"<span class=\"select\"><a href=\" /l?a=1&amp;b=2\n\"></a></span>"
           u"<span class=\"select\"><a href=\"/l?a=1&b=2\"></a></span>"_qs
        << QStringList{u"/l?a=1&b=2"_qs};
    // The expected list holds one empty string and is not an empty list: a link of blanks is
    // trimmed to nothing but still counts as an entry.
    QTest::newRow("blank link is an empty entry")
        << u"<span class=\"select\"><a href=\"  \"></a></span>"_qs << QStringList{QString()};
    // Only the ends of a link are trimmed, so a line break in the middle survives.
    QTest::newRow("line break inside link kept")
        << u"<span class=\"select\"><a href=\"/l?a\n=1\"></a></span>"_qs
        << QStringList{u"/l?a\n=1"_qs};
}

void TestPageLinks::itemListLinks()
{
    QFETCH(QString, html);
    QFETCH(QStringList, links);
    // Called without a base address, so links come back cleaned but not resolved.
    QCOMPARE(ExtractItemListPageURLs(html), links);
    // The item pattern finds nothing in list links.
    QCOMPARE(ExtractItemPageURLs(html), QStringList());
}

// An item link is recognised by its anchor text, which must be exactly U+5909 U+66F4 with no blank
// before, inside or after. The first row has the same markup with other text and gives nothing.
void TestPageLinks::itemLinks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("links");

    QTest::newRow("none") << u"<a href=\"/e?id=1\">\u7de8\u96c6</a>"_qs << QStringList();
    QTest::newRow("plain") << u"<td><a href=\"/e?id=1\">\u5909\u66f4</a></td>"_qs
                           << QStringList{u"/e?id=1"_qs};
    QTest::newRow("capitals") << u"<A HREF=\"/e?id=1\">\u5909\u66f4</A>"_qs
                              << QStringList{u"/e?id=1"_qs};
    // Four anchors give four entries in page order. Neither the sorting nor the deduplication of
    // list links applies here, so a caller that wants each item once must see to that itself.
    QTest::newRow("page order, repeats kept")
        << u"<a href=\"/e?id=2\">\u5909\u66f4</a><a href=\"/e?id=1\">\u5909\u66f4</a>"
           u"<a href=\"/E?ID=2\">\u5909\u66f4</a><a href=\"/e?id=2\">\u5909\u66f4</a>"_qs
        << QStringList{u"/e?id=2"_qs, u"/e?id=1"_qs, u"/E?ID=2"_qs, u"/e?id=2"_qs};
    QTest::newRow("blank after text") << u"<a href=\"/e?id=1\">\u5909\u66f4 </a>"_qs
                                      << QStringList();
    QTest::newRow("blank inside text") << u"<a href=\"/e?id=1\">\u5909 \u66f4</a>"_qs
                                       << QStringList();
    QTest::newRow("other attribute") << u"<a class=\"b\" href=\"/e?id=1\">\u5909\u66f4</a>"_qs
                                     << QStringList();
    QTest::newRow("single quotes") << u"<a href='/e?id=1'>\u5909\u66f4</a>"_qs << QStringList();
    // The tab, blank, CR and LF at the ends go and "&AMP;" becomes "&", but the numeric reference
    // "&#38;" stays as written.
    QTest::newRow("ampersands") << u"<a href=\"\t/e?id=1&AMP;m=e&#38;x \r\n\">\u5909\u66f4</a>"_qs
                                << QStringList{u"/e?id=1&m=e&#38;x"_qs};
}

void TestPageLinks::itemLinks()
{
    QFETCH(QString, html);
    QFETCH(QStringList, links);
    QCOMPARE(ExtractItemPageURLs(html), links);
}

void TestPageLinks::cleanLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("cleaned");

    // Trimming covers U+0001 and U+001F as well as the usual blanks, while the blank between "a"
    // and "b" stays. QString::trimmed() would not do: it leaves those control characters alone.
    QTest::newRow("control characters and blanks trimmed")
        << u"\u0001 \t\r\n/a b\n\u0020\u001f"_qs << u"/a b"_qs;
    // QString::trimmed() would also strip these two, since Qt counts U+00A0 and U+3000 as spaces.
    QTest::newRow("no-break and ideographic space kept") << u"\u00a0/a\u3000"_qs
                                                         << u"\u00a0/a\u3000"_qs;
    QTest::newRow("&amp; any case") << u"?a=1&amp;b=2&AMP;c=3&Amp;d"_qs << u"?a=1&b=2&c=3&d"_qs;
    QTest::newRow("&amp; at the very end") << u"?a=1&amp;"_qs << u"?a=1&"_qs;
    // The result of a replacement is not scanned again. Repeating until nothing changes would turn
    // "&amp;amp;" into a bare "&".
    QTest::newRow("one pass: &amp;amp; gives &amp;") << u"?a&amp;amp;b"_qs << u"?a&amp;b"_qs;
    QTest::newRow("numeric reference untouched") << u"?a&#38;b&#x26;c"_qs << u"?a&#38;b&#x26;c"_qs;
    // CleanLink() knows no base address; relative links are resolved by the extractors.
    QTest::newRow("not resolved") << u"../list?p=2"_qs << u"../list?p=2"_qs;
}

void TestPageLinks::cleanLink()
{
    QFETCH(QString, link);
    QFETCH(QString, cleaned);
    QCOMPARE(CleanLink(link), cleaned);
}

void TestPageLinks::resolvedLinks_data()
{
    // Live anchors come absolute from the browser; the others as the page wrote them.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QStringList>("items");

    const QString List = u"https://x/rms/item/list?page=1"_qs;
    // The links are found in the text and not in the element tree, so those in a comment, a
    // noscript and a template count too. Against the base, "edit?id=2" replaces "list?page=1", and
    // "../item/edit?id=4" climbs to /rms/ and comes back down to /rms/item/edit.
    QTest::newRow("commented-out row of edit links")
        << List
        << u"<tr><td><a href=\"https://x/rms/item/edit?id=1&amp;mode=edit\">\u5909\u66f4</a></td></tr>"
           u"<!-- <tr><td><a href=\"edit?id=2&amp;mode=edit\">\u5909\u66f4</a></td></tr> -->"
           u"<noscript><a href=\"/rms/item/edit?id=3\">\u5909\u66f4</a></noscript>"
           u"<template><a href=\" ../item/edit?id=4\n\">\u5909\u66f4</a></template>"_qs
        << QStringList()
        << QStringList{u"https://x/rms/item/edit?id=1&mode=edit"_qs,
                       u"https://x/rms/item/edit?id=2&mode=edit"_qs,
                       u"https://x/rms/item/edit?id=3"_qs, u"https://x/rms/item/edit?id=4"_qs};
    // Duplicates can be seen only after resolving: "LIST?page=2&amp;sort=asc" becomes the first
    // link but for its case and is dropped. "?page=3" keeps the path of the base and replaces only
    // its query.
    QTest::newRow("commented-out copy of a pager link is the same link")
        << List
        << u"<span class=\"select\"><a href=\"https://x/rms/item/list?page=2&amp;sort=asc\">"
           u"<!-- <span class=\"select\"><a href=\"LIST?page=2&amp;sort=asc\"> -->"
           u"<!-- <span class=\"select\"><a href=\"?page=3\"> -->"_qs
        << QStringList{u"https://x/rms/item/list?page=2&sort=asc"_qs,
                       u"https://x/rms/item/list?page=3"_qs}
        << QStringList();
    // A link that has a scheme skips resolving altogether, so its capitals and its blank stay as
    // they are; encoding or normalising it would break this row. The last link shows that a scheme
    // may hold digits, "+", "-" and ".".
    QTest::newRow("absolute links unchanged")
        << List
        << u"<a href=\"HTTPS://X/Edit?ID=1&amp;a b\">\u5909\u66f4</a>"
           u"<a href=\"javascript:void(0)\">\u5909\u66f4</a>"
           u"<a href=\"x-app+1.0:e\">\u5909\u66f4</a>"_qs
        << QStringList()
        << QStringList{u"HTTPS://X/Edit?ID=1&a b"_qs, u"javascript:void(0)"_qs, u"x-app+1.0:e"_qs};
    // "#top" keeps the base's query, and "./../../e" climbs from /rms/item/ to the root.
    // Characters outside ASCII and the blank are percent-encoded as UTF-8. "1:2" is relative,
    // since a scheme cannot begin with a digit.
    QTest::newRow("scheme-relative, fragment, dot segments, encoding")
        << List
        << u"<a href=\"//y/e?id=1\">\u5909\u66f4</a><a href=\"#top\">\u5909\u66f4</a>"
           u"<a href=\"./../../e\">\u5909\u66f4</a><a href=\"\u7de8\u96c6 1?q=\u5024\">\u5909\u66f4</a>"
           u"<a href=\"1:2\">\u5909\u66f4</a>"_qs
        << QStringList()
        << QStringList{u"https://y/e?id=1"_qs, u"https://x/rms/item/list?page=1#top"_qs,
                       u"https://x/e"_qs,
                       u"https://x/rms/item/%E7%B7%A8%E9%9B%86%201?q=%E5%80%A4"_qs,
                       u"https://x/rms/item/1:2"_qs};
    QTest::newRow("base address other than the page's")
        << u"https://cdn.x/shop/"_qs << u"<a href=\"edit?id=1\">\u5909\u66f4</a>"_qs
        << QStringList() << QStringList{u"https://cdn.x/shop/edit?id=1"_qs};
    // Without a base there is nothing to resolve against, so the relative link is returned instead
    // of being dropped.
    QTest::newRow("no base address: left as written")
        << QString() << u"<a href=\"edit?id=1\">\u5909\u66f4</a>"_qs << QStringList()
        << QStringList{u"edit?id=1"_qs};
}

void TestPageLinks::resolvedLinks()
{
    QFETCH(QString, base);
    QFETCH(QString, html);
    QFETCH(QStringList, lists);
    QFETCH(QStringList, items);

    // This overload takes the collation, which governs the order of the result, ahead of the base
    // address. Item links are not sorted and need only the base.
    QCOMPARE(ExtractItemListPageURLs(html, *TURLCollation::UserDefault(), base), lists);
    QCOMPARE(ExtractItemPageURLs(html, base), items);
}

// U+D800 is the first half of a surrogate pair and has no second half here. A matcher that insists
// on valid UTF-16 would refuse the whole text and lose both links.
void TestPageLinks::loneSurrogateInPage()
{
    // Page text is not always valid UTF-16; the links around a broken character
    // are still found.
    const QString Html = u"<a href=\"/e?id=1\">\u5909\u66f4</a>"_qs + QChar(0xD800) +
                         u"<a href=\"/e?id=2\">\u5909\u66f4</a>"_qs;
    // The brackets round the expected list are needed: the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the comma.
    QCOMPARE(ExtractItemPageURLs(Html), (QStringList{u"/e?id=1"_qs, u"/e?id=2"_qs}));
}

// Before anything is shown the readers give empty strings and do not throw; only a document of the
// wrong kind is an error.
void TestPageLinks::documentReaders()
{
    TFakeWebBrowser Browser;
    QCOMPARE(GetDocumentURL(Browser), QString());
    QCOMPARE(GetDocumentBaseURL(Browser), QString());
    QCOMPARE(GetDocumentHTML(Browser), QString());

    Browser.Show(std::make_shared<const TDocument>(
        MakeHTMLDocument(u"https://x/l?p=1"_qs, u"<html><body>x</body></html>"_qs)));
    QCOMPARE(GetDocumentURL(Browser), u"https://x/l?p=1"_qs);
    QCOMPARE(GetDocumentBaseURL(Browser), u"https://x/l?p=1"_qs);
    QCOMPARE(GetDocumentHTML(Browser), u"<html><body>x</body></html>"_qs);
    // MakeHTMLDocument() gives the page's own address as base, as the check above shows, so a
    // differing base has to be set afterwards.
    TDocument WithBase = MakeHTMLDocument(u"https://x/l?p=1"_qs, {});
    WithBase.BaseURL = u"https://cdn.x/"_qs;
    Browser.Show(std::make_shared<const TDocument>(WithBase));
    QCOMPARE(GetDocumentBaseURL(Browser), u"https://cdn.x/"_qs);

    // No body: the snapshot carries no markup, and the reader gives empty text.
    Browser.Show(std::make_shared<const TDocument>(MakeHTMLDocument(u"https://x/nobody"_qs, {})));
    QCOMPARE(GetDocumentHTML(Browser), QString());

    TDocument Xml = MakeHTMLDocument(u"https://x/feed.xml"_qs, {});
    Xml.isHTML = false;
    Browser.Show(std::make_shared<const TDocument>(Xml));
    // The three readers share one signature, which lets them stand in one list as function
    // pointers. Each has to refuse the document by itself and name its address in the message.
    for (const auto& Read : {GetDocumentURL, GetDocumentBaseURL, GetDocumentHTML}) {
        try {
            Read(Browser);
            QFAIL("a document that is not HTML was read as HTML");
        } catch (const EPageError& Error) {
            QVERIFY(Error.Message().contains(u"https://x/feed.xml"_qs));
        }
    }
}

QTEST_GUILESS_MAIN(TestPageLinks)
#include "tst_pagelinks.moc"
