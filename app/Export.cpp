#include "Export.h"

#include "Errors.h"
#include "ExportComparison.h"
#include "PreviousExport.h"
#include "RMSItemListPage/RMSItemPage.h"
#include "ExportTarget.h"
#include "RMSItemListPage/PageLinks.h"
#include "RMSItemListPage/URLList.h"
#include "RMSItemWalk.h"
#include "UnitFormMain.h"
#include "WebBrowser.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace orvanta {

namespace {

    constexpr int ExitFinished = 0;
    constexpr int ExitFailed = 1;
    constexpr int ExitSignIn = 3;

    const QString PatienceKey = QStringLiteral("walk/exportPatience");
    constexpr int DefaultPatience = 1800; // s

    // As the walk compares a page shown with the page asked for.
    bool SameAddress(const QString& A, const QString& B)
    {
        if (A == B)
            return true;
        const QUrl URLA(A);
        const QUrl URLB(B);
        return URLA.isValid() && URLB.isValid()
               && URLA.adjusted(QUrl::RemoveFragment) == URLB.adjusted(QUrl::RemoveFragment);
    }

    // Whether the HTML document ADocument links to an item-list page or an item page.
    bool HasWalkLinks(const IWebBrowser& AWebBrowser)
    {
        const QString HTML = GetDocumentHTML(AWebBrowser);
        const QString BaseURL = GetDocumentBaseURL(AWebBrowser);
        const TURLList Collated;
        return !ExtractItemListPageURLs(HTML, Collated.Collation(), BaseURL).isEmpty()
               || !ExtractItemPageURLs(HTML, BaseURL).isEmpty();
    }

    // A sign-in page, as far as a page can tell: a form asks for a password.
    bool AsksForPassword(const TDocument& ADocument)
    {
        return std::any_of(ADocument.forms.begin(), ADocument.forms.end(), [](const TForm& AForm) {
            return std::any_of(AForm.elements.begin(), AForm.elements.end(),
                               [](const TFormElement& AElement) {
                                   return AElement.tagName == QLatin1StringView("INPUT")
                                          && AElement.type == QLatin1StringView("password");
                               });
        });
    }

    QString ErrorText(const std::exception& AError)
    {
        if (const auto* Error = dynamic_cast<const EOrvantaError*>(&AError))
            return Error->Message();
        return QString::fromLocal8Bit(AError.what());
    }

} // namespace

