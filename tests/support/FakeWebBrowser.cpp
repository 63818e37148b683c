/*
 * Page loads are simulated in two steps, with no network or event loop. Navigate notes one pending
 * request and leaves the current document alone; LoadRequested then has Complete settle that
 * request. Complete picks the first source that applies: a stop, the queue for the address, the
 * page table, and last a not-found page. Only one request is pending at a time, so a second
 * Navigate before LoadRequested replaces the first, which then never loads.
 */
#include "FakeWebBrowser.h"

#include "Errors.h"

namespace orvanta::test {

quint64 TFakeWebBrowser::Navigate(const QString& AURL, TSnapshotKind AKind)
{
    // Thrown before anything is recorded: a failed call adds nothing to Navigations, uses up no
    // request number and leaves an earlier pending load in place.
    if (FailNavigations > 0) {
        --FailNavigations;
        throw EOrvantaError(QStringLiteral("The browser cannot load \"%1\".").arg(AURL));
    }
    Navigations.append(AURL);
    NavigationKinds.append(AKind);
    FPendingKind = AKind;
    Pending = AURL;
    PendingRequest = ++FLastRequest;
    HasPending = true;
    PendingStopped = false;
    return PendingRequest;
}

void TFakeWebBrowser::Stop()
{
    ++Stops;
    // With nothing pending, the call is only counted, so it cannot stop a later load.
    if (HasPending)
        PendingStopped = true;
}

void TFakeWebBrowser::AddPage(const QString& AURL, TDocument ADocument)
{
    ADocument.URL = AURL;
    ADocument.RequestedURL = AURL;
    FPages.insert(AURL, std::make_shared<const TDocument>(std::move(ADocument)));
}

void TFakeWebBrowser::AddPage(const QString& AURL, TDocumentPtr ADocument)
{
    FPages.insert(AURL, std::move(ADocument));
}

void TFakeWebBrowser::QueueLoad(const QString& AURL, TDocument ADocument)
{
    FQueued[AURL].append(std::move(ADocument));
}

bool TFakeWebBrowser::LoadRequested()
{
    const TSnapshotKind Kind = FPendingKind;
    if (!Complete())
        return false;
    // The document is const once current, so the markup is cleared in a copy that takes its place.
    // Its forms stay.
    if (Kind == TSnapshotKind::Forms && FDocument && !FDocument->rootOuterHTML.isEmpty()) {
        auto Lighter = std::make_shared<TDocument>(*FDocument);
        Lighter->rootOuterHTML.clear();
        FDocument = std::move(Lighter);
    }
    return true;
}

bool TFakeWebBrowser::Complete()
{
    if (!HasPending)
        return false;
    HasPending = false;
    // Checked ahead of the queue, so a stopped load uses up no queued document; the next load of
    // the address still gets it.
    if (PendingStopped) {
        PendingStopped = false;
        TDocument Stopped = MakeHTMLDocument(Pending, QString());
        Stopped.RequestedURL = Pending;
        Stopped.Request = PendingRequest;
        Stopped.LoadError = TLoadError::Failed;
        Stopped.LoadErrorText = QStringLiteral("the load was stopped");
        FDocument = std::make_shared<const TDocument>(std::move(Stopped));
        return true;
    }
    if (const auto Queued = FQueued.find(Pending); Queued != FQueued.end()) {
        TDocument Document = Queued->takeFirst();
        // An emptied list must go, or the next load would take from an empty list. With two
        // documents queued, loads one and two get them and load three falls through to the table.
        if (Queued->isEmpty())
            FQueued.erase(Queued);
        Document.RequestedURL = Pending;
        Document.Request = PendingRequest;
        FDocument = std::make_shared<const TDocument>(std::move(Document));
        return true;
    }
    const auto Found = FPages.constFind(Pending);
    if (Found == FPages.cend()) {
        TDocument NotFound = MakeHTMLDocument(
            Pending, QStringLiteral("<html><head></head><body>Not found</body></html>"));
        NotFound.RequestedURL = Pending;
        NotFound.Request = PendingRequest;
        FDocument = std::make_shared<const TDocument>(std::move(NotFound));
    } else {
        // Each load gets its own copy, with its own request number.
        TDocument Document = **Found;
        Document.RequestedURL = Pending;
        Document.Request = PendingRequest;
        FDocument = std::make_shared<const TDocument>(std::move(Document));
    }
    return true;
}

TDocument MakeHTMLDocument(const QString& AURL, const QString& AHTML)
{
    TDocument Document;
    Document.URL = AURL;
    Document.rootOuterHTML = AHTML;
    return Document;
}

TDocument MakeItemDocument(const QString& AURL, const TRMSItemPage& ARecord)
{
    TForm Form;
    Form.name = QStringLiteral("regist_newitem");
    Form.elements.reserve(TRMSItemPage::FieldCount);
    // The values go only into the form's elements, in the order of Fields; the markup below holds
    // an empty form.
    for (const TRMSItemPageField& Field : TRMSItemPage::Fields)
        Form.elements.push_back(TFormElement{Field.Name, QString(), QStringLiteral("INPUT"),
                                             QStringLiteral("text"), ARecord.*Field.Member, false});
    TDocument Document = MakeHTMLDocument(
        AURL, QStringLiteral("<html><head></head><body><form name=\"regist_newitem\"></form></body></html>"));
    Document.forms.push_back(std::move(Form));
    return Document;
}

} // namespace orvanta::test
