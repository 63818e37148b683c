/*
 * Checks how a field's value, an element of a same-named group and a form of a document are looked
 * up, using forms built in memory without a parser or a browser. MakeForm supplies one large form
 * in which the order of elements sharing a name is part of each case. The data rows ask
 * GetFormValue for one name each, while the later tests use the same form for lookups by index and
 * place it in a document to be found by name or id.
 */
#include "Errors.h"
#include "RMSItemListPage/FormFields.h"

#include <QTest>

using namespace orvanta;
using namespace Qt::Literals::StringLiterals;

namespace {

// The tag is the upper-case "INPUT" and the id stays empty, so these elements can be found by name
// alone.
TFormElement Input(const QString& AName, const QString& AType, const QString& AValue,
                   bool AChecked = false) {
    return TFormElement{AName, QString(), u"INPUT"_s, AType, AValue, AChecked};
}

// For elements other than inputs, and for tags in unusual case: type and id are empty and checked
// is false.
TFormElement Element(const QString& ATagName, const QString& AName, const QString& AValue) {
    return TFormElement{AName, QString(), ATagName, QString(), AValue, false};
}

// One form with every kind of control the item form uses, and the awkward cases.
TForm MakeForm() {
    TForm Form;
    Form.name = u"regist_newitem"_s;
    // The order matters. Elements that share a name are numbered by their place here, whatever
    // their tag, so inserting one into a group shifts the indexes that getInputElementAt() relies
    // on and may change which element a bare name yields.
    Form.elements = {
        Input(u"item_name"_s, u"text"_s, u" 名前, \"quoted\" "_s),
        Input(u"mng_number"_s, u"hidden"_s, u"abc-001"_s),
        Input(u"limited_passwd"_s, u"password"_s, u"secret"_s),
        Input(u"untyped"_s, QString(), u"plain"_s),
        Input(u"tax_flag"_s, u"checkbox"_s, u"1"_s, true),
        Input(u"noshi_flag"_s, u"checkbox"_s, u"1"_s, false),
        // Types are compared exactly: these read as plain inputs.
        Input(u"upper_checkbox"_s, u"Checkbox"_s, u"on"_s, false),
        Input(u"upper_radio"_s, u"RADIO"_s, u"r"_s, false),
        // Second button checked: the bare name yields the first one.
        Input(u"postage_flag"_s, u"radio"_s, u"0"_s),
        Input(u"postage_flag"_s, u"radio"_s, u"1"_s, true),
        Input(u"postage_flag"_s, u"radio"_s, u"2"_s),
        // A non-INPUT element of the name stands before the checked button.
        Input(u"sell_flag"_s, u"radio"_s, u"0"_s),
        Element(u"BUTTON"_s, u"sell_flag"_s, u"button"_s),
        Input(u"sell_flag"_s, u"radio"_s, u"1"_s, true),
        // A help button named like the group stands first, or last.
        Element(u"BUTTON"_s, u"delvdate_flag"_s, u"help"_s),
        Input(u"delvdate_flag"_s, u"radio"_s, u"0"_s),
        Input(u"delvdate_flag"_s, u"radio"_s, u"1"_s, true),
        Input(u"soldout_flag"_s, u"radio"_s, u"0"_s),
        Input(u"soldout_flag"_s, u"radio"_s, u"1"_s, true),
        Element(u"BUTTON"_s, u"soldout_flag"_s, u"help"_s),
        // A SELECT before a hidden input of its name reads as the SELECT.
        Element(u"SELECT"_s, u"tax_rate"_s, u"0.08"_s),
        Input(u"tax_rate"_s, u"hidden"_s, u"0.1"_s),
        // A label-like element before a text area.
        Element(u"SPAN"_s, u"display_caption"_s, u"hint"_s),
        Element(u"TEXTAREA"_s, u"display_caption"_s, u"a\nb"_s),
        // No button checked, and the group is followed by other fields.
        Input(u"ask_flag"_s, u"radio"_s, u"0"_s),
        Input(u"ask_flag"_s, u"radio"_s, u"1"_s),
        // Two checked buttons: the first by place wins.
        Input(u"daibiki_flag"_s, u"radio"_s, u"a"_s, true),
        Input(u"daibiki_flag"_s, u"radio"_s, u"b"_s, true),
        // Any INPUT of the name counts in the scan, whatever its type.
        Input(u"panf_flag"_s, u"radio"_s, u"radio"_s),
        Input(u"panf_flag"_s, u"checkbox"_s, u"box"_s, true),
        Element(u"SELECT"_s, u"genre_id"_s, u"100227"_s),
        Element(u"TEXTAREA"_s, u"catalog_caption"_s, u"line 1\r\nline 2\nline 3\rline 4\n"_s),
        Element(u"TEXTAREA"_s, u"sp_caption"_s, u"\n\r\r\n\n"_s),
        Element(u"BUTTON"_s, u"submit_button"_s, u"send"_s),
        Element(u"input"_s, u"lower_tag"_s, u"x"_s),
        Element(u"Select"_s, u"mixed_tag"_s, u"y"_s),
    };
    // The only element named "by_id" is found by its id.
    TFormElement ById = Input(QString(), u"text"_s, u"found by id"_s);
    // Its name stays empty, which leaves the id as the only way to reach it.
    ById.id = u"by_id"_s;
    Form.elements.push_back(ById);
    return Form;
}

} // namespace

