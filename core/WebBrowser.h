#pragma once

// The embedded browser as the core sees it, and the document model it reads.
//
// The real browser reads its DOM asynchronously, so the adapter takes one
// snapshot per completed load and hands it over as these plain values; tests
// build them directly.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace orvanta {

// One element of a form, as the page shows it at the moment of the snapshot.
struct TFormElement {
    QString name;
    QString id;
    QString tagName; // upper case for HTML elements: "INPUT", "SELECT", "TEXTAREA", ...
    QString type;    // lower case for inputs ("text", "radio", "checkbox", ...)
    QString value;   // the element's current value; for a SELECT the chosen option's value
    bool checked = false;
};

class TForm final {
public:
    QString name;
    QString id;
    std::vector<TFormElement> elements; // document order

    // The element of that name (or id): when several share it, the first INPUT,
    // SELECT or TEXTAREA element of them, else the first in document order.
    const TFormElement* item(const QString& AName) const;
    // The element of that name (or id) at place AIndex counted from 0, or none.
    const TFormElement* item(const QString& AName, int AIndex) const;
};

// How the load that produced a document ended.
enum class TLoadError {
    None,           // loaded; the page may still be an error page of the site's own
    Failed,         // the engine could not load it (host not found, refused, aborted...)
    HTTPStatus,     // served with an HTTP error status (HTTPStatus holds it)
    Authentication, // the server asked for HTTP authentication, which was not given
    Certificate,    // the server's certificate was rejected
};

// A loaded document. Only an HTML document has forms and markup; taking any other
// document as an HTML document raises EPageError.
class TDocument final {
public:
    QString URL;
    // What relative addresses in the document resolve against (document.baseURI);
    // empty when unknown, then URL stands in.
    QString BaseURL;
    // The address given to the IWebBrowser::Navigate call whose load this document
    // completes (redirects followed), exactly as it was given; empty when the load
    // was not asked for through Navigate (the user's own navigation, a page
    // script's, or a fresh look at the page shown).
    QString RequestedURL;
    // The number IWebBrowser::Navigate returned for that request; 0 when the load
    // answers no Navigate. A number names one request only: a load superseded by
    // a later Navigate, stopped or dropped never reports under the later number.
    quint64 Request = 0;
    TLoadError LoadError = TLoadError::None;
    // When the load's request went out, on the monotonic clock of QElapsedTimer
    // (msecsSinceReference); -1 when unknown. A refusal of a request sent before
    // a host pause ended is covered by that pause.
    qint64 LoadBegan = -1;
    int HTTPStatus = 0;     // the main resource's HTTP status, 0 when unknown
    QString LoadErrorText;  // the engine's reason when LoadError is not None
    // The page's renderer ended (out of memory, a crash) before the document
    // could be read: a failed load of the page, not of the back-office.
    bool RendererEnded = false;
    // How long the server asked to wait before asking again (Retry-After), in ms;
    // -1 when it did not say or the engine does not show response headers.
    qint64 RetryAfter = -1;
    // False when the page was read at the settle bound, requests of its own
    // (fetch, XHR, scripts, frames) still going: it is read as it stood then.
    bool Settled = true;
    bool isHTML = true;
    // outerHTML of the root element (the body's parent), anchors' links written as
    // absolute addresses; empty when the document has no body or the body no parent.
    QString rootOuterHTML;
    std::vector<TForm> forms; // document order

    // Throws EPageError naming URL when this is not an HTML document.
    const TDocument& AsHTMLDocument() const;
    // forms.item(name): the form of that name (or id), the first when several share it.
    const TForm* formsItem(const QString& AName) const;
};

using TDocumentPtr = std::shared_ptr<const TDocument>;

// The most pages a browser keeps in flight for a walk: the page it shows and
// those it loads ahead.
inline constexpr int MaxPagesInFlight = 4;

// The most pages a browser loads ahead at APages in flight, answered or not: a
// request leaves once an earlier one is answered, while that page is still
// being read, and the walk reads its pages in order. At 1 none: the walk asks
// for one page at a time, each once the one before has been read, as for a
// back-office that objects to more.
constexpr int PagesAheadFor(int APages)
{
    return APages > 1 ? 2 * APages - 1 : 0;
}

// What a step of the walk reads of the page it asks for. An item page is read
// through its forms only, so its markup need not be taken at all.
enum class TSnapshotKind {
    Full,  // everything TDocument holds
    Forms, // all but the markup: rootOuterHTML stays empty
};

// What the core calls on the embedded browser.
class IWebBrowser {
public:
    virtual ~IWebBrowser() = default;

    // Asks for a load and returns at once; completion comes later as a
    // notification, never inside this call, whose document carries the number
    // returned here as its Request (never 0, never given twice). AKind says what
    // that document must hold. May throw EOrvantaError.
    virtual quint64 Navigate(const QString& AURL, TSnapshotKind AKind = TSnapshotKind::Full) = 0;
    // Stops the load of the page shown, if one is under way: it completes with a
    // notification of its own request, stopped. Never throws.
    virtual void Stop() {}
    // The current document, or none.
    virtual TDocumentPtr Document() const = 0;
    // The addresses the walk will ask for next, in that order, after the one it
    // asked for last. A browser may load the first few of them ahead in pages of
    // its own, so that a later Navigate to one of them finds it loaded or loading
    // and completes as soon as it has. Each call replaces the list; an empty one
    // drops every page loaded ahead. AKind is what the walk will ask of them,
    // but of those also in AInFull (list pages), whose whole document it reads.
    // Never throws.
    virtual void LoadAhead(const QStringList& /*AURLs*/,
                           TSnapshotKind /*AKind*/ = TSnapshotKind::Full,
                           const QStringList& /*AInFull*/ = {}) {}
    // The document of the page loaded ahead in full for AURL, once it has been
    // answered and read: what a Navigate to AURL completes with now. None while
    // it loads, or when no page is loaded ahead in full for AURL.
    virtual TDocumentPtr AheadDocument(const QString& /*AURL*/) const { return nullptr; }
    // ACallback runs, from the event loop and never inside a call of the walk's,
    // each time a page loaded ahead in full has been read (see AheadDocument);
    // none by default. Never throws.
    virtual void SetAheadRead(std::function<void()> /*ACallback*/) {}
    // How many of the walk's requests for documents may be with the back-office
    // at once, not yet answered (the walk's pace): a browser that loads pages
    // ahead keeps to the lower of this and its own setting, and may load up to
    // PagesAheadFor(APages) of the addresses named, those answered and not yet
    // read included. Never throws.
    virtual void SetRequestsInFlight(int /*APages*/) {}
    // Starts no page ahead until the next LoadAhead: the pages loading or loaded
    // ahead stay, and a place in flight that comes free stays empty. Never throws.
    virtual void HoldAhead() {}
    // While held (a host pause), no page of the walk sends anything: no load, no
    // reload or refresh of its own, no data request. Pages loaded ahead whose
    // load was cut by the hold load again once it is lifted, by the next
    // LoadAhead. Never throws.
    virtual void SetRequestsHeld(bool /*AHeld*/) {}
};

} // namespace orvanta
