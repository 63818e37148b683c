#include "CommandLine.h"
#include "SingleInstance.h"
#include "UnitFormMain.h"
#include "browser/WebEngineBrowser.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

void Print(std::FILE* AStream, const QString& AText)
{
    std::fputs(AText.toLocal8Bit().constData(), AStream);
    std::fflush(AStream);
}

} // namespace

int main(int argc, char* argv[])
{
    using orvanta::TCommandLine;

    // The command line is answered before the browser engine or a window
    // exists, so --help and --version work without a screen.
    QStringList Arguments;
    for (int Index = 0; Index < argc; ++Index)
        Arguments.append(QString::fromLocal8Bit(argv[Index]));
    const TCommandLine CommandLine
        = orvanta::ParseCommandLine(Arguments, orvanta::LoginURL(), QDir::currentPath());
    switch (CommandLine.FAction) {
    case TCommandLine::TAction::Help:
    case TCommandLine::TAction::Version:
        Print(stdout, CommandLine.FText);
        return TCommandLine::ExitOk;
    case TCommandLine::TAction::Error:
        Print(stderr, CommandLine.FText);
        return TCommandLine::ExitUsage;
    case TCommandLine::TAction::Run:
        break;
    }
    if (!CommandLine.FExportFile.isEmpty()) {
        Print(stderr, QStringLiteral("orvanta: --export is not available in this version.\n"));
        return TCommandLine::ExitFailure;
    }

    orvanta::TWebEngineBrowser::PrepareProcess();
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("orvanta"));
    orvanta::InstallTranslations(Application);

    // Before the browser engine starts: a second start only brings the
    // running window to the front.
    orvanta::TSingleInstance Instance(QStringLiteral("orvanta"));
    switch (Instance.Claim()) {
    case orvanta::TSingleInstance::TRole::First:
        break;
    case orvanta::TSingleInstance::TRole::Other:
        Print(stdout, QStringLiteral("Orvanta is running already; its window was brought to the front.\n"));
        return TCommandLine::ExitOk;
    case orvanta::TSingleInstance::TRole::Failed:
        Print(stderr, QStringLiteral("orvanta: ") + Instance.ErrorString() + QLatin1Char('\n'));
        return TCommandLine::ExitFailure;
    }

    orvanta::TFormMain FormMain(
        CommandLine.FURL.isEmpty() ? orvanta::LoginURL() : CommandLine.FURL);
    QApplication::setWindowIcon(FormMain.windowIcon());
    QObject::connect(&Instance, &orvanta::TSingleInstance::ActivationRequested, &FormMain,
        [&FormMain] {
            FormMain.setWindowState(
                (FormMain.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            FormMain.show();
            FormMain.raise();
            FormMain.activateWindow();
        });
    // For scripted runs (the demo's test): end once the first page has been
    // handled, as if the user had closed the window.
    if (qEnvironmentVariableIsSet("ORVANTA_QUIT_AFTER_FIRST_PAGE"))
        QObject::connect(FormMain.WebBrowser1, &orvanta::TWebEngineBrowser::DocumentComplete,
            &FormMain, [&FormMain] { QTimer::singleShot(0, &FormMain, &QWidget::close); });
    FormMain.show();
    return QApplication::exec();
}
