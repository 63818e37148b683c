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

// A text area's text with its line breaks as the form sends them: CR, LF and
// CR LF each become CR LF. The browser gives them as LF.
QString FormLineBreaks(const QString& AText) {
    if (!AText.contains(u'\r') && !AText.contains(u'\n'))
        return AText;
    QString Result;
    Result.reserve(AText.size() + AText.size() / 8);
    for (qsizetype Index = 0; Index < AText.size(); ++Index) {
        const QChar Char = AText.at(Index);
        if (Char == u'\r') {
            if (Index + 1 < AText.size() && AText.at(Index + 1) == u'\n')
                ++Index;
            Result += u"\r\n";
        } else if (Char == u'\n') {
            Result += u"\r\n";
        } else {
            Result += Char;
        }
    }
    return Result;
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
    if (Element->tagName == u"SELECT"_s)
        return Element->value;
    if (Element->tagName == u"TEXTAREA"_s)
        return FormLineBreaks(Element->value);
    return QString();
}

} // namespace orvanta
