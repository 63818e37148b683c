#include "Export.h"

#include "CommandLine.h"
#include "Errors.h"
#include "ExportComparison.h"
#include "ExportStartPage.h"
#include "ExportFinish.h"
#include "PreviousExport.h"
#include "RMSItemListPage/RMSItemPage.h"
#include "ExportTarget.h"
#include "RMSItemListPage/PageLinks.h"
#include "RMSItemListPage/URLList.h"
#include "RMSItemWalk.h"
#include "WalkJournal.h"
#include "WalkSettings.h"
#include "WebBrowser.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <exception>

namespace orvanta {

namespace {

    const QString PatienceKey = QStringLiteral("walk/exportPatience");
    constexpr int DefaultPatience = 1800; // s

    const QString PatiencePauseKey = QStringLiteral("walk/exportPatiencePause");
    constexpr int DefaultPatiencePause = 30; // s

    // Whether the HTML document ADocument links to an item-list page or an item page.
    bool HasWalkLinks(const TDocument& ADocument)
    {
        const QString HTML = ADocument.rootOuterHTML;
        const QString BaseURL = ADocument.BaseURL.isEmpty() ? ADocument.URL : ADocument.BaseURL;
        const TURLList Collated;
        return !ExtractItemListPageURLs(HTML, Collated.Collation(), BaseURL).isEmpty()
               || !ExtractItemPageURLs(HTML, BaseURL).isEmpty();
    }

    // How the back-office says that the session has ended, in place of a page.
    enum class TSignIn {
        None,
        HTTPLogIn, // it asks for a user name and password
        OtherPage, // another page came in its place: the sign-in page, most likely
        Form,      // a sign-in form came under its own address
    };

    // Whether ADocument, come in answer to a request for AAskedURL, is the
    // back-office's sign-in. A sign-in form is one whatever HTTP status it came
    // with: back-offices answer it with 200, 401 (without an HTTP log-in) or 403.
    // The start page (AStartPage) may move on within its host and stays the
    // start page unless it asks for a password; under its own address, with
    // links to walk, it stays one beside a sign-in box too.
    TSignIn SignInShown(const TDocument& ADocument, const QString& AAskedURL, bool AStartPage)
    {
        if (ADocument.LoadError == TLoadError::Authentication)
            return TSignIn::HTTPLogIn;
        const bool Answered = ADocument.LoadError == TLoadError::None
                              || (ADocument.LoadError == TLoadError::HTTPStatus
                                  && (ADocument.HTTPStatus == 401 || ADocument.HTTPStatus == 403));
        if (!Answered || (AStartPage && !ADocument.isHTML))
            return TSignIn::None;
        const bool Form = ADocument.isHTML && AsksForPassword(ADocument);
        if (SameDocumentAddress(ADocument.URL, AAskedURL))
            return Form && !(AStartPage && HasWalkLinks(ADocument)) ? TSignIn::Form
                                                                     : TSignIn::None;
        if (Form)
            return TSignIn::OtherPage;
        if (ADocument.LoadError != TLoadError::None)
            return TSignIn::None;
        if (!AStartPage)
            return TSignIn::OtherPage;
        const QUrl Given(AAskedURL);
        const QUrl Shown(ADocument.URL);
        const bool SameHost = Given.isValid() && Shown.isValid()
                              && Given.host().compare(Shown.host(), Qt::CaseInsensitive) == 0;
        return SameHost ? TSignIn::None : TSignIn::OtherPage;
    }

