#pragma once

#include "RMSItemListPage/RMSItemPage.h"
#include "WebBrowser.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvanta::test {

// A browser for core tests: records every Navigate and serves documents from a
// table. Navigate only records the request; LoadRequested makes the requested
// page current, the way the real browser completes a load later.
class TFakeWebBrowser final : public IWebBrowser {
public:
    quint64 Navigate(const QString& AURL, TSnapshotKind AKind = TSnapshotKind::Full) override;
    // Stops the pending load: LoadRequested completes it as stopped.
    void Stop() override;
    TDocumentPtr Document() const override { return FDocument; }
    // Records the list with the number of Navigate calls made before it.
    void LoadAhead(const QStringList& AURLs, TSnapshotKind AKind = TSnapshotKind::Full,
                   const QStringList& AInFull = {}) override
    {
        LoadsAhead.append({Navigations.size(), AURLs});
        AheadKinds.append(AKind);
        AheadInFull.append(AInFull);
    }
    // What AheadDocuments holds for AURL.
    TDocumentPtr AheadDocument(const QString& AURL) const override
    {
        return AheadDocuments.value(AURL);
    }
    void SetAheadRead(std::function<void()> ACallback) override { AheadRead = std::move(ACallback); }
    // Records the number of Navigate calls made before it.
    void HoldAhead() override { Holds.append(Navigations.size()); }

    // Serves ADocument for AURL from now on (its URL is set to AURL).
    void AddPage(const QString& AURL, TDocument ADocument);
    // Serves ADocument for AURL as it stands, so that many addresses can share one
    // document (its URL is left unchanged).
    void AddPage(const QString& AURL, TDocumentPtr ADocument);
    // Serves ADocument as it stands (its URL kept) for the next load of AURL
    // only, ahead of the table: a failed load, an error page, the sign-in page in
    // place of the one asked for. Several queue up in order.
    void QueueLoad(const QString& AURL, TDocument ADocument);
    // Makes ADocument (or none) the current document, as if the user had opened it.
    void Show(TDocumentPtr ADocument) { FDocument = std::move(ADocument); }
    // Completes the last Navigate: the page of that address becomes current (a
    // not-found HTML page when the table has none), with that address as its
    // RequestedURL and that Navigate's number as its Request. False when nothing
    // is pending. A Navigate that asked for TSnapshotKind::Forms gets the
    // document without its markup, as the real browser takes it.
    bool LoadRequested();

    QStringList Navigations; // every Navigate, in call order
    QList<TSnapshotKind> NavigationKinds; // what each of them asked to be taken
    QList<TSnapshotKind> AheadKinds;      // the same for every LoadAhead
    QList<QStringList> AheadInFull;       // and those it names to be read in full
    // The pages read ahead in full, by address, as a test sets them: a test
    // calls AheadRead, as the browser does once such a page has been read.
    QHash<QString, TDocumentPtr> AheadDocuments;
    std::function<void()> AheadRead;
    QList<QPair<qsizetype, QStringList>> LoadsAhead; // every LoadAhead, in call order
    QList<qsizetype> Holds;                          // every HoldAhead, in call order
    QString Pending;         // the last address asked for and not yet loaded
    quint64 PendingRequest = 0; // its number
    bool HasPending = false;
    bool PendingStopped = false; // Stop came for it
    int Stops = 0;               // Stop calls
    int FailNavigations = 0; // this many next Navigate calls throw

private:
    bool Complete();

    TSnapshotKind FPendingKind = TSnapshotKind::Full;
    QHash<QString, TDocumentPtr> FPages;
    QHash<QString, QList<TDocument>> FQueued;
    TDocumentPtr FDocument;
    quint64 FLastRequest = 0;
};

// A small HTML document with the given address and markup and no forms.
TDocument MakeHTMLDocument(const QString& AURL, const QString& AHTML);

// An item edit page: the form "regist_newitem" with one text input per field of
// ARecord, named after the field, so that Parse gives ARecord back.
TDocument MakeItemDocument(const QString& AURL, const TRMSItemPage& ARecord);

} // namespace orvanta::test
