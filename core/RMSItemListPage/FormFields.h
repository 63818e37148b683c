#pragma once

#include "WebBrowser.h"

#include <QString>

namespace orvanta {

// The form of that name (or id) in an HTML document, or none. Throws EPageError
// when the document is not an HTML document.
const TForm* GetFormElement(const TDocument& ADocument, const QString& AFormName);

// The form's element of that name at place AIndex (from 0) if it is an INPUT
// element; none when there is no such place or the element has another tag.
const TFormElement* GetInputElementAt(const TForm& AForm, const QString& AName, int AIndex);

// The value of a form field as the user sees it filled in: an input's value, a
// check box's value only when checked, the value of a radio group's first checked
// INPUT, a SELECT's chosen option, a TEXTAREA's text with CR LF line breaks (as
// the form sends it). Empty for a missing field, an unchecked box or group, and
// any other tag. Tag names and types are compared exactly, letter case included.
QString GetFormValue(const TForm& AForm, const QString& AName);

} // namespace orvanta
