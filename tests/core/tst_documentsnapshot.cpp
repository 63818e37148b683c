/*
 * Turns JSON texts into documents with DocumentFromSnapshot() and checks what arrives. The cases
 * draw a line between two kinds of damage: without a textual URL and a boolean isHTML there is no
 * document, while damage elsewhere leaves the field empty or drops the list entry. A page that is
 * not HTML still makes a document, and the refusal comes only when it is asked for as an HTML one.
 */
#include "DocumentSnapshot.h"
#include "Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace orvanta;

class TestDocumentSnapshot final : public QObject {
    Q_OBJECT

private slots:
    void noDocument_data();
    void noDocument();
    void wholeDocument();
    void damagedFieldsReadAsEmpty();
    void notHTML();
};

namespace {

// Text that does not parse gives an empty object and no error. A slip in a test's JSON therefore
// looks like an empty snapshot, which noDocument() would take for success.
QJsonObject Json(const char* AText)
{
    return QJsonDocument::fromJson(QByteArray(AText)).object();
}

} // namespace

void TestDocumentSnapshot::noDocument_data()
{
    // Each row lacks or mistypes one of the two required fields, apart from the empty object,
    // which lacks both. Values are not converted: the text "true" is no boolean, and the number 5
    // is no URL.
    QTest::addColumn<QByteArray>("snapshot");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("no URL") << QByteArray(R"({"isHTML": true, "rootOuterHTML": "<html></html>"})");
    QTest::newRow("URL not text") << QByteArray(R"({"URL": 5, "isHTML": true})");
    QTest::newRow("URL null") << QByteArray(R"({"URL": null, "isHTML": true})");
    QTest::newRow("no isHTML") << QByteArray(R"({"URL": "https://x/"})");
    QTest::newRow("isHTML not bool") << QByteArray(R"({"URL": "https://x/", "isHTML": "true"})");
}

void TestDocumentSnapshot::noDocument()
{
    QFETCH(QByteArray, snapshot);
    QVERIFY(!DocumentFromSnapshot(Json(snapshot.constData())));
}

void TestDocumentSnapshot::wholeDocument()
{
    const TDocumentPtr Document = DocumentFromSnapshot(Json(R"({
        "URL": "https://x/rms/item/edit?id=1&mode=edit",
        "BaseURL": "https://cdn.x/base/",
        "isHTML": true,
        "rootOuterHTML": "<html><body><a href=\"https://x/a?b=1&amp;c=2\">変更</a></body></html>",
        "forms": [
          {"name": "search", "id": "", "elements": []},
          {"name": "regist_newitem", "id": "f", "elements": [
            {"name": "item_name", "id": "n", "tagName": "INPUT", "type": "text",
             "value": " 商品,\"名\"\n😀\u3000", "checked": false},
            {"name": "tax_flag", "id": "", "tagName": "INPUT", "type": "radio", "value": "0", "checked": false},
            {"name": "tax_flag", "id": "", "tagName": "INPUT", "type": "radio", "value": "1", "checked": true},
            {"name": "genre_id", "id": "", "tagName": "SELECT", "type": "select-one", "value": "b", "checked": false}
          ]}
        ]})"));
    QVERIFY(Document);
    QCOMPARE(Document->URL, QStringLiteral("https://x/rms/item/edit?id=1&mode=edit"));
    QCOMPARE(Document->BaseURL, QStringLiteral("https://cdn.x/base/"));
    QVERIFY(Document->isHTML);
    QCOMPARE(Document->rootOuterHTML,
             QStringLiteral(u"<html><body><a href=\"https://x/a?b=1&amp;c=2\">変更</a></body></html>"));
    QCOMPARE(Document->forms.size(), std::size_t(2));

    // The wanted form is second in the list, so the lookup has to go by name. Its id is the
    // different text "f", which shows that the two are not mixed up.
    const TForm* Form = Document->formsItem(QStringLiteral("regist_newitem"));
    QVERIFY(Form);
    QCOMPARE(Form->id, QStringLiteral("f"));
    QCOMPARE(Form->elements.size(), std::size_t(4));
    const TFormElement* Name = Form->item(QStringLiteral("item_name"));
    QVERIFY(Name);
    QCOMPARE(Name->id, QStringLiteral("n"));
    QCOMPARE(Name->tagName, QStringLiteral("INPUT"));
    QCOMPARE(Name->type, QStringLiteral("text"));
    QCOMPARE(Name->value, QStringLiteral(u" 商品,\"名\"\n😀\u3000"));
    // Document order is kept, so a radio group's members keep their places.
    QCOMPARE(Form->item(QStringLiteral("tax_flag"), 0)->checked, false);
    // The number picks among elements of the same name, counted from 0. The two tax_flag buttons
    // differ in value and state, so swapped places would fail here.
    QCOMPARE(Form->item(QStringLiteral("tax_flag"), 1)->checked, true);
    QCOMPARE(Form->item(QStringLiteral("tax_flag"), 1)->value, QStringLiteral("1"));
    QCOMPARE(Form->item(QStringLiteral("genre_id"))->value, QStringLiteral("b"));
}

void TestDocumentSnapshot::damagedFieldsReadAsEmpty()
{
    const TDocumentPtr Document = DocumentFromSnapshot(Json(R"({
        "URL": "https://x/", "isHTML": true, "rootOuterHTML": 7,
        "forms": [
          "not a form",
          {"name": null, "elements": {"not": "a list"}},
          {"name": "f", "elements": [
            12,
            {"name": "a", "tagName": "INPUT", "value": 3, "checked": "yes"},
            {"name": "b"}
          ]}
        ]})"));
    QVERIFY(Document);
    QCOMPARE(Document->rootOuterHTML, QString());
    // Of the three list entries the text is dropped and the two objects stay. The first of these
    // keeps its place with an empty name and no elements, because its "elements" is not a list.
    QCOMPARE(Document->forms.size(), std::size_t(2));
    QCOMPARE(Document->forms[0].name, QString());
    QVERIFY(Document->forms[0].elements.empty());

    const TForm& Form = Document->forms[1];
    // The number 12 is dropped, which leaves "a" and "b".
    QCOMPARE(Form.elements.size(), std::size_t(2));
    QCOMPARE(Form.elements[0].name, QStringLiteral("a"));
    // The number 3 is not turned into the text "3", and below "yes" does not count as checked.
    QCOMPARE(Form.elements[0].value, QString());
    QCOMPARE(Form.elements[0].checked, false);
    QCOMPARE(Form.elements[1].tagName, QString());
    QCOMPARE(Form.elements[1].type, QString());

    // Forms missing altogether: a document without forms.
    const TDocumentPtr Bare = DocumentFromSnapshot(Json(R"({"URL": "about:blank", "isHTML": true})"));
    QVERIFY(Bare);
    // A missing list of forms and missing texts read as empty; the document itself stands, since
    // URL and isHTML are both there.
    QVERIFY(Bare->forms.empty());
    QCOMPARE(Bare->BaseURL, QString());
    QCOMPARE(Bare->rootOuterHTML, QString());
}

void TestDocumentSnapshot::notHTML()
{
    const TDocumentPtr Document = DocumentFromSnapshot(
        Json(R"({"URL": "https://x/feed.xml", "isHTML": false, "rootOuterHTML": "", "forms": []})"));
    QVERIFY(Document);
    QVERIFY(!Document->isHTML);
    // The false flag does not stop the snapshot from being read; it makes this call throw, which
    // is how a caller learns that the page is of another kind.
    QVERIFY_THROWS_EXCEPTION(EPageError, Document->AsHTMLDocument());
}

QTEST_GUILESS_MAIN(TestDocumentSnapshot)
#include "tst_documentsnapshot.moc"
