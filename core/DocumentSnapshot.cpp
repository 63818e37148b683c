/*
 * Builds the document model from a page snapshot in one pass downwards: the document's own fields,
 * then its forms, then each form's elements. The required fields are checked before anything is
 * built, and from there on odd input only leaves gaps, so a caller has one failure to handle, the
 * null result.
 */
#include "DocumentSnapshot.h"

#include <QJsonArray>
#include <QJsonValue>

namespace orvanta {

namespace {

// Numbers and booleans are not turned into text: a "value" of 5 reads as empty, just as a missing
// key does.
QString Text(const QJsonObject& AObject, QLatin1StringView AKey)
{
    const QJsonValue Value = AObject.value(AKey);
    return Value.isString() ? Value.toString() : QString();
}

TFormElement ElementFromSnapshot(const QJsonObject& AObject)
{
    TFormElement Element;
    Element.name = Text(AObject, QLatin1StringView("name"));
    Element.id = Text(AObject, QLatin1StringView("id"));
    Element.tagName = Text(AObject, QLatin1StringView("tagName"));
    Element.type = Text(AObject, QLatin1StringView("type"));
    Element.value = Text(AObject, QLatin1StringView("value"));
    Element.checked = AObject.value(QLatin1StringView("checked")).toBool(false);
    return Element;
}

TForm FormFromSnapshot(const QJsonObject& AObject)
{
    TForm Form;
    Form.name = Text(AObject, QLatin1StringView("name"));
    Form.id = Text(AObject, QLatin1StringView("id"));
    const QJsonArray Elements = AObject.value(QLatin1StringView("elements")).toArray();
    // An upper bound, since entries that are not objects are skipped below.
    Form.elements.reserve(static_cast<std::size_t>(Elements.size()));
    for (const QJsonValue& Element : Elements) {
        if (Element.isObject())
            Form.elements.push_back(ElementFromSnapshot(Element.toObject()));
    }
    return Form;
}

} // namespace

TDocumentPtr DocumentFromSnapshot(const QJsonObject& ASnapshot)
{
    const QJsonValue URL = ASnapshot.value(QLatin1StringView("URL"));
    const QJsonValue IsHTML = ASnapshot.value(QLatin1StringView("isHTML"));
    // An empty "URL" string passes, but "isHTML" given as the text "true" does not.
    if (!URL.isString() || !IsHTML.isBool())
        return nullptr;

    auto Document = std::make_shared<TDocument>();
    Document->URL = URL.toString();
    Document->BaseURL = Text(ASnapshot, QLatin1StringView("BaseURL"));
    Document->isHTML = IsHTML.toBool();
    Document->rootOuterHTML = Text(ASnapshot, QLatin1StringView("rootOuterHTML"));
    const QJsonArray Forms = ASnapshot.value(QLatin1StringView("forms")).toArray();
    Document->forms.reserve(static_cast<std::size_t>(Forms.size()));
    for (const QJsonValue& Form : Forms) {
        if (Form.isObject())
            Document->forms.push_back(FormFromSnapshot(Form.toObject()));
    }
    // From here on the document is shared as const, so it has to be complete by now.
    return Document;
}

} // namespace orvanta