TExport::TExport(TFormMain& AForm, const QString& AFileName, const QString& AStartURL,
                 QObject* AParent)
    : QObject(AParent)
    , FForm(AForm)
    , FFileName(QDir::cleanPath(QFileInfo(AFileName).absoluteFilePath()))
    , FTargetFile(ResolveExportTarget(FFileName))
    , FPartFile(ExportPartFile(FTargetFile))
    , FStartURL(AStartURL)
{
    // What changed since yesterday is the question a nightly export answers.
    FForm.SetKeepPreviousAlways(true);
    FForm.SetErrorDisplay([this](const QString& AMessage) { Finish(ExitFailed, AMessage); });
    // No save dialog ever waits: an export names its file itself.
    FForm.SetSaveDialogExecute([](QFileDialog&) { return false; });
    FForm.installEventFilter(this);
    // An export has nobody to press 続行: outages are waited out for a while.
    QSettings Settings;
    if (!Settings.contains(PatienceKey))
        Settings.setValue(PatienceKey, DefaultPatience);
    const double Patience = Settings.value(PatienceKey, DefaultPatience).toDouble();
    FForm.RMSItemWalk()->SetPatience(
        static_cast<qint64>(std::clamp(Patience, 0.0, 7.0 * 86400) * 1000));
    // Nothing the start page asks may wait for a person either.
    FForm.WebBrowser1->SetWalking(true);
    connect(FForm.WebBrowser1, &TWebEngineBrowser::DocumentComplete, this,
            &TExport::DocumentComplete);
    TRMSItemWalk* Walk = FForm.RMSItemWalk();
    FStartTimeLimit.setSingleShot(true);
    FStartRetry.setSingleShot(true);
    connect(&FStartTimeLimit, &QTimer::timeout, this, [this, Walk] {
        RetryStartPage(tr("it did not finish loading within the time allowed (%1 s)")
                           .arg(Walk->TimeLimit() / 1000.0));
    });
    connect(&FStartRetry, &QTimer::timeout, this, &TExport::RequestStartPage);
    // Counted from now: the window asks for the start page as soon as it is shown.
    if (Walk->TimeLimit() >= 0)
        FStartTimeLimit.start(Walk->TimeLimit());
    connect(Walk, &TRMSItemWalk::Failed, this, [this](const QString& AMessage) {
        if (FFailure.isEmpty())
            FFailure = AMessage;
    });
    connect(Walk, &TRMSItemWalk::RunStateChanged, this,
            [this, Walk](TRMSItemWalk::TRunState ARunState) {
                switch (ARunState) {
                case TRMSItemWalk::TRunState::Finished:
                    // Told before the walk says it has finished: the file could
                    // not replace the target, and the walk stays to be picked up.
                    if (!FFailure.isEmpty()) {
                        Finish(ExitFailed, FFailure);
                        break;
                    }
                    if (!Walk->SkippedURLs().isEmpty())
                        Q_EMIT Notice(tr("%n item(s) skipped, their pages gone or skipped in "
                                         "the window; they have no line:",
                                         nullptr, int(Walk->SkippedURLs().size()))
                                      + QLatin1Char('\n') + Walk->SkippedURLs().join(u'\n'));
                    Finished();
                    break;
                case TRMSItemWalk::TRunState::Stopped:
                    Finish(ExitFailed, tr("The export was stopped in the window."));
                    break;
                case TRMSItemWalk::TRunState::Paused:
                    // The pause lets the window answer the page as usual: the
                    // export ends here, and nothing may wait meanwhile.
                    FForm.WebBrowser1->SetWalking(true);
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
    FForm.removeEventFilter(this);
    FForm.SetErrorDisplay({});
}

void TExport::DocumentComplete()
{
    const TDocumentPtr Document = FForm.WebBrowser1->Document();
    if (FStarted || FDone || !FAwaitingStart || !Document || Document->RequestedURL != FStartURL)
        return;
    FAwaitingStart = false;
    FStartTimeLimit.stop();
    switch (Document->LoadError) {
    case TLoadError::None:
        break;
    case TLoadError::Failed:
    case TLoadError::HTTPStatus:
        RetryStartPage(Document->LoadError == TLoadError::HTTPStatus
                           ? tr("HTTP status %1").arg(DescribeHTTPStatus(Document->HTTPStatus))
                           : Document->LoadErrorText);
        return;
    case TLoadError::Authentication:
        Finish(ExitSignIn, tr("The start page %1 asks for a user name and password, which an "
                              "export cannot give. Sign in once in the window (start orvanta "
                              "without --export), then export again.")
                               .arg(FStartURL));
        return;
    case TLoadError::Certificate:
        Finish(ExitFailed, tr("The start page %1 was not loaded: the server's certificate is "
                              "not trusted (%2).")
                               .arg(FStartURL, Document->LoadErrorText));
        return;
    }
    if (!Document->isHTML) {
        RetryStartPage(tr("it came back as a document that is not HTML"));
        return;
    }
    if (!SameAddress(Document->URL, FStartURL)) {
        Finish(ExitSignIn, tr("The page %1 was shown in place of the start page %2: the session "
                              "has ended. Sign in once in the window (start orvanta without "
                              "--export), then export again.")
                               .arg(Document->URL, FStartURL));
        return;
    }
    FStarted = true;
    Begin();
}

void TExport::RetryStartPage(const QString& AReason)
{
    FAwaitingStart = false;
    const QList<int> Pauses = FForm.RMSItemWalk()->RetryPauses();
    if (FStartRetries >= Pauses.size()) {
        Finish(ExitFailed, tr("The start page %1 could not be loaded: %2. Requests made in "
                              "vain: %3.")
                               .arg(FStartURL, AReason)
                               .arg(FStartRetries + 1));
        return;
    }
    FStartRetry.start(std::max(Pauses.at(FStartRetries++), 0));
}

void TExport::RequestStartPage()
{
    if (FDone)
        return;
    try {
        FForm.WebBrowser1->Navigate(FStartURL);
    } catch (const std::exception& Error) {
        Finish(ExitFailed, ErrorText(Error));
        return;
    }
    FAwaitingStart = true;
    if (FForm.RMSItemWalk()->TimeLimit() >= 0)
        FStartTimeLimit.start(FForm.RMSItemWalk()->TimeLimit());
}

void TExport::Begin()
{
    // A walk to the file that was cut off goes on where it was, as 続行 does: one
    // begun in the window, which writes the file itself, or an export's, which
    // writes beside it. A file changed since is refused.
    try {
        if (FForm.PickUpWalk(FTargetFile) || FForm.PickUpWalk(FPartFile)) {
            // Its pages had all been read: only the file was left to put in place.
            if (FForm.RMSItemWalk()->RunState() == TRMSItemWalk::TRunState::None)
                Finish(ExitFinished,
                       tr("%1 written.").arg(QDir::toNativeSeparators(FFileName)));
            return;
        }
        // A page that links nowhere is no empty shop: the sign-in form served
        // under the list's address once the sign-in has lapsed, a frameset, an
        // error page. Written out, it would replace the file with an empty one.
        if (!HasWalkLinks(*FForm.WebBrowser1)) {
            const TDocumentPtr Document = FForm.WebBrowser1->Document();
            if (Document && AsksForPassword(*Document)) {
                Finish(ExitSignIn, tr("The start page %1 shows a sign-in form: the session has "
                                      "ended. Sign in once in the window (start orvanta without "
                                      "--export), then export again.")
                                       .arg(FStartURL));
            } else {
                Finish(ExitFailed, tr("The start page %1 links to no item-list page and no "
                                      "item page: nothing was exported.")
                                       .arg(FStartURL));
            }
            return;
        }
    } catch (const std::exception& Error) {
        Finish(ExitFailed, ErrorText(Error));
        return;
    }
    FForm.StartWalkTo(FPartFile, FTargetFile);
}

void TExport::Finished()
{
    const QString Written = tr("%1 written: %n line(s).", nullptr,
                                   int(FForm.RMSItemWalk()->Progress().LinesWritten))
                                .arg(QDir::toNativeSeparators(FFileName));
    if (!FChangesFile.isEmpty()) {
        try {
            FChangesSummary = WriteChanges();
        } catch (const EOrvantaError& Error) {
            Finish(ExitFailed,
                   Written + QLatin1Char(' ')
                       + tr("The change report was not written: %1").arg(Error.Message()));
            return;
        }
    }
    Finish(ExitFinished, Written);
}

QString TExport::WriteChanges() const
{
    const QString Previous = TPreviousExport::NameFor(FFileName);
    const QString Report = QDir::toNativeSeparators(QFileInfo(FChangesFile).absoluteFilePath());
    if (!QFileInfo::exists(Previous)) {
        // Against an export of no items.
        const QByteArray Empty
            = "\xEF\xBB\xBF" + TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
        QFile File(FFileName);
        if (!File.open(QIODevice::ReadOnly))
            throw EFileError(tr("Cannot read the file \"%1\": %2.")
                                 .arg(QDir::toNativeSeparators(FFileName), File.errorString()));
        const TExportComparison Changes = TExportComparer::Compare(
            Empty, QDir::toNativeSeparators(Previous), File.readAll(),
            QDir::toNativeSeparators(FFileName));
        TExportComparer::WriteReport(Changes, FChangesFile);
        return tr("No previous export (%1) to compare with: %2 added, 0 removed, 0 changed "
                  "(report: %3).")
            .arg(QDir::toNativeSeparators(Previous))
            .arg(Changes.Added)
            .arg(Report);
    }
    // The window has compared them already when this walk's Start kept the file.
    const std::shared_ptr<const TExportComparison> Compared = FForm.ExportChanges();
    const TExportComparison Changes
        = Compared ? *Compared : TExportComparer::Compare(Previous, FFileName);
    TExportComparer::WriteReport(Changes, FChangesFile);
    return tr("Since the previous export: %1 added, %2 removed, %3 changed (report: %4).")
        .arg(Changes.Added)
        .arg(Changes.Removed)
        .arg(Changes.Changed)
        .arg(Report);
}

void TExport::Paused()
{
    TRMSItemWalk* Walk = FForm.RMSItemWalk();
    if (FDone || Walk->RunState() != TRMSItemWalk::TRunState::Paused)
        return;
    if (!FFailure.isEmpty()) {
        Finish(ExitFailed, FFailure);
        return;
    }
    const TDocumentPtr Document = FForm.WebBrowser1->Document();
    const QString Pending = Walk->PendingURL();
    const bool SignIn = Document && Document->RequestedURL == Pending
                        && (Document->LoadError == TLoadError::Authentication
                            || (Document->LoadError == TLoadError::None
                                && !SameAddress(Document->URL, Pending)));
    if (SignIn) {
        Finish(ExitSignIn, tr("The export paused at %1: the session has ended. Sign in once in the "
                              "window (start orvanta without --export), then run the same export "
                              "again to go on where it stopped.")
                               .arg(Pending));
        return;
    }
    Finish(ExitFailed, tr("The export paused: %1").arg(Walk->Reason()));
}

void TExport::Interrupt(int ASignal, const QString& ASignalName)
{
    if (FDone)
        return;
    FDone = true;
    FStartTimeLimit.stop();
    FStartRetry.stop();
    // As Stop: the walk's journal stays, and the next export goes on with it.
    FForm.ActionPlayStop->trigger();
    Q_EMIT Done(128 + ASignal, tr("The export was ended by %1; the next export to %2 goes on "
                                  "where it stopped.")
                                   .arg(ASignalName, QDir::toNativeSeparators(FFileName)));
}

bool TExport::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == &FForm && AEvent->type() == QEvent::Close)
        Finish(ExitFailed, tr("The window was closed before the export had finished."));
    return QObject::eventFilter(AWatched, AEvent);
}

void TExport::Finish(int AExitCode, const QString& AMessage)
{
    if (FDone)
        return;
    FDone = true;
    FStartTimeLimit.stop();
    FStartRetry.stop();
    Q_EMIT Done(AExitCode, AMessage);
}

} // namespace orvanta
