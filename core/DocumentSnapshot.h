#pragma once

#include "WebBrowser.h"

#include <QJsonObject>

namespace orvanta {

// The document model from the browser adapter's page snapshot:
//
//   { "URL": text, "BaseURL": text, "isHTML": bool, "rootOuterHTML": text,
//     "forms": [ { "name", "id", "elements": [
//         { "name", "id", "tagName", "type", "value", "checked" } ] } ] }
//
// "URL" and "isHTML" are required: without them the snapshot does not describe a
// document and the result is none. Any other field that is missing or of the wrong
// kind reads as empty (false for "checked"); a form or element entry that is not
// an object is left out.
TDocumentPtr DocumentFromSnapshot(const QJsonObject& ASnapshot);

} // namespace orvanta
