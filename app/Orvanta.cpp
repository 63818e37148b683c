#include "CommandLine.h"
#include "EngineSandbox.h"
#include "Errors.h"
#include "Export.h"
#include "ExportComparison.h"
#include "ExportStartPage.h"
#include "ProgramFolders.h"
#include "SignalWatcher.h"
#include "SingleInstance.h"
#include "UnitFormMain.h"
#include "WalkSettings.h"
#include "browser/BrowserProfile.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QFileInfo>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

void Print(std::FILE* AStream, const QString& AText)
{
    std::fputs(AText.toLocal8Bit().constData(), AStream);
    std::fflush(AStream);
}

// --compare: the report on stdout or in a file, diff's exit statuses.
int Compare(const orvanta::TCommandLine& ACommandLine, int argc, char* argv[])
{
    QCoreApplication Application(argc, argv);
    orvanta::InstallTranslations(Application);
    const orvanta::TExportComparer::TRun Run = orvanta::TExportComparer::Run(
        ACommandLine.FCompareOld, ACommandLine.FCompareNew, ACommandLine.FCompareOutput);
    if (Run.ExitStatus == orvanta::TExportComparer::TRun::Trouble) {
        Print(stderr, QStringLiteral("orvanta: ") + Run.Message + QLatin1Char('\n'));
        return Run.ExitStatus;
    }
    if (ACommandLine.FCompareOutput.isEmpty()
        && (std::fwrite(Run.Report.constData(), 1, Run.Report.size(), stdout)
                != std::size_t(Run.Report.size())
            || std::fflush(stdout) != 0)) {
        Print(stderr, QStringLiteral("orvanta: ")
                + QCoreApplication::translate("Orvanta", "The report could not be written to stdout.")
                + QLatin1Char('\n'));
        return orvanta::TExportComparer::TRun::Trouble;
    }
    return Run.ExitStatus;
}

QtMessageHandler QtMessages = nullptr;

// stderr is the program's own: what Qt, the browser engine and the pages' console
// have to say goes only where --verbose asks for it. A fatal error still says why.
void QuietMessage(QtMsgType AType, const QMessageLogContext& AContext, const QString& AMessage)
{
    if (AType != QtFatalMsg)
        return;
    if (QtMessages)
        QtMessages(AType, AContext, AMessage);
    else
        Print(stderr, AMessage + QLatin1Char('\n'));
}

void KeepEngineQuiet()
{
    QtMessages = qInstallMessageHandler(QuietMessage);
    // The engine's processes log to stderr themselves.
    QByteArray Flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    Flags += Flags.isEmpty() ? "--log-level=3" : " --log-level=3";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", Flags);
}

// How long closing the program may take once an export has ended.
constexpr unsigned ExportEndSeconds = 60;

} // namespace

