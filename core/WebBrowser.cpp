/*
 * Finds forms and their elements by name or id in a page snapshot, scanning in document order. The
 * pointers returned point into the document's own vectors, so they hold only while it lives
 * unchanged; no match gives null.
 */
#include "WebBrowser.h"

#include "Errors.h"

#include <QCoreApplication>

namespace orvanta {

namespace {

// An empty id never matches, so an empty AName does not find every element lacking an id.
bool Names(const QString& AName, const QString& AElementName, const QString& AElementId)
{
    return AElementName == AName || (!AElementId.isEmpty() && AElementId == AName);
}

bool IsFormControl(const TFormElement& AElement)
{
    return AElement.tagName == QLatin1StringView("INPUT") || AElement.tagName == QLatin1StringView("SELECT")
        || AElement.tagName == QLatin1StringView("TEXTAREA");
}

} // namespace

const TFormElement* TForm::item(const QString& AName) const
{
    // A help button or label named like a radio group must not decide how the
    // group reads, wherever it stands among the buttons.
    const TFormElement* First = nullptr;
    for (const TFormElement& Element : elements) {
        if (!Names(AName, Element.name, Element.id))
            continue;
        if (IsFormControl(Element))
            return &Element;
        if (!First)
            First = &Element;
    }
    return First;
}

const TFormElement* TForm::item(const QString& AName, int AIndex) const
{
    if (AIndex < 0)
        return nullptr;
    for (const TFormElement& Element : elements) {
        // The index drops only on a match: with AIndex 1 the first match lowers it to 0 and the
        // second is returned. Form controls get no preference here, so place 0 can differ from
        // item(AName).
        if (Names(AName, Element.name, Element.id) && AIndex-- == 0)
            return &Element;
    }
    return nullptr;
}

const TDocument& TDocument::AsHTMLDocument() const
{
    if (!isHTML)
        throw EPageError(
            QCoreApplication::translate("TDocument", "The page \"%1\" is not an HTML document.")
                .arg(URL));
    return *this;
}

const TForm* TDocument::formsItem(const QString& AName) const
{
    for (const TForm& Form : forms) {
        if (Names(AName, Form.name, Form.id))
            return &Form;
    }
    return nullptr;
}

} // namespace orvanta