    QString ErrorText(const std::exception& AError)
    {
        if (const auto* Error = dynamic_cast<const EOrvantaError*>(&AError))
            return Error->Message();
        return QString::fromLocal8Bit(AError.what());
    }

} // namespace

TExport::TExport(TWebEngineBrowser& ABrowser, const QString& AFileName, const QString& AStartURL,
                 QObject* AParent)
    : QObject(AParent)
    , FWebBrowser(ABrowser)
    , FBrowser(ABrowser)
    , FSession(std::make_unique<TWalkSession>(FBrowser, static_cast<IWalkQuestions&>(*this), FClock,
                                              TWalkJournal::DefaultFolder()))
    , FWalk(FSession->Walk())
    , FFileName(QDir::cleanPath(QFileInfo(AFileName).absoluteFilePath()))
    // A link refused is told before the walk (CheckChangesFile).
    , FTargetFile(ResolveExportTarget(FFileName, nullptr))
    , FPartFile(ExportPartFile(FTargetFile))
    , FStartURL(AStartURL)
{
    // The walk as the window's would be, from the same settings.
    ApplyWalkSettings(FWalk, FWebBrowser);
    ApplyPagesInFlight(FWalk, FWebBrowser, PagesInFlightSetting());
    // What changed since yesterday is the question a nightly export answers.
    FSession->SetKeepPrevious(true);
    // An export has nobody to press 続行: outages are waited out for a while.
    QSettings Settings;
    if (!Settings.contains(PatienceKey))
        Settings.setValue(PatienceKey, DefaultPatience);
    const double Patience = Settings.value(PatienceKey, DefaultPatience).toDouble();
    const double PatiencePause
        = Settings.value(PatiencePauseKey, DefaultPatiencePause).toDouble();
    FPatience = static_cast<qint64>(std::clamp(Patience, 0.0, 7.0 * 86400) * 1000);
    FPatienceFirst = static_cast<int>(std::clamp(PatiencePause, 0.001, 86400.0) * 1000);
    FWalk.SetPatience(FPatience, FPatienceFirst);
    // The start page waits for a refusing back-office as the walk does, with
    // the pauses set up from the settings.
    FStartPace = FWalk.Pace();
    // Nothing the start page asks may wait for a person either.
    FWebBrowser.SetWalking(true);
    // The start page is requested here, so that its answer is known by its
    // request's number as the walk's pages are.
    connect(&FWebBrowser, &TWebEngineBrowser::DocumentComplete, this, &TExport::PageComplete);
    TRMSItemWalk* Walk = &FWalk;
    FStartTimeLimit.setSingleShot(true);
    FStartRetry.setSingleShot(true);
    connect(&FStartTimeLimit, &QTimer::timeout, this, [this, Walk] {
        // The load goes on unless stopped; its late answer has another number.
        FStartRequest = 0;
        FBrowser.Stop();
        RetryStartPage(tr("it did not finish loading within the time allowed (%1 s)")
                           .arg(Walk->TimeLimit() / 1000.0),
                       true);
    });
    connect(&FStartRetry, &QTimer::timeout, this, &TExport::RequestStartPage);
    // Once the loop runs: nothing is written or requested before the report's
    // name has been checked.
    QTimer::singleShot(0, this, [this] {
        if (!FDone && CheckChangesFile())
            RequestStartPage();
    });
    // The change report is made before FILE is replaced: one that cannot be
    // made is exit 1 with FILE as it was.
    TExportFinish::SetBeforeReplace([this](const TPreviousExport& AKept, const QString& AWritten) {
        if (FChangesFile.isEmpty())
            return;
        try {
            FChangesSummary = StageChanges(AKept, AWritten);
        } catch (const EOrvantaError& Error) {
            throw EFileError(tr("The change report was not written: %1 \"%2\" was left as it was; "
                                "the next export puts the walk's file in place once the report "
                                "can be made (or when run without --changes).")
                                 .arg(Error.Message(), QDir::toNativeSeparators(FFileName)));
        }
    });
    // Put in place with FILE, before the walk's journal goes: a cut between
    // the two leaves the journal, whose next export writes the report.
    TExportFinish::SetAfterReplace([this](const QString&) {
        if (!FStagedChanges || FChangesCommitted)
            return;
        try {
            FStagedChanges->Commit();
            FChangesCommitted = true;
        } catch (const EOrvantaError& Error) {
            throw EFileError(tr("%1 is in place, but the change report was not written: %2 The "
                                "next export writes it.")
                                 .arg(QDir::toNativeSeparators(FFileName), Error.Message()));
        }
    });
    connect(Walk, &TRMSItemWalk::Failed, this, [this](const QString& AMessage) {
        if (FFailure.isEmpty())
            FFailure = AMessage;
    });
    connect(Walk, &TRMSItemWalk::RunStateChanged, this,
            [this, Walk](TRMSItemWalk::TRunState ARunState) {
                // Nothing a page asks waits for a person while the walk runs,
                // nor once it has paused: the export ends there.
                FWebBrowser.SetWalking(ARunState == TRMSItemWalk::TRunState::Running
                                       || ARunState == TRMSItemWalk::TRunState::Paused);
                if (FDone)
                    return;
                switch (ARunState) {
                case TRMSItemWalk::TRunState::Finished:
                    // Told before the walk says it has finished: the file could
                    // not replace the target, and the walk stays to be picked up.
                    if (!FFailure.isEmpty() || !FSession->FinishFailure().isEmpty()) {
                        Finish(TEnd::Failed,
                               FFailure.isEmpty() ? FSession->FinishFailure() : FFailure);
                        break;
                    }
                    Finished(tr("%1 written: %n line(s).", nullptr,
                                int(Walk->Progress().LinesWritten))
                                 .arg(QDir::toNativeSeparators(FFileName)),
                             Walk->SkippedURLs());
                    break;
                case TRMSItemWalk::TRunState::Stopped:
                    Finish(TEnd::Failed, tr("The export was stopped in the window."));
                    break;
                case TRMSItemWalk::TRunState::Paused:
                    // After the walk has told its failure, if any.
                    QTimer::singleShot(0, this, &TExport::Paused);
                    break;
                case TRMSItemWalk::TRunState::Running:
                case TRMSItemWalk::TRunState::None:
                    break;
                }
            });
}

TExport::~TExport()
{
    TExportFinish::SetBeforeReplace({});
    TExportFinish::SetAfterReplace({});
    if (FWindow)
        FWindow->removeEventFilter(this);
    // The session goes before the rest of the export it answers to.
    disconnect(&FWebBrowser, nullptr, this, nullptr);
    FSession->disconnect(this);
    FWalk.disconnect(this);
    FSession.reset();
}

void TExport::EndWhenClosed(QWidget& AWindow)
{
    FWindow = &AWindow;
    AWindow.installEventFilter(this);
}

void TExport::PageComplete()
{
    try {
        FWalk.DocumentComplete();
    } catch (const std::exception& Error) {
        Finish(TEnd::Failed, WithFullStop(ErrorText(Error)));
    }
    DocumentComplete();
}

bool TExport::CheckChangesFile()
{
    // A link another user planted, a device or a folder as FILE, a planted link
    // as REPORT, or a REPORT that names one of the export's files: refused
    // before the walk.
    try {
        CheckExportFiles(FFileName, FChangesFile);
    } catch (const EFileError& Error) {
        Finish(TEnd::Failed, Error.Message() + QLatin1Char(' ') + tr("Nothing was exported."));
        return false;
    }
    return true;
}

void TExport::DocumentComplete()
{
    const TDocumentPtr Document = FBrowser.Document();
    // Only the answer to the start page's request under way: a page that sends
    // itself on after it loaded, a frame, a stopped load are none.
    if (FStarted || FDone || FStartRequest == 0 || !Document || Document->Request != FStartRequest)
        return;
    FStartRequest = 0;
    FStartTimeLimit.stop();
    // Before the status is looked at: a sign-in form answered with 401 or 403
    // is no load failure to retry. The sign-in form in place of the start page
    // ends the export also when a walk to pick up is waiting: that walk would
    // meet it on its next page, if not already here.
    switch (SignInShown(*Document, FStartURL, true)) {
    case TSignIn::None:
        break;
    case TSignIn::HTTPLogIn:
        Finish(TEnd::SessionEnded,
               tr("The start page %1 asks for a user name and password, which an "
                  "export cannot give. Sign in once in the window (start orvanta "
                  "without --export), then export again.")
                   .arg(FStartURL));
        return;
    case TSignIn::OtherPage:
        Finish(TEnd::SessionEnded,
               tr("The page %1 was shown in place of the start page %2: the session "
                  "has ended. Sign in once in the window (start orvanta without "
                  "--export), then export again.")
                   .arg(Document->URL, FStartURL));
        return;
    case TSignIn::Form:
        Finish(TEnd::SessionEnded, tr("The start page %1 shows a sign-in form: the session has "
                                      "ended. Sign in once in the window (start orvanta without "
                                      "--export), then export again.")
                                       .arg(FStartURL));
        return;
    }
    switch (Document->LoadError) {
    case TLoadError::None:
        break;
    case TLoadError::Failed:
        RetryStartPage(Document->LoadErrorText, true);
        return;
    case TLoadError::HTTPStatus:
        if (Document->HTTPStatus == 429 || Document->HTTPStatus == 503) {
            StartPageRefused(*Document);
            return;
        }
        RetryStartPage(tr("HTTP status %1").arg(DescribeHTTPStatus(Document->HTTPStatus)),
                       Document->HTTPStatus >= 500);
        return;
    case TLoadError::Authentication: // told above
        return;
    case TLoadError::Certificate:
        Finish(TEnd::Failed, tr("The start page %1 was not loaded: the server's certificate is "
                              "not trusted (%2).")
                               .arg(FStartURL, Document->LoadErrorText));
        return;
    }
    if (!Document->isHTML) {
        RetryStartPage(tr("it came back as a document that is not HTML"), false);
        return;
    }
    // A move within the same host (to https, to a trailing slash) is the start
    // page still (any other was told above).
    FStarted = true;
    FStartDocument = Document;
    Begin();
}

void TExport::StartPageRefused(const TDocument& ADocument)
{
    const qint64 Wait = FStartPace.Refused(ADocument.RetryAfter);
    // As the walk's pages: the host's pauses count towards the patience, and
    // once it is spent (at once when it is 0) the export ends.
    if (FPatienceUsed >= FPatience) {
        Finish(TEnd::Failed, tr("The start page %1 could not be loaded: the back-office refused it "
                                "with the HTTP status %2, and the patience is spent (waited %3 "
                                "of %4 s).")
                                 .arg(FStartURL, DescribeHTTPStatus(ADocument.HTTPStatus))
                                 .arg(FPatienceUsed / 1000.0)
                                 .arg(FPatience / 1000.0));
        return;
    }
    FPatienceUsed += Wait;
    FStartRetry.start(static_cast<int>(std::clamp<qint64>(Wait, 0, INT_MAX)));
}

void TExport::RetryStartPage(const QString& AReason, bool AOutage)
{
    const QList<int> Pauses = FWalk.RetryPauses();
    if (FStartRetries < Pauses.size()) {
        FStartRetry.start(std::max(Pauses.at(FStartRetries++), 0));
        return;
    }
    // Nobody is there to press 続行: an outage is waited out while patience lasts.
    if (AOutage && FPatienceUsed < FPatience) {
        const qint64 Doubled = qint64(FPatienceFirst) << std::min(FPatiencePauses, 30);
        const qint64 Wait = std::min(Doubled, FPatience - FPatienceUsed);
        FPatienceUsed += Wait;
        ++FPatiencePauses;
        FStartRetry.start(static_cast<int>(std::clamp<qint64>(Wait, 0, INT_MAX)));
        return;
    }
    Finish(TEnd::Failed, tr("The start page %1 could not be loaded: %2. Requests made in "
                          "vain: %3.")
                           .arg(FStartURL, AReason)
                           .arg(FStartRetries + FPatiencePauses + 1));
}

void TExport::RequestStartPage()
{
    if (FDone)
        return;
    try {
        FStartRequest = FBrowser.Navigate(FStartURL);
    } catch (const std::exception& Error) {
        Finish(TEnd::Failed, ErrorText(Error));
        return;
    }
    if (FWalk.TimeLimit() >= 0)
        FStartTimeLimit.start(FWalk.TimeLimit());
}

void TExport::Begin()
{
    // A walk to the file that was cut off goes on where it was, as 続行 does: one
    // begun in the window, which writes the file itself (a file changed since is
    // refused, and left to the user), or the export's own, written beside it.
    try {
        bool PickedUp = FSession->PickUp(FTargetFile, true);
        if (!PickedUp) {
            // Held until the export ends, so that no other export writes it
            // meanwhile (one from another profile sees none of these journals).
            FPartLock = std::make_unique<TPartLock>(FPartFile);
            try {
                PickedUp = FSession->PickUp(FPartFile, true);
            } catch (const EWalkError& Error) {
                // Never stuck: FILE is untouched, and a new walk replaces it
                // only once it has finished. A journal that outlived the rename
                // of its file onto FILE has nothing left to do at all.
                if (FinishOutlivedWalk())
                    return;
                SetAsideOwnWalk(Error.Message());
                if (FDone)
                    return;
            }
        }
        if (PickedUp) {
            // Its pages had all been read: only the file was left to put in place.
            if (FWalk.RunState() == TRMSItemWalk::TRunState::None
                || FWalk.RunState() == TRMSItemWalk::TRunState::Finished)
                Finished(tr("%1 written.").arg(QDir::toNativeSeparators(FFileName)),
                         FSession->PickedUpSkippedURLs());
            return;
        }
        // A page that links nowhere is no empty shop: the sign-in form served
        // under the list's address once the sign-in has lapsed, a frameset, an
        // error page. Written out, it would replace the file with an empty one.
        if (!HasWalkLinks(*FStartDocument)) {
            Finish(TEnd::Failed, tr("The start page %1 links to no item-list page and no "
                                  "item page: nothing was exported.")
                                   .arg(FStartURL));
            return;
        }
        // Made here, under a name nobody else had: a FILE.part that is not this
        // export's walk never receives its lines.
        FPartLock.reset();
        FPartLock = CreateExportPart(FPartFile);
        // From the very page whose links were checked: the browser may show
        // another by now.
        FSession->StartUnattended(FPartFile, FFileName, FStartDocument);
        // The start page is the next export's only once a walk went on from it;
        // the window's own is left as it is.
        if (FWalk.RunState() == TRMSItemWalk::TRunState::Running)
            TExportStartPage::Keep(FStartURL);
    } catch (const std::exception& Error) {
        Finish(TEnd::Failed, ErrorText(Error));
        return;
    }
}

bool TExport::FinishOutlivedWalk()
{
    if (QFileInfo::exists(FPartFile))
        return false;
    std::unique_ptr<TWalkJournal> Journal;
    try {
        Journal = TWalkJournal::Find(TWalkJournal::DefaultFolder(), FPartFile);
        // FILE must be the very file the walk wrote: one that only holds the
        // same lines (FILE.part removed on a day that changed nothing) is not.
        if (!Journal || ResolveExportTarget(Journal->TargetFile()) != FTargetFile
            || !Journal->IsOutputFile(FTargetFile) || !Journal->RecordedWhole(FTargetFile))
            return false;
    } catch (const EOrvantaError&) {
        return false;
    }
    // FILE is the walk's whole file: the cut came after its rename, and only
    // the change report and the journal's end were left. The report compares
    // FILE with the copy that finish kept of the file it replaced: one made
    // since the walk began, as large as FILE was then (none when FILE did not
    // exist then).
    try {
        if (!FChangesFile.isEmpty()) {
            TPreviousExport Kept; // none: against an export of no items
            const std::optional<TWalkJournal::TFileIdentity> Before = Journal->TargetIdentity();
            const QString Copy = TPreviousExport::NameFor(FFileName);
            const QFileInfo CopyInfo(Copy);
            if (!Before || Before->Exists) {
                if (!CopyInfo.isFile() || (Before && CopyInfo.size() != Before->Size)
                    || CopyInfo.lastModified().toMSecsSinceEpoch() < Journal->Began()) {
                    // What FILE replaced is not known: no report rather than a
                    // wrong one, and nothing left for the next export to do.
                    Journal->Finish();
                    Finish(TEnd::Failed,
                           tr("%1 is in place: its walk had finished when the last export was "
                              "cut off. The change report cannot be written: the copy of the "
                              "file it replaced (%2) is not the one that walk kept.")
                               .arg(QDir::toNativeSeparators(FFileName),
                                    QDir::toNativeSeparators(Copy)));
                    return true;
                }
                Kept.Outcome = TPreviousExport::TOutcome::Kept;
                Kept.FileName = Copy;
            }
            FChangesSummary = StageChanges(Kept, FFileName);
            FStagedChanges->Commit();
            FChangesCommitted = true;
        }
        const QStringList Skipped = Journal->SkippedURLs();
        Journal->Finish();
        Journal.reset();
        Finished(tr("%1 written (its walk had finished when the last export was cut off).")
                     .arg(QDir::toNativeSeparators(FFileName)),
                 Skipped);
    } catch (const EOrvantaError& Error) {
        Finish(TEnd::Failed,
               tr("%1 is the file of the last export's walk, which was cut off once it had "
                  "replaced it, but the change report was not written: %2")
                   .arg(QDir::toNativeSeparators(FFileName), Error.Message()));
    }
    return true;
}

void TExport::SetAsideOwnWalk(const QString& AReason)
{
    QString Aside;
    try {
        Aside = TWalkJournal::MoveAside(
            TWalkJournal::JournalPath(TWalkJournal::DefaultFolder(), FPartFile),
            QStringLiteral("refused"));
    } catch (const EOrvantaError& Error) {
        Finish(TEnd::Failed, tr("The export's earlier walk to %1 cannot be picked up: %2 Nor can it "
                              "be set aside: %3")
                               .arg(QDir::toNativeSeparators(FPartFile), AReason, Error.Message()));
        return;
    }
    Q_EMIT Notice(tr("The export's earlier walk to %1 cannot be picked up: %2 It was set aside "
                     "(%3); the export starts afresh, and %4 stays as it is until it has "
                     "finished.")
                      .arg(QDir::toNativeSeparators(FPartFile), AReason,
                           QDir::toNativeSeparators(Aside), QDir::toNativeSeparators(FFileName)));
}

void TExport::Finished(const QString& AWritten, const QStringList& ASkippedURLs)
{
    if (FDone)
        return;
    if (!FSession->FinishNote().isEmpty())
        Q_EMIT Notice(FSession->FinishNote());
    // Links left out and values a spreadsheet may run: the links are listed
    // under their count, which comes first.
    const TRMSItemWalk& Walk = FWalk;
    QStringList Notes = Walk.EndNotes();
    if (!Walk.LeftOutURLs().isEmpty())
        Notes.first() += QLatin1Char('\n') + Walk.LeftOutURLs().join(u'\n');
    for (const QString& Note : std::as_const(Notes))
        Q_EMIT Notice(Note);
    if (!ASkippedURLs.isEmpty())
        Q_EMIT Notice(tr("%n item(s) skipped, their pages gone or skipped in "
                         "the window; they have no line:",
                         nullptr, int(ASkippedURLs.size()))
                      + QLatin1Char('\n') + ASkippedURLs.join(u'\n'));
    if (!FChangesFile.isEmpty()) {
        try {
            // Made already unless FILE was the walk's own file (a walk begun in
            // the window), which was not replaced.
            if (!FChangesCommitted) {
                if (!FStagedChanges)
                    FChangesSummary = StageChanges(FSession->PreviousExport(), FFileName);
                FStagedChanges->Commit();
                FChangesCommitted = true;
            }
        } catch (const EOrvantaError& Error) {
            Finish(TEnd::Failed,
                   AWritten + QLatin1Char(' ')
                       + tr("The change report was not written: %1").arg(Error.Message()));
            return;
        }
    }
    Finish(TEnd::Finished, AWritten);
}

QString TExport::StageChanges(const TPreviousExport& AKept, const QString& ANewFile)
{
    const QString Report = QDir::toNativeSeparators(QFileInfo(FChangesFile).absoluteFilePath());
    QFile File(ANewFile);
    if (!File.open(QIODevice::ReadOnly))
        throw EFileError(tr("Cannot read the file \"%1\": %2.")
                             .arg(QDir::toNativeSeparators(ANewFile), File.errorString()));
    const QByteArray New = File.readAll();
    // Only the copy this export kept is the previous export: an older one
    // lying there says nothing about what this export replaced.
    if (AKept.Outcome != TPreviousExport::TOutcome::Kept) {
        // Against an export of no items.
        const QByteArray Empty
            = "\xEF\xBB\xBF" + TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
        const QString Previous = QDir::toNativeSeparators(TPreviousExport::NameFor(FFileName));
        const TExportComparison Changes = TExportComparer::Compare(
            Empty, Previous, New, QDir::toNativeSeparators(FFileName));
        FStagedChanges
            = std::make_unique<TStagedFile>(FChangesFile, TExportComparer::Report(Changes));
        return tr("No previous export (%1) to compare with: %2 added, 0 removed, 0 changed "
                  "(report: %3).")
            .arg(Previous)
            .arg(Changes.Added)
            .arg(Report);
    }
    QFile Kept(AKept.FileName);
    if (!Kept.open(QIODevice::ReadOnly))
        throw EFileError(tr("Cannot read the file \"%1\": %2.")
                             .arg(QDir::toNativeSeparators(AKept.FileName), Kept.errorString()));
    const TExportComparison Changes
        = TExportComparer::Compare(Kept.readAll(), QDir::toNativeSeparators(AKept.FileName), New,
                                   QDir::toNativeSeparators(FFileName));
    FStagedChanges = std::make_unique<TStagedFile>(FChangesFile, TExportComparer::Report(Changes));
    return tr("Since the previous export: %1 added, %2 removed, %3 changed (report: %4).")
        .arg(Changes.Added)
        .arg(Changes.Removed)
        .arg(Changes.Changed)
        .arg(Report);
}

void TExport::Paused()
{
    TRMSItemWalk* Walk = &FWalk;
    if (FDone || Walk->RunState() != TRMSItemWalk::TRunState::Paused)
        return;
    if (!FFailure.isEmpty()) {
        Finish(TEnd::Failed, FFailure);
        return;
    }
    const TDocumentPtr Document = FBrowser.Document();
    const QString Pending = Walk->PendingURL();
    // The sign-in page under another address, or the sign-in form under the
    // page's own: the session has ended, whatever the retries made of it.
    if (Document && Document->RequestedURL == Pending
        && SignInShown(*Document, Pending, false) != TSignIn::None) {
        Finish(TEnd::SessionEnded, tr("The export paused at %1: the session has ended. Sign in once in the "
                              "window (start orvanta without --export), then run the same export "
                              "again to go on where it stopped.")
                               .arg(Pending));
        return;
    }
    Finish(TEnd::Failed, tr("The export paused: %1").arg(Walk->Reason()));
}

void TExport::Interrupt(int ASignal, const QString& ASignalName)
{
    Finish(TEnd::Signal,
           tr("The export was ended by %1; the next export to %2 goes on where it stopped.")
               .arg(ASignalName, QDir::toNativeSeparators(FFileName)),
           ASignal);
}

bool TExport::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FWindow && AEvent->type() == QEvent::Close)
        Finish(TEnd::Failed, tr("The window was closed before the export had finished."));
    return QObject::eventFilter(AWatched, AEvent);
}

