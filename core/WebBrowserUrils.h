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

// A sign-in page, as far as a page can tell: one of its forms asks for a password.
bool AsksForPassword(const TDocument& ADocument);

// Whether the browser shows a page under the address it was asked for, as the
// browser writes addresses (letter case of the host, percent-encoding); a
// fragment does not make another page.
bool SameDocumentAddress(const QString& A, const QString& B);

// ADocument seen through AWebBrowser: Document() is ADocument, everything else
// goes to AWebBrowser. A step reads exactly the document it was given, not one
// the browser may have replaced it with since.
class TFixedDocument final : public IWebBrowser {
public:
    TFixedDocument(IWebBrowser& AWebBrowser, TDocumentPtr ADocument)
        : FWebBrowser(AWebBrowser), FDocument(std::move(ADocument)) {}
    quint64 Navigate(const QString& AURL, TSnapshotKind AKind) override {
        return FWebBrowser.Navigate(AURL, AKind);
    }
    void Stop() override { FWebBrowser.Stop(); }
    TDocumentPtr Document() const override { return FDocument; }
    void LoadAhead(const QStringList& AURLs, TSnapshotKind AKind,
                   const QStringList& AInFull) override {
        FWebBrowser.LoadAhead(AURLs, AKind, AInFull);
    }
    TDocumentPtr AheadDocument(const QString& AURL) const override {
        return FWebBrowser.AheadDocument(AURL);
    }

private:
    IWebBrowser& FWebBrowser;
    TDocumentPtr FDocument;
};

} // namespace orvanta
