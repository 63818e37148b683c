#pragma once

#include "WebBrowser.h"

#include <QString>

namespace orvanta {

// The address of the browser's current document; empty when it holds none.
// Throws EPageError when the document is not an HTML document.
QString GetDocumentURL(const IWebBrowser& AWebBrowser);

// What relative addresses in the current document resolve against: its base
// address, else its address; empty when the browser holds no document. Throws
// EPageError when the document is not an HTML document.
QString GetDocumentBaseURL(const IWebBrowser& AWebBrowser);

// The outer HTML of the current document's root element (the body's parent);
// empty when the browser holds no document, or the document has no body or the
// body no parent. Throws EPageError when the document is not an HTML document.
QString GetDocumentHTML(const IWebBrowser& AWebBrowser);

// Why the load of ADocument failed, for a message: the page "ADDRESS" could not
// be loaded (REASON), the reason being the engine's (host not found, connection
// refused...) or the HTTP status. Meant for a document whose LoadError is not None.
QString DescribeLoadFailure(const TDocument& ADocument);

// The browser engine's error AErrorCode (its own numbering: -105 for a name
// not resolved, -202 for a certificate of an unknown authority...) in the
// user's language. The engine's own text AEngineText follows in brackets only
// for a code without words of ours.
QString DescribeEngineError(int AErrorCode, const QString& AEngineText);

// An HTTP status with what it means, in the user's language: "404 (not
// found)"; the number alone for a status without words of ours.
QString DescribeHTTPStatus(int AStatus);

} // namespace orvanta
