#include "WebBrowser.h"

#include "Errors.h"

namespace orvanta {

namespace {

bool Names(const QString& AName, const QString& AElementName, const QString& AElementId)
{
    return AElementName == AName || (!AElementId.isEmpty() && AElementId == AName);
}

} // namespace

const TFormElement* TForm::item(const QString& AName) const
{
    return item(AName, 0);
}

const TFormElement* TForm::item(const QString& AName, int AIndex) const
{
    if (AIndex < 0)
        return nullptr;
    for (const TFormElement& Element : elements) {
        if (Names(AName, Element.name, Element.id) && AIndex-- == 0)
            return &Element;
    }
    return nullptr;
}

const TDocument& TDocument::AsHTMLDocument() const
{
    if (!isHTML)
        throw EPageError(QStringLiteral("The page \"%1\" is not an HTML document.").arg(URL));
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