int main(int argc, char* argv[])
{
    using orvanta::TCommandLine;

    // Under a limit on the size of files (ulimit -f, LimitFSIZE=), a write
    // beyond it raises SIGXFSZ, which ends the program with a core dump before
    // the write could fail. Ignored, the write fails with EFBIG: the walk pauses
    // with the reason, and an export ends with it, its files intact.
    std::signal(SIGXFSZ, SIG_IGN);

    // The command line is answered before the browser engine or a window
    // exists, so --help and --version work without a screen. It speaks the
    // user's language through the translator itself: there is no application
    // object to install it in yet.
    QStringList Arguments;
    for (int Index = 0; Index < argc; ++Index)
        Arguments.append(QString::fromLocal8Bit(argv[Index]));
    QTranslator CommandLineTranslator;
    const bool Translated = orvanta::LoadProgramTranslation(
        CommandLineTranslator, QLocale(), orvanta::ProgramFolder());
    const TCommandLine CommandLine = orvanta::ParseCommandLine(Arguments, orvanta::LoginURL(),
        QDir::currentPath(), Translated ? &CommandLineTranslator : nullptr);
    switch (CommandLine.FAction) {
    case TCommandLine::TAction::Help:
    case TCommandLine::TAction::Version:
        Print(stdout, CommandLine.FText);
        return TCommandLine::ExitOk;
    case TCommandLine::TAction::Error:
        Print(stderr, CommandLine.FText);
        return TCommandLine::ExitUsage;
    case TCommandLine::TAction::Compare:
        return Compare(CommandLine, argc, argv);
    case TCommandLine::TAction::Run:
        break;
    }
    const bool Exporting = !CommandLine.FExportFile.isEmpty();
    // As inherited, before the program adds flags of its own or turns the
    // sandbox off as root; told once the user's language is loaded.
    const orvanta::TEngineSandbox Sandbox = orvanta::TEngineSandbox::Inspect(
        qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
        ::geteuid() == 0);
    if (!CommandLine.FVerbose)
        KeepEngineQuiet();
    // Qt WebEngine draws on the offscreen platform too.
    if (Exporting && CommandLine.FHeadless)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    orvanta::TWebEngineBrowser::PrepareProcess();
    QApplication Application(argc, argv);
    orvanta::SetProgramNames();
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    QApplication::setDesktopFileName(QStringLiteral("orvanta"));
    orvanta::InstallTranslations(Application);
    if (Sandbox.Refused()) {
        Print(stderr, QStringLiteral("orvanta: ") + Sandbox.Refusal() + QLatin1Char('\n'));
        return TCommandLine::ExitUsage;
    }
    // Watched from here on, and until the profile and the engine are gone: a
    // signal while they start or end is no silent kill.
    orvanta::TSignalWatcher Signals;

    if (Exporting) {
        const QString Folder = QFileInfo(CommandLine.FExportFile).absolutePath();
        if (!QFileInfo(Folder).isDir()) {
            Print(stderr, QStringLiteral("orvanta: ")
                    + QCoreApplication::translate("orvanta::main",
                        "The folder \"%1\" for the export's file does not exist.")
                          .arg(QDir::toNativeSeparators(Folder))
                    + QLatin1Char('\n'));
            return TCommandLine::ExitFailure;
        }
    }

    // Before the browser engine starts: the profile is for one process only. A
    // second start brings the running window to the front and opens its
    // address there; an export cannot run beside the program. The lock lies
    // beside the profile's folder (which the forget command deletes), so that a
    // cron job and the desktop, whose runtime folders differ, find the same one.
    const QString ProfileParent = QFileInfo(orvanta::ProfileFolder()).absolutePath();
    QDir().mkpath(ProfileParent);
    using orvanta::TSingleInstance;
    TSingleInstance Instance(orvanta::InstanceName(orvanta::ProfileFolder()), ProfileParent);
    switch (Instance.Claim(!Exporting, CommandLine.FURL)) {
    case TSingleInstance::TRole::First:
        break;
    case TSingleInstance::TRole::Other:
        if (Exporting) {
            Print(stderr, QStringLiteral("orvanta: ")
                    + QCoreApplication::translate("Orvanta", "Orvanta is running already with this browser profile; the export needs "
                         "it to itself. Export once it has ended.")
                    + QLatin1Char('\n'));
            return TCommandLine::ExitBusy;
        }
        switch (Instance.Answer()) {
        case TSingleInstance::TAnswer::NoWindow:
            Print(stderr, QStringLiteral("orvanta: ")
                    + QCoreApplication::translate("Orvanta", "An export is running with this browser profile, without a window. "
                         "Start Orvanta once the export has ended.")
                    + QLatin1Char('\n'));
            return TCommandLine::ExitBusy;
        case TSingleInstance::TAnswer::WalkUnderWay:
            Print(stderr, QStringLiteral("orvanta: ")
                    + QCoreApplication::translate("Orvanta", "Orvanta is running already and a walk is under way in its window: "
                         "%1 was not opened.")
                          .arg(CommandLine.FURL)
                    + QLatin1Char('\n'));
            return TCommandLine::ExitBusy;
        case TSingleInstance::TAnswer::Refused:
            Print(stderr, QStringLiteral("orvanta: ")
                    + QCoreApplication::translate("Orvanta", "Orvanta is running already: %1 was not opened. Its window takes only "
                         "http and https addresses from another start; open a file with the window's "
                         "address box.")
                          .arg(CommandLine.FURL)
                    + QLatin1Char('\n'));
            return TCommandLine::ExitUsage;
        case TSingleInstance::TAnswer::Shown:
            break;
        }
        Print(stdout,
            (CommandLine.FURL.isEmpty()
                    ? QCoreApplication::translate("Orvanta", "Orvanta is running already; its window was brought to the front.")
                    : QCoreApplication::translate("Orvanta", "Orvanta is running already; %1 was opened in its window.")
                          .arg(CommandLine.FURL))
                + QLatin1Char('\n'));
        return TCommandLine::ExitOk;
    case TSingleInstance::TRole::Failed:
        Print(stderr, QStringLiteral("orvanta: ") + Instance.ErrorString() + QLatin1Char('\n'));
        return TCommandLine::ExitFailure;
    }

    // Once, by the program that starts the engine.
    if (Sandbox.Off())
        Print(stderr, QStringLiteral("orvanta: ") + Sandbox.Warning() + QLatin1Char('\n'));

    // An export opens its start page first, and ends the program when it ends.
    QString FirstURL = CommandLine.FURL.isEmpty() ? orvanta::LoginURL() : CommandLine.FURL;
    if (Exporting) {
        FirstURL = orvanta::TExportStartPage::Choose(CommandLine.FStartURL, orvanta::LastStartURL());
        if (FirstURL.isEmpty()) {
            Print(stderr, QStringLiteral("orvanta: ")
                    + QCoreApplication::translate("Orvanta", "The export has no start page: no walk has started in the window yet. "
                         "Give one with --start URL.")
                    + QLatin1Char('\n'));
            return TCommandLine::ExitFailure;
        }
        QApplication::setQuitOnLastWindowClosed(false);
    }
    std::unique_ptr<orvanta::TBrowserProfile> Profile;
    try {
        Profile = std::make_unique<orvanta::TBrowserProfile>(
            orvanta::ProfileFolder(), orvanta::ProfileCacheFolder());
    } catch (const orvanta::EOrvantaError& Error) {
        Print(stderr, QStringLiteral("orvanta: ") + Error.Message() + QLatin1Char('\n'));
        return TCommandLine::ExitFailure;
    }

    // An export drives its own session on a browser of its own; a window, if
    // any, shows it. The window goes first, then the export, then the browser.
    const bool Windowless = Exporting && CommandLine.FHeadless;
    std::unique_ptr<orvanta::TWebEngineBrowser> ExportBrowser;
    std::unique_ptr<orvanta::TExport> Export;
    std::unique_ptr<orvanta::TFormMain> FormMain;
    if (Exporting) {
        ExportBrowser = std::make_unique<orvanta::TWebEngineBrowser>(nullptr, Profile.get());
        Export = std::make_unique<orvanta::TExport>(*ExportBrowser, CommandLine.FExportFile, FirstURL);
        Export->SetChangesFile(CommandLine.FChangesFile);
        QObject::connect(Export.get(), &orvanta::TExport::Notice, Export.get(),
            [](const QString& AMessage) {
                Print(stderr, QStringLiteral("orvanta: ") + AMessage + QLatin1Char('\n'));
            });
        QObject::connect(Export.get(), &orvanta::TExport::Done, Export.get(),
            [Summary = Export.get()](int AExitCode, const QString& AMessage) {
                // Closing the pages, the engine and the profile waits on the
                // engine's processes: an unattended export never hangs there.
                orvanta::TSignalWatcher::EndWithin(ExportEndSeconds, AExitCode,
                    (QStringLiteral("orvanta: ")
                        + QCoreApplication::translate("orvanta::main",
                            "The export has ended, but the program did not close within %1 "
                            "seconds: it ends now, with the export's exit status.")
                              .arg(ExportEndSeconds)
                        + QLatin1Char('\n'))
                        .toLocal8Bit());
                // One line a nightly timer's mail shows.
                if (!Summary->ChangesSummary().isEmpty())
                    Print(stderr,
                        QStringLiteral("orvanta: ") + Summary->ChangesSummary() + QLatin1Char('\n'));
                Print(AExitCode == TCommandLine::ExitOk ? stdout : stderr,
                    QStringLiteral("orvanta: ") + AMessage + QLatin1Char('\n'));
                QCoreApplication::exit(AExitCode);
            });
        if (!Windowless) {
            // Whoever watches sees the walk; closing the window ends the export.
            FormMain = std::make_unique<orvanta::TFormMain>(Export->Session(), *ExportBrowser);
            Export->EndWhenClosed(*FormMain);
        }
    } else {
        FormMain = std::make_unique<orvanta::TFormMain>(FirstURL, nullptr, Profile.get());
    }
    if (FormMain && Sandbox.Off())
        FormMain->ShowNotice(Sandbox.Warning());
    // A signal ends the walk as Stop does, and the program leaves through the
    // loop: the pages and then the profile are destroyed, which stores the
    // profile's cookies. One during start-up waits in the watcher until then.
    QObject::connect(&Signals, &orvanta::TSignalWatcher::ReceivedAgain, &Application,
        [](int ASignal) {
            Print(stderr, QStringLiteral("orvanta: ")
                    + QCoreApplication::translate("orvanta::main",
                        "%1 received while ending; Orvanta ends within %2 seconds.")
                          .arg(orvanta::TSignalWatcher::SignalName(ASignal))
                          .arg(orvanta::TSignalWatcher::GraceSeconds)
                    + QLatin1Char('\n'));
        });
    QObject::connect(&Signals, &orvanta::TSignalWatcher::Received, &Application,
        [&FormMain, &Export](int ASignal) {
            const QString Name = orvanta::TSignalWatcher::SignalName(ASignal);
            if (Export) {
                Export->Interrupt(ASignal, Name);
                return;
            }
            // Neither is left while the program ends: the first signal ends it.
            if (!FormMain)
                return;
            FormMain->ActionPlayStop->trigger();
            Print(stderr, QStringLiteral("orvanta: ")
                    + QCoreApplication::translate("orvanta::main", "Ended by %1.").arg(Name)
                    + QLatin1Char('\n'));
            QCoreApplication::exit(128 + ASignal);
        });
    // A later start: the window comes to the front and opens the address asked
    // for, unless a walk runs there. A headless export has no window to show.
    Instance.SetRequestHandler([&FormMain](const QString& AURL) {
        if (!FormMain)
            return TSingleInstance::TAnswer::NoWindow;
        FormMain->setWindowState((FormMain->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        FormMain->show();
        FormMain->raise();
        FormMain->activateWindow();
        return FormMain->OpenAddress(AURL) ? TSingleInstance::TAnswer::Shown
                                           : TSingleInstance::TAnswer::WalkUnderWay;
    });
    if (!FormMain) {
        // The pages are drawn as in the window, on the offscreen platform, so
        // that they run as they would on a screen.
        ExportBrowser->resize(774, 580);
        ExportBrowser->show();
        return QApplication::exec();
    }
    QApplication::setWindowIcon(FormMain->windowIcon());
    // For scripted runs (the demo's test): end once the first page has been
    // handled, as if the user had closed the window.
    if (qEnvironmentVariableIsSet("ORVANTA_QUIT_AFTER_FIRST_PAGE"))
        QObject::connect(FormMain->WebBrowser1, &orvanta::TWebEngineBrowser::DocumentComplete,
            FormMain.get(), [Window = FormMain.get()] { QTimer::singleShot(0, Window, &QWidget::close); });
    FormMain->show();
    return QApplication::exec();
}
