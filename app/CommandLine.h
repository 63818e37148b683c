#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

namespace orvanta {

// What the program was asked to do on its command line. Parsing needs Qt Core
// only, so that --help, --version and a mistyped option are answered before
// any window or browser engine exists.
struct TCommandLine final {
    enum class TAction {
        Run,     // open the window
        Help,    // print FText on stdout, exit 0
        Version, // print FText on stdout, exit 0
        Error,   // print FText on stderr, exit ExitUsage
        Compare, // compare FCompareOld with FCompareNew, exit as diff does
    };

    // Exit statuses of the program.
    static constexpr int ExitOk = 0;
    static constexpr int ExitFailure = 1;
    static constexpr int ExitUsage = 2;
    static constexpr int ExitSignIn = 3; // an export paused: the session has ended
    static constexpr int ExitBusy = 4;   // an export found the program running

    TAction FAction = TAction::Run;
    // The address to open instead of the log-in address; empty for the latter.
    QString FURL;
    // An unattended export to this file, as an absolute path taken from the
    // working directory, exactly as named otherwise; empty for none.
    QString FExportFile;
    // The list page an export starts from; empty for the one remembered.
    QString FStartURL;
    // Run an export without a screen.
    bool FHeadless = false;
    // An export also writes the report of what changed since the file it replaced.
    QString FChangesFile;
    // Two exports to compare, and where the report goes (stdout when empty).
    QString FCompareOld;
    QString FCompareNew;
    QString FCompareOutput;
    // Let the browser engine's and the pages' own messages through to stderr.
    bool FVerbose = false;
    // The help or version text, or the error message followed by the usage.
    QString FText;
};

// AArguments as QCoreApplication::arguments() gives them, the program's own
// name first. ALoginURL is named in the help text. Relative file names in a
// URL argument are taken from AWorkingDirectory. The texts are said in the
// language of ATranslator, English without one.
TCommandLine ParseCommandLine(const QStringList& AArguments, const QString& ALoginURL,
    const QString& AWorkingDirectory, const QTranslator* ATranslator = nullptr);

} // namespace orvanta
