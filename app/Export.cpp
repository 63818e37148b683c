#include "Export.h"

#include "Errors.h"
#include "ExportComparison.h"
#include "PreviousExport.h"
#include "RMSItemListPage/RMSItemPage.h"
#include "RMSItemWalk.h"
#include "UnitFormMain.h"
#include "WebBrowser.h"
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

} // namespace

TExport::TExport(TFormMain& AForm, const QString& AFileName, const QString& AStartURL,
                 QObject* AParent)
    : QObject(AParent)
    , FForm(AForm)
    , FFileName(QFileInfo(AFileName).absoluteFilePath())
    , FStartURL(AStartURL)
{
    // What changed since yesterday is the question a nightly export answers.
    FForm.SetKeepPreviousAlways(true);
    FForm.SetErrorDisplay([this](const QString& AMessage) { Finish(ExitFailed, AMessage); });
    FForm.SetSaveDialogExecute([this](QFileDialog& ADialog) {
        ADialog.selectFile(FFileName);
        return true;
    });
    FForm.installEventFilter(this);
    // An export has nobody to press 続行: outages are waited out for a while.
    QSettings Settings;
    if (!Settings.contains(PatienceKey))
        Settings.setValue(PatienceKey, DefaultPatience);
    const double Patience = Settings.value(PatienceKey, DefaultPatience).toDouble();
    FForm.RMSItemWalk()->SetPatience(
        static_cast<qint64>(std::clamp(Patience, 0.0, 7.0 * 86400) * 1000));
    connect(FForm.WebBrowser1, &TWebEngineBrowser::DocumentComplete, this,
            &TExport::DocumentComplete);
    TRMSItemWalk* Walk = FForm.RMSItemWalk();
    connect(Walk, &TRMSItemWalk::Failed, this, [this](const QString& AMessage) {
        if (FFailure.isEmpty())
            FFailure = AMessage;
    });
    connect(Walk, &TRMSItemWalk::RunStateChanged, this,
            [this, Walk](TRMSItemWalk::TRunState ARunState) {
                switch (ARunState) {
                case TRMSItemWalk::TRunState::Finished:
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
    if (FStarted || FDone || !Document || Document->RequestedURL != FStartURL)
        return;
    FStarted = true;
    if (Document->LoadError != TLoadError::None) {
        const QString Reason = Document->LoadError == TLoadError::HTTPStatus
                                   ? tr("HTTP status %1").arg(Document->HTTPStatus)
                                   : Document->LoadErrorText;
        Finish(ExitFailed, tr("The start page %1 could not be loaded: %2.").arg(FStartURL, Reason));
        return;
    }
    if (!SameAddress(Document->URL, FStartURL)) {
        Finish(ExitSignIn, tr("The page %1 was shown in place of the start page %2: the session "
                              "has ended. Sign in once in the window (start orvanta without "
                              "--export), then export again.")
                               .arg(Document->URL, FStartURL));
        return;
    }
    Begin();
}

void TExport::Begin()
{
    // A walk to the file that was cut off goes on where it was; a file changed
    // since is refused.
    try {
        FForm.PickUpWalk(FFileName);
    } catch (const EOrvantaError& Error) {
        Finish(ExitFailed, Error.Message());
        return;
    } catch (const std::exception& Error) {
        Finish(ExitFailed, QString::fromLocal8Bit(Error.what()));
        return;
    }
    if (FForm.RMSItemWalk()->RunState() == TRMSItemWalk::TRunState::None)
        FForm.ActionPlayStart->trigger();
}

void TExport::Finished()
{
    const QString Written = tr("%1 written: %2 lines.")
                                .arg(QDir::toNativeSeparators(FFileName))
                                .arg(FForm.RMSItemWalk()->Progress().LinesWritten);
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
    Q_EMIT Done(AExitCode, AMessage);
}

} // namespace orvanta
