#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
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

    // --compare OLD NEW [--output FILE], and nothing else.
    TCommandLine ParseCompare(const QCommandLineParser& AParser, const QStringList& APositional,
        const QCommandLineOption& ACompareOption, const QCommandLineOption& AOutputOption)
    {
        const QStringList Olds = AParser.values(ACompareOption);
        if (Olds.size() != 1 || APositional.size() != 1)
            return Failed(QStringLiteral("--compare takes two files: OLD and NEW."), AParser);
        for (const QString& Name : AParser.optionNames()) {
            if (!ACompareOption.names().contains(Name) && !AOutputOption.names().contains(Name))
                return Failed(QStringLiteral("--%1 does not go with --compare.").arg(Name), AParser);
        }
        TCommandLine Result;
        Result.FAction = TCommandLine::TAction::Compare;
        Result.FCompareOld = Olds.front();
        Result.FCompareNew = APositional.front();
        Result.FCompareOutput = AParser.value(AOutputOption);
        if (AParser.isSet(AOutputOption) && Result.FCompareOutput.isEmpty())
            return Failed(QStringLiteral("--output needs a file name."), AParser);
        return Result;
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
    QCommandLineOption ChangesOption(QStringLiteral("changes"),
        QStringLiteral("With --export: also write the changes since the file it\nreplaced to REPORT."),
        QStringLiteral("REPORT"));
    QCommandLineOption CompareOption(QStringLiteral("compare"),
        QStringLiteral("Compare the export OLD with the export NEW (given after\nit) and write "
                       "the changes as CSV; exit 0 with no\nchange, 1 with changes, 2 on trouble."),
        QStringLiteral("OLD"));
    QCommandLineOption OutputOption(QStringLiteral("output"),
        QStringLiteral("With --compare: write the changes to FILE, not to stdout."),
        QStringLiteral("FILE"));
    Parser.addOptions({ HelpOption, VersionOption, ExportOption, StartOption, HeadlessOption,
        ChangesOption, CompareOption, OutputOption });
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
    if (Parser.isSet(CompareOption))
        return ParseCompare(Parser, Positional, CompareOption, OutputOption);
    if (Parser.isSet(OutputOption))
        return Failed(QStringLiteral("--output goes with --compare."), Parser);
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
    Result.FChangesFile = Parser.value(ChangesOption);
    if (Parser.isSet(ExportOption) && Result.FExportFile.isEmpty())
        return Failed(QStringLiteral("--export needs a file name."), Parser);
    if (Parser.isSet(ChangesOption) && Result.FChangesFile.isEmpty())
        return Failed(QStringLiteral("--changes needs a file name."), Parser);
    if (Result.FExportFile.isEmpty() && Parser.isSet(ChangesOption))
        return Failed(QStringLiteral("--changes goes with --export."), Parser);
    if (Result.FExportFile.isEmpty() && (Parser.isSet(StartOption) || Result.FHeadless))
        return Failed(QStringLiteral("--start and --headless go with --export."), Parser);
    if (!Result.FExportFile.isEmpty() && !Result.FURL.isEmpty())
        return Failed(QStringLiteral("An export takes its start page from --start, not from URL."),
            Parser);
    if (Parser.isSet(StartOption)) {
        const QString Start = Result.FStartURL;
        Result.FStartURL = AddressFromArgument(Start, AWorkingDirectory);
        if (Result.FStartURL.isEmpty())
            return Failed(QStringLiteral("\"%1\" is not an address.").arg(Start), Parser);
    }
    return Result;
}

} // namespace orvanta