int TExport::ExitStatus(TEnd AEnd, int ASignal)
{
    switch (AEnd) {
    case TEnd::Finished:
        return TCommandLine::ExitOk;
    case TEnd::Failed:
        break;
    case TEnd::SessionEnded:
        return TCommandLine::ExitSignIn;
    case TEnd::Signal:
        return 128 + ASignal;
    }
    return TCommandLine::ExitFailure;
}

void TExport::Finish(TEnd AEnd, const QString& AMessage, int ASignal)
{
    if (FDone)
        return;
    FDone = true;
    FStartTimeLimit.stop();
    FStartRetry.stop();
    // As Stop: the walk's journal stays, and the next export goes on with it.
    // The walk's own end that follows (stopped) is no longer the export's.
    if (AEnd == TEnd::Signal
        && FSession->Rule(TWalkSession::TCommand::Stop).Action == TWalkSession::TAction::StopWalk) {
        try {
            FSession->Stop();
        } catch (const std::exception&) {
            // The export has ended with the signal's status all the same; the
            // journal holds what was written up to its last record.
        }
    }
    Q_EMIT Done(ExitStatus(AEnd, ASignal), AMessage);
}

// An export is never told to end a walk: the walk it would end is kept.
bool TExport::EndWalkForStart(const TWalkSummary& /*AWalk*/, const QString& /*ANewFile*/)
{
    return false;
}

bool TExport::StopWalkAndClose(const TWalkSummary& /*AWalk*/)
{
    return false;
}

// Lines after the journal's last record: in an unattended pick-up (the
// export's own file, which only this program writes, or a window walk to FILE
// it goes on with) they are the walk's and go. Asked otherwise, it leaves the
// file alone.
bool TExport::CutUnrecordedLines(const QString& AFileName,
                                 const std::vector<TWalkJournal::TUnrecordedLine>& ALines,
                                 bool AUnattended)
{
    if (!AUnattended)
        return false;
    Q_EMIT Notice(tr("The file \"%1\" held %n line(s) after the walk's last record "
                     "(%2); they were cut off, and their items are read again.",
                     nullptr, int(ALines.size()))
                      .arg(QDir::toNativeSeparators(AFileName), TWalkJournal::DescribeLines(ALines)));
    return true;
}

void TExport::TellMovedAside(const QStringList& AMessages, bool /*AUnattended*/)
{
    for (const QString& Message : AMessages)
        Q_EMIT Notice(Message);
}

} // namespace orvanta