class TestFormFields final : public QObject {
    Q_OBJECT

private slots:
    void getFormValue_data();
    void getFormValue();
    void radioGroupOfOneUncheckedButton();
    void getInputElementAt();
    void getFormElement();
};

// Rows that expect QString() stand for no value. QString compares null and empty as equal, so they
// accept either.
void TestFormFields::getFormValue_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text keeps spaces and quotes") << u"item_name"_s << u" 名前, \"quoted\" "_s;
    QTest::newRow("hidden") << u"mng_number"_s << u"abc-001"_s;
    QTest::newRow("password") << u"limited_passwd"_s << u"secret"_s;
    QTest::newRow("input without type") << u"untyped"_s << u"plain"_s;
    QTest::newRow("checked check box") << u"tax_flag"_s << u"1"_s;
    // The element's value is "1", yet an unchecked box gives nothing, as it would when a form is
    // submitted.
    QTest::newRow("unchecked check box") << u"noshi_flag"_s << QString();
    QTest::newRow("type Checkbox is a plain input") << u"upper_checkbox"_s << u"on"_s;
    QTest::newRow("type RADIO is a plain input") << u"upper_radio"_s << u"r"_s;
    QTest::newRow("radio: second button checked") << u"postage_flag"_s << u"1"_s;
    // The group is radio "0", a BUTTON, then the checked radio "1". The scan has to step over the
    // BUTTON instead of taking it for the end of the group.
    QTest::newRow("radio: non-INPUT element between the buttons") << u"sell_flag"_s << u"1"_s;
    QTest::newRow("radio: non-INPUT element before the group") << u"delvdate_flag"_s << u"1"_s;
    QTest::newRow("radio: non-INPUT element after the group") << u"soldout_flag"_s << u"1"_s;
    QTest::newRow("select before a hidden input of its name") << u"tax_rate"_s << u"0.08"_s;
    QTest::newRow("textarea after a span of its name") << u"display_caption"_s << u"a\r\nb"_s;
    QTest::newRow("radio: none checked") << u"ask_flag"_s << QString();
    QTest::newRow("radio: first checked wins") << u"daibiki_flag"_s << u"a"_s;
    // The first element is a radio button, which starts the scan for a checked one. The check box
    // is the checked INPUT of that name, so its value "box" is the result.
    QTest::newRow("radio: checked INPUT of another type") << u"panf_flag"_s << u"box"_s;
    QTest::newRow("select") << u"genre_id"_s << u"100227"_s;
    QTest::newRow("textarea: CR, LF and CR LF become CR LF")
        << u"catalog_caption"_s << u"line 1\r\nline 2\r\nline 3\r\nline 4\r\n"_s;
    // The input is LF, CR, CR LF, LF. Only a CR directly followed by LF counts as one break, so
    // this makes four breaks and not three or five.
    QTest::newRow("textarea: LF CR is two line breaks")
        << u"sp_caption"_s << u"\r\n\r\n\r\n\r\n"_s;
    // The element holds "send", but a BUTTON's value is not read as a field's value.
    QTest::newRow("button") << u"submit_button"_s << QString();
    // Tag names are compared exactly: "input" is not "INPUT", so the value "x" is ignored.
    QTest::newRow("tag in lower case") << u"lower_tag"_s << QString();
    QTest::newRow("tag in mixed case") << u"mixed_tag"_s << QString();
    QTest::newRow("found by id") << u"by_id"_s << u"found by id"_s;
    QTest::newRow("missing field") << u"no_such_field"_s << QString();
}

