#include "FormFields.h"

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

const TForm* GetFormElement(const TDocument& ADocument, const QString& AFormName) {
    return ADocument.AsHTMLDocument().formsItem(AFormName);
}

const TFormElement* GetInputElementAt(const TForm& AForm, const QString& AName, int AIndex) {
    const TFormElement* Element = AForm.item(AName, AIndex);
    if (!Element || Element->tagName != u"INPUT"_s)
        return nullptr;
    return Element;
}

namespace {

// The group is scanned from place 0 whichever button the bare name yields, and
// it ends with the elements of that name: a group with no checked button reads
// as empty text.
QString GetRadioGroupValue(const TForm& AForm, const QString& AName) {
    for (int Index = 0; AForm.item(AName, Index); ++Index) {
        const TFormElement* Input = GetInputElementAt(AForm, AName, Index);
        if (Input && Input->checked)
            return Input->value;
    }
    return QString();
}

} // namespace

QString GetFormValue(const TForm& AForm, const QString& AName) {
    const TFormElement* Element = AForm.item(AName);
    if (!Element)
        return QString();
    if (Element->tagName == u"INPUT"_s) {
        if (Element->type == u"radio"_s)
            return GetRadioGroupValue(AForm, AName);
        if (Element->type == u"checkbox"_s)
            return Element->checked ? Element->value : QString();
        return Element->value;
    }
    if (Element->tagName == u"SELECT"_s || Element->tagName == u"TEXTAREA"_s)
        return Element->value;
    return QString();
}

} // namespace orvanta
