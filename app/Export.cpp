#include "Export.h"

#include "Errors.h"
#include "RMSItemWalk.h"
#include "UnitFormMain.h"
#include "WebBrowser.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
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
                    Finish(ExitFinished, tr("%1 written: %2 lines.")
                                             .arg(QDir::toNativeSeparators(FFileName))
                                             .arg(Walk->Progress().LinesWritten));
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
