#pragma once

#include "WebBrowser.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace orvanta::test {

// A browser for core tests: records every Navigate and serves documents from a
// table. Navigate only records the request; LoadRequested makes the requested
// page current, the way the real browser completes a load later.
class TFakeWebBrowser final : public IWebBrowser {
public:
    void Navigate(const QString& AURL) override;
    TDocumentPtr Document() const override { return FDocument; }

    // Serves ADocument for AURL from now on (its URL is set to AURL).
    void AddPage(const QString& AURL, TDocument ADocument);
    // Makes ADocument (or none) the current document, as if the user had opened it.
    void Show(TDocumentPtr ADocument) { FDocument = std::move(ADocument); }
    // Completes the last Navigate: the page of that address becomes current (a
    // not-found HTML page when the table has none). False when nothing is pending.
    bool LoadRequested();

    QStringList Navigations; // every Navigate, in call order
    QString Pending;         // the last address asked for and not yet loaded
    bool HasPending = false;
    int FailNavigations = 0; // this many next Navigate calls throw

private:
    QHash<QString, TDocumentPtr> FPages;
    TDocumentPtr FDocument;
};

// A small HTML document with the given address and markup and no forms.
TDocument MakeHTMLDocument(const QString& AURL, const QString& AHTML);

} // namespace orvanta::test
