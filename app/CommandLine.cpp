#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

namespace orvanta {

namespace {

    QString Usage(const QCommandLineParser& AParser)
    {
        // Qt names the program after the application object, and there is none
        // yet: the usage line is written here.
        const QString Text = AParser.helpText();
        return QStringLiteral("Usage: orvanta [options] [URL]") + Text.mid(Text.indexOf(QLatin1Char('\n')));
    }

    TCommandLine Failed(const QString& AMessage, const QCommandLineParser& AParser)
    {
        TCommandLine Result;
        Result.FAction = TCommandLine::TAction::Error;
        Result.FText = QStringLiteral("orvanta: ") + AMessage + QLatin1Char('\n') + Usage(AParser);
        return Result;
    }

    // An address as a user types it: a full URL, a host name without a scheme
    // or a local file. Empty when it names none of them.
    QString AddressFromArgument(const QString& AArgument, const QString& AWorkingDirectory)
    {
        const QUrl URL = QUrl::fromUserInput(AArgument, AWorkingDirectory);
        if (!URL.isValid() || URL.isRelative())
            return {};
        return URL.toString(QUrl::FullyEncoded);
    }

} // namespace

TCommandLine ParseCommandLine(const QStringList& AArguments, const QString& ALoginURL,
    const QString& AWorkingDirectory)
{
    QCommandLineParser Parser;
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    Parser.setApplicationDescription(QStringLiteral(
        "Orvanta walks the shop's item registrations in the marketplace's back-office\n"
        "and writes one CSV line per item."));
    const QCommandLineOption HelpOption(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Show this help and exit."));
    const QCommandLineOption VersionOption(
        { QStringLiteral("v"), QStringLiteral("version") }, QStringLiteral("Show the version and exit."));
    QCommandLineOption ExportOption(QStringLiteral("export"),
        QStringLiteral("Walk the start page and write FILE, then exit."), QStringLiteral("FILE"));
    QCommandLineOption StartOption(QStringLiteral("start"),
        QStringLiteral("The list page an export starts from (by default the one\nthe last walk started from)."),
        QStringLiteral("URL"));
    QCommandLineOption HeadlessOption(
        QStringLiteral("headless"), QStringLiteral("Export without a window or a screen."));
    QCommandLineOption VerboseOption(QStringLiteral("verbose"),
        QStringLiteral("Also show the browser engine's and the pages' messages on stderr."));
    Parser.addOptions(
        { HelpOption, VersionOption, ExportOption, StartOption, HeadlessOption, VerboseOption });
    Parser.addPositionalArgument(QStringLiteral("URL"),
        QStringLiteral("The address to open instead of the log-in address\n(") + ALoginURL
            + QStringLiteral(")."),
        QStringLiteral("[URL]"));

    if (!Parser.parse(AArguments))
        return Failed(Parser.errorText(), Parser);

    TCommandLine Result;
    if (Parser.isSet(HelpOption)) {
        Result.FAction = TCommandLine::TAction::Help;
        Result.FText = Usage(Parser);
        return Result;
    }
    if (Parser.isSet(VersionOption)) {
        Result.FAction = TCommandLine::TAction::Version;
        Result.FText = QStringLiteral("Orvanta " ORVANTA_VERSION "\n");
        return Result;
    }

    const QStringList Positional = Parser.positionalArguments();
    if (Positional.size() > 1)
        return Failed(QStringLiteral("Only one address can be opened; got %1.").arg(Positional.size()),
            Parser);
    if (Positional.size() == 1) {
        Result.FURL = AddressFromArgument(Positional.front(), AWorkingDirectory);
        if (Result.FURL.isEmpty())
            return Failed(QStringLiteral("\"%1\" is not an address.").arg(Positional.front()), Parser);
    }

    Result.FExportFile = Parser.value(ExportOption);
    Result.FStartURL = Parser.value(StartOption);
    Result.FHeadless = Parser.isSet(HeadlessOption);
    Result.FVerbose = Parser.isSet(VerboseOption);
    if (Parser.isSet(ExportOption) && Result.FExportFile.isEmpty())
        return Failed(QStringLiteral("--export needs a file name."), Parser);
    if (Result.FExportFile.isEmpty() && (Parser.isSet(StartOption) || Result.FHeadless))
        return Failed(QStringLiteral("--start and --headless go with --export."), Parser);
    if (!Result.FExportFile.isEmpty() && !Result.FURL.isEmpty())
        return Failed(QStringLiteral("An export takes its start page from --start, not from URL."),
            Parser);
    // The file named is the file written: no extension is added, and a relative
    // name is the working directory's, whichever folder the program runs in.
    if (!Result.FExportFile.isEmpty())
        Result.FExportFile = QDir::cleanPath(QDir(AWorkingDirectory).absoluteFilePath(Result.FExportFile));
    if (Parser.isSet(StartOption)) {
        const QString Start = Result.FStartURL;
        Result.FStartURL = AddressFromArgument(Start, AWorkingDirectory);
        if (Result.FStartURL.isEmpty())
            return Failed(QStringLiteral("\"%1\" is not an address.").arg(Start), Parser);
    }
    return Result;
}

} // namespace orvanta