void TestFormFields::getFormValue() {
    QFETCH(QString, name);
    QFETCH(QString, expected);

    const TForm Form = MakeForm();
    QCOMPARE(GetFormValue(Form, name), expected);
}

void TestFormFields::radioGroupOfOneUncheckedButton() {
    // The last element of the form: the scan must end at the end of the group.
    TForm Form;
    // With no button checked and nothing after the group, the scan meets the end of the array and
    // must stop there with an empty result.
    Form.elements = {Input(u"x"_s, u"text"_s, u"1"_s), Input(u"r"_s, u"radio"_s, u"only"_s)};
    QCOMPARE(GetFormValue(Form, u"r"_s), QString());
}

void TestFormFields::getInputElementAt() {
    const TForm Form = MakeForm();

    // The index counts from 0, so 1 is the second button of the group.
    const TFormElement* Second = GetInputElementAt(Form, u"postage_flag"_s, 1);
    QVERIFY(Second);
    QCOMPARE(Second->value, u"1"_s);
    // The BUTTON between the two radio buttons takes index 1, which puts the second radio button
    // at 2. Asking for index 1 itself, as below, gives null because that element is not an INPUT.
    QCOMPARE(GetInputElementAt(Form, u"sell_flag"_s, 2)->value, u"1"_s);

    QCOMPARE(GetInputElementAt(Form, u"sell_flag"_s, 1), nullptr);    // a BUTTON
    QCOMPARE(GetInputElementAt(Form, u"genre_id"_s, 0), nullptr);     // a SELECT
    QCOMPARE(GetInputElementAt(Form, u"lower_tag"_s, 0), nullptr);    // "input"
    // The group has three buttons, indexes 0 to 2, so 3 is the first index past it.
    QCOMPARE(GetInputElementAt(Form, u"postage_flag"_s, 3), nullptr); // past the group
    QCOMPARE(GetInputElementAt(Form, u"postage_flag"_s, -1), nullptr);
    QCOMPARE(GetInputElementAt(Form, u"no_such_field"_s, 0), nullptr);
}

void TestFormFields::getFormElement() {
    TDocument Document;
    Document.URL = u"https://backoffice.example.com/item/edit?id=1"_s;
    TForm Search;
    Search.name = u"search"_s;
    TForm Item = MakeForm();
    TForm ById;
    ById.id = u"by_id"_s;
    // The forms are copied into the document, so the pointers returned must point into
    // Document.forms and not to the local variables. The places are 0 for search, 1 for the item
    // form and 2 for the one with only an id.
    Document.forms = {Search, Item, ById};

    const TForm* Found = GetFormElement(Document, u"regist_newitem"_s);
    QVERIFY(Found);
    QCOMPARE(Found, &Document.forms[1]);
    // The item form at place 1 contains an element with this same id. The result must still be the
    // form at place 2, because only a form's own name and id count.
    QCOMPARE(GetFormElement(Document, u"by_id"_s), &Document.forms[2]);
    QCOMPARE(GetFormElement(Document, u"Regist_NewItem"_s), nullptr);
    QCOMPARE(GetFormElement(Document, u"missing"_s), nullptr);

    // The same name was found a moment ago, so this flag alone causes the failure. It must be an
    // exception that names the document's URL, not the null that stands for a form that is
    // missing.
    Document.isHTML = false;
    try {
        GetFormElement(Document, u"regist_newitem"_s);
        QFAIL("a document that is not HTML was read");
    } catch (const EPageError& Error) {
        QVERIFY2(Error.Message().contains(Document.URL), qPrintable(Error.Message()));
    }
}

QTEST_GUILESS_MAIN(TestFormFields)
#include "tst_formfields.moc"
