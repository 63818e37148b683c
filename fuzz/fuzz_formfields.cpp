// Form reading on documents generated from the input: forms and elements whose
// names, ids, tags, types, values and check marks collide in every way, read with
// GetFormElement, GetInputElementAt, GetFormValue and TRMSItemPage::Parse and
// checked against a plain reading of the element list.

#include "FuzzSupport.h"

#include "Errors.h"
#include "RMSItemListPage/FormFields.h"
#include "RMSItemListPage/RMSItemPage.h"

#include <iterator>
#include <vector>

using namespace orvanta;
using namespace orvanta::fuzz;

namespace {

// The form that TRMSItemPage::Parse is expected to read; CheckParse looks for it by this name.
const QString ItemForm = QStringLiteral("regist_newitem");

// Uses one byte of input; a value listed twice is picked twice as often. The list must not be
// empty and must outlive the returned reference, which points into it.
const QString& Pick(TFuzzInput& AInput, const QStringList& AChoices) {
    return AChoices[AInput.Choice(static_cast<unsigned>(AChoices.size()))];
}

const QStringList& FieldNames() {
    // These names serve both to build elements and to query them, so lookups hit, miss and
    // collide. The pair differing only in case shows whether a lookup ignores case, and the empty
    // name is asked for as well.
    static const QStringList Names = {QStringLiteral("mng_number"),
                                      QStringLiteral("tax_flag"),
                                      QStringLiteral("item_name"),
                                      QStringLiteral("plural_item_page"),
                                      QStringLiteral("inventory_disp"),
                                      QStringLiteral("catalogId_exemption_reason"),
                                      QStringLiteral("CATALOGID_EXEMPTION_REASON"),
                                      QStringLiteral("x"),
                                      QString()};
    return Names;
}

TDocument MakeDocument(TFuzzInput& AInput) {
    static const QStringList FormNames = {ItemForm, QStringLiteral("REGIST_NEWITEM"),
                                          QStringLiteral("search"), QString()};
    static const QStringList Tags = {QStringLiteral("INPUT"),    QStringLiteral("INPUT"),
                                     QStringLiteral("SELECT"),   QStringLiteral("TEXTAREA"),
                                     QStringLiteral("BUTTON"),   QStringLiteral("input"),
                                     QStringLiteral("Textarea"), QString()};
    static const QStringList Types = {QStringLiteral("text"),     QStringLiteral("radio"),
                                      QStringLiteral("radio"),    QStringLiteral("checkbox"),
                                      QStringLiteral("hidden"),   QStringLiteral("Radio"),
                                      QStringLiteral("CHECKBOX"), QString()};

    TDocument Document;
    Document.URL = AInput.UTF8(24);
    // One byte value in sixteen gives a document that is not HTML. Exhausted input does so too,
    // because its choices are 0.
    Document.isHTML = AInput.Choice(16) != 0;
    const unsigned FormCount = AInput.Choice(4);
    for (unsigned f = 0; f < FormCount; ++f) {
        TForm Form;
        Form.name = Pick(AInput, FormNames);
        Form.id = Pick(AInput, FormNames);
        const unsigned ElementCount = AInput.Byte();
        // Stops with the input, or a short one with a large count would be padded with up to 255
        // nearly identical elements.
        for (unsigned e = 0; e < ElementCount && !AInput.AtEnd(); ++e) {
            TFormElement Element;
            // One byte carries several choices: 0x10 gives the element an id, 0x20 a free text as
            // value, 0x80 the check mark, and without 0x20 the low four bits choose a letter from
            // a to p. So 0x83 means no id, the value "d" and checked.
            const std::uint8_t Bits = AInput.Byte();
            Element.name = Pick(AInput, FieldNames());
            Element.id = Bits & 0x10 ? Pick(AInput, FieldNames()) : QString();
            Element.tagName = Pick(AInput, Tags);
            Element.type = Pick(AInput, Types);
            Element.value = Bits & 0x20 ? AInput.UTF8(12) : QString(QChar(u'a' + (Bits & 0x0F)));
            Element.checked = Bits & 0x80;
            Form.elements.push_back(Element);
        }
        Document.forms.push_back(std::move(Form));
    }
    return Document;
}

bool Names(const QString& AName, const QString& AElementName, const QString& AElementId) {
    // An empty name finds elements whose name is empty, but a missing id does not answer to it.
    return AElementName == AName || (!AElementId.isEmpty() && AElementId == AName);
}

// The elements that answer to a name, in document order.
std::vector<const TFormElement*> Named(const TForm& AForm, const QString& AName) {
    // The pointers lead into AForm's own elements, so they hold only while the form stays
    // unchanged, and CheckForm can compare them by identity.
    std::vector<const TFormElement*> Result;
    for (const TFormElement& Element : AForm.elements) {
        if (Names(AName, Element.name, Element.id))
            Result.push_back(&Element);
    }
    return Result;
}

QString ExpectedValue(const TForm& AForm, const QString& AName) {
    const std::vector<const TFormElement*> Elements = Named(AForm, AName);
    if (Elements.empty())
        return {};
    // The first element with the name decides how the field is read, whatever the later ones are.
    const TFormElement& First = *Elements.front();
    if (First.tagName == QStringLiteral("INPUT")) {
        if (First.type == QStringLiteral("radio")) {
            for (const TFormElement* Element : Elements) {
                // The rest of the group needs to be INPUT but not radio: after an unchecked radio
                // button, a checked checkbox of the same name supplies the value.
                if (Element->tagName == QStringLiteral("INPUT") && Element->checked)
                    return Element->value;
            }
            return {};
        }
        if (First.type == QStringLiteral("checkbox"))
            return First.checked ? First.value : QString();
        return First.value;
    }
    if (First.tagName == QStringLiteral("SELECT") || First.tagName == QStringLiteral("TEXTAREA"))
        return First.value;
    // Other tags give an empty value, among them BUTTON and the differently cased "input" and
    // "Textarea", since tags are compared exactly.
    return {};
}

const TForm* ExpectedForm(const TDocument& ADocument, const QString& AName) {
    // With several forms of the same name or id, the first in document order wins.
    for (const TForm& Form : ADocument.forms) {
        if (Names(AName, Form.name, Form.id))
            return &Form;
    }
    return nullptr;
}

// A browser that holds one fixed document, or none, so that Parse can run without a real one.
class TOneDocumentBrowser final : public IWebBrowser {
public:
    explicit TOneDocumentBrowser(TDocumentPtr ADocument) : FDocument(std::move(ADocument)) {}
    // Parse may only read the current page. Fail does not return, so no value is needed here.
    quint64 Navigate(const QString&) override { Fail("Parse navigated"); }
    TDocumentPtr Document() const override { return FDocument; }

private:
    TDocumentPtr FDocument;
};

void CheckForm(const TForm& AForm) {
    for (const QString& Name : FieldNames()) {
        const QString Value = GetFormValue(AForm, Name);
        const QString Expected = ExpectedValue(AForm, Name);
        Check(Value == Expected, "GetFormValue", [&] {
            return QByteArray("field " + Printable(Name) + ": got " + Printable(Value) +
                              ", expected " + Printable(Expected));
        });

        const std::vector<const TFormElement*> Elements = Named(AForm, Name);
        // Runs one place past each end: for two elements it tries -1, 0, 1 and 2, of which -1 and
        // 2 must give null.
        for (int Index = -1; Index <= static_cast<int>(Elements.size()); ++Index) {
            const bool InRange = Index >= 0 && Index < static_cast<int>(Elements.size());
            // Places count every element with the name, not just inputs, so a place taken by a
            // SELECT yields null instead of moving on to the next input.
            const TFormElement* ExpectedInput =
                InRange && Elements[static_cast<std::size_t>(Index)]->tagName ==
                               QStringLiteral("INPUT")
                    ? Elements[static_cast<std::size_t>(Index)]
                    : nullptr;
            // Compares addresses: an equal copy or a twin element elsewhere in the form does not
            // pass.
            Check(GetInputElementAt(AForm, Name, Index) == ExpectedInput, "GetInputElementAt", [&] {
                return QByteArray("field " + Printable(Name) + " place " +
                                  QByteArray::number(Index));
            });
        }
    }
}

void CheckParse(const TDocumentPtr& ADocument) {
    const TOneDocumentBrowser Browser(ADocument);
    // Null stands for each case in which Parse has to throw: no document, one that is not HTML, or
    // one without the item form.
    const TForm* Form =
        ADocument && ADocument->isHTML ? ExpectedForm(*ADocument, ItemForm) : nullptr;
    try {
        const TRMSItemPage Record = TRMSItemPage::Parse(Browser);
        // Has to come before the loop, which dereferences Form.
        Check(Form != nullptr, "Parse read a record from a page without the item form");
        for (const TRMSItemPageField& Field : TRMSItemPage::Fields) {
            Check(Record.*Field.Member == ExpectedValue(*Form, Field.Name), "Parse", [&] {
                return QByteArray("field " + Printable(Field.Name) + ": got " +
                                  Printable(Record.*Field.Member));
            });
        }
    } catch (const EPageError& Error) {
        // An EPageError is right only when no item form was expected; another kind of exception is
        // not caught and ends the run.
        Check(Form == nullptr, "Parse failed on a page with the item form",
              [&] { return QByteArray(Error.Message().toUtf8()); });
        // The message names the page the way the user sees it.
        if (ADocument)
            Check(Error.Message().contains(ADocument->URL), "Parse's error does not name the page",
                  [&] {
                      return QByteArray(Printable(Error.Message()) + " for " +
                                        Printable(ADocument->URL));
                  });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    TFuzzInput Input(AData, ASize);
    // Shared and constant, so the functions under test and the reference look at the same elements
    // and their pointers can be compared.
    const auto Document = std::make_shared<const TDocument>(MakeDocument(Input));

    for (const QString& Name : {ItemForm, QStringLiteral("search"), QString()}) {
        try {
            const TForm* Form = GetFormElement(*Document, Name);
            // Reaching this line means no exception was thrown, which is allowed for HTML
            // documents only. A form that is merely absent is reported as null, not by throwing.
            Check(Document->isHTML, "GetFormElement took a document that is not HTML");
            Check(Form == ExpectedForm(*Document, Name), "GetFormElement",
                  [&] { return QByteArray(Printable(Name)); });
        } catch (const EPageError&) {
            Check(!Document->isHTML, "GetFormElement failed on an HTML document");
        }
    }
    for (const TForm& Form : Document->forms)
        CheckForm(Form);
    CheckParse(Document);
    // The case without a document does not depend on the input, so the static initializer runs it
    // once per process.
    static const bool NoDocumentChecked = (CheckParse(nullptr), true);
    (void)NoDocumentChecked;
    return 0;
}
