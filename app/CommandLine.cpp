#include "CommandLine.h"
#include "OutsideAddress.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>
#include <QTranslator>
#include <QDir>
#include <QUrl>

#include <algorithm>

namespace orvanta {

namespace {

    // The texts of the command line in the user's language. There is no
    // application object yet to install a translator in, so the loaded one is
    // asked directly; without one the English source texts stand.
    class TTexts final {
    public:
        explicit TTexts(const QTranslator* ATranslator)
            : FTranslator(ATranslator)
        {
        }

        QString operator()(const char* ASourceText) const
        {
            if (FTranslator) {
                // Every text given is marked with QT_TRANSLATE_NOOP("TCommandLine", ...).
                const QString Text = FTranslator->translate("TCommandLine", ASourceText);
                if (!Text.isEmpty())
                    return Text;
            }
            return QString::fromUtf8(ASourceText);
        }

    private:
        const QTranslator* FTranslator;
    };

    // Qt's own parse errors, in its English, and the same texts as ours, so that
    // they are said in the user's language as well.
    const char* const QtParseErrors[] = {
        QT_TRANSLATE_NOOP("TCommandLine", "Missing value after '%1'."),
        QT_TRANSLATE_NOOP("TCommandLine", "Unexpected value after '%1'."),
    };

    QString ParseError(const QCommandLineParser& AParser, const TTexts& ATexts)
    {
        const QStringList Unknown = AParser.unknownOptionNames();
        if (Unknown.size() == 1)
            return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Unknown option '%1'.")).arg(Unknown.front());
        if (Unknown.size() > 1)
            return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Unknown options: %1."))
                .arg(Unknown.join(QStringLiteral(", ")));
        const QString Error = AParser.errorText();
        for (const char* Template : QtParseErrors) {
            const QString Pattern = QRegularExpression::escape(QString::fromUtf8(Template))
                                        .replace(QStringLiteral("%1"), QStringLiteral("(.*)"));
            const QRegularExpressionMatch Match
                = QRegularExpression(QLatin1Char('^') + Pattern + QLatin1Char('$')).match(Error);
            if (Match.hasMatch())
                return ATexts(Template).arg(Match.captured(1));
        }
        return Error;
    }

    struct THelpEntry {
        QString FNames;
        QString FDescription;
    };

    // Laid out as Qt lays out its help, but in the user's language: Qt's parser
    // would name its headings through an application object.
    QString Usage(const QString& ADescription, const QList<THelpEntry>& AOptions,
        const QList<THelpEntry>& AArguments, const TTexts& ATexts)
    {
        qsizetype Width = 0;
        for (const QList<THelpEntry>* Entries : { &AOptions, &AArguments }) {
            for (const THelpEntry& Entry : *Entries)
                Width = std::max(Width, Entry.FNames.size());
        }
        const auto Section = [&](const QString& AHeading, const QList<THelpEntry>& AEntries) {
            QString Text = QLatin1Char('\n') + AHeading + QLatin1Char('\n');
            for (const THelpEntry& Entry : AEntries) {
                const QString Indent(Width + 4, QLatin1Char(' '));
                QString Description = Entry.FDescription;
                Description.replace(QLatin1Char('\n'), QLatin1Char('\n') + Indent);
                Text += QStringLiteral("  ") + Entry.FNames.leftJustified(Width + 2) + Description
                    + QLatin1Char('\n');
            }
            return Text;
        };
        return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Usage: orvanta [options] [URL]"))
            + QLatin1Char('\n') + ADescription + QLatin1Char('\n')
            + Section(ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Options:")), AOptions)
            + Section(ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Arguments:")), AArguments);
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

    // --compare OLD NEW [--output FILE], and nothing else: fills AResult, or
    // returns what is wrong.
    QString ParseCompare(const QCommandLineParser& AParser, const QStringList& APositional,
        const QCommandLineOption& ACompareOption, const QCommandLineOption& AOutputOption,
        const TTexts& ATexts, TCommandLine& AResult)
    {
        const QStringList Olds = AParser.values(ACompareOption);
        if (Olds.size() != 1 || APositional.size() != 1)
            return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "--compare takes two files: OLD and NEW."));
        for (const QString& Name : AParser.optionNames()) {
            if (!ACompareOption.names().contains(Name) && !AOutputOption.names().contains(Name))
                return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "--%1 does not go with --compare."))
                    .arg(Name);
        }
        AResult.FAction = TCommandLine::TAction::Compare;
        AResult.FCompareOld = Olds.front();
        AResult.FCompareNew = APositional.front();
        AResult.FCompareOutput = AParser.value(AOutputOption);
        if (AParser.isSet(AOutputOption) && AResult.FCompareOutput.isEmpty())
            return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "--output needs a file name."));
        return {};
    }

} // namespace

TCommandLine ParseCommandLine(const QStringList& AArguments, const QString& ALoginURL,
    const QString& AWorkingDirectory, const QTranslator* ATranslator)
{
    const TTexts Texts(ATranslator);
    QCommandLineParser Parser;
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QString Description
        = Texts(QT_TRANSLATE_NOOP("TCommandLine",
            "Orvanta walks the shop's item registrations in the marketplace's back-office\n"
            "and writes one CSV line per item."));
    const QCommandLineOption HelpOption({ QStringLiteral("h"), QStringLiteral("help") },
        Texts(QT_TRANSLATE_NOOP("TCommandLine", "Show this help and exit.")));
    const QCommandLineOption VersionOption({ QStringLiteral("v"), QStringLiteral("version") },
        Texts(QT_TRANSLATE_NOOP("TCommandLine", "Show the version and exit.")));
    QCommandLineOption ExportOption(QStringLiteral("export"),
        Texts(QT_TRANSLATE_NOOP("TCommandLine", "Walk the start page and write FILE, then exit.")),
        QStringLiteral("FILE"));
    QCommandLineOption StartOption(QStringLiteral("start"),
        Texts(QT_TRANSLATE_NOOP("TCommandLine",
            "The list page an export starts from (by default the one\nthe last walk started from).")),
        QStringLiteral("URL"));
    QCommandLineOption HeadlessOption(QStringLiteral("headless"),
        Texts(QT_TRANSLATE_NOOP("TCommandLine", "Export without a window or a screen.")));
    QCommandLineOption ChangesOption(QStringLiteral("changes"),
        Texts(QT_TRANSLATE_NOOP("TCommandLine",
            "With --export: also write the changes since the file it\nreplaced to REPORT.")),
        QStringLiteral("REPORT"));
    QCommandLineOption CompareOption(QStringLiteral("compare"),
        Texts(QT_TRANSLATE_NOOP("TCommandLine",
            "Compare the export OLD with the export NEW (given after\nit) and write "
            "the changes as CSV; exit 0 with no\nchange, 1 with changes, 2 on trouble.")),
        QStringLiteral("OLD"));
    QCommandLineOption OutputOption(QStringLiteral("output"),
        Texts(QT_TRANSLATE_NOOP("TCommandLine",
            "With --compare: write the changes to FILE, not to stdout.")),
        QStringLiteral("FILE"));
    QCommandLineOption VerboseOption(QStringLiteral("verbose"),
        Texts(QT_TRANSLATE_NOOP("TCommandLine",
            "Also show the browser engine's and the pages' messages on stderr.")));
    Parser.addOptions({ HelpOption, VersionOption, ExportOption, StartOption, HeadlessOption,
        ChangesOption, CompareOption, OutputOption, VerboseOption });
    const QString URLDescription
        = Texts(QT_TRANSLATE_NOOP("TCommandLine",
                    "The address to open instead of the log-in address\n(%1)."))
              .arg(ALoginURL);
    const QString UsageText = Usage(Description,
        { { QStringLiteral("-h, --help"), HelpOption.description() },
            { QStringLiteral("-v, --version"), VersionOption.description() },
            { QStringLiteral("--export <FILE>"), ExportOption.description() },
            { QStringLiteral("--start <URL>"), StartOption.description() },
            { QStringLiteral("--headless"), HeadlessOption.description() },
            { QStringLiteral("--changes <REPORT>"), ChangesOption.description() },
            { QStringLiteral("--compare <OLD> NEW"), CompareOption.description() },
            { QStringLiteral("--output <FILE>"), OutputOption.description() },
            { QStringLiteral("--verbose"), VerboseOption.description() } },
        { { QStringLiteral("URL"), URLDescription } }, Texts);
    const auto Failed = [&UsageText](const QString& AMessage) {
        TCommandLine Result;
        Result.FAction = TCommandLine::TAction::Error;
        Result.FText = QStringLiteral("orvanta: ") + AMessage + QLatin1Char('\n') + UsageText;
        return Result;
    };

    if (!Parser.parse(AArguments))
        return Failed(ParseError(Parser, Texts));

    TCommandLine Result;
    if (Parser.isSet(HelpOption)) {
        Result.FAction = TCommandLine::TAction::Help;
        Result.FText = UsageText;
        return Result;
    }
    if (Parser.isSet(VersionOption)) {
        Result.FAction = TCommandLine::TAction::Version;
        Result.FText = QStringLiteral("Orvanta " ORVANTA_VERSION "\n");
        return Result;
    }

    const QStringList Positional = Parser.positionalArguments();
    if (Parser.isSet(CompareOption)) {
        TCommandLine Compare;
        const QString Error
            = ParseCompare(Parser, Positional, CompareOption, OutputOption, Texts, Compare);
        return Error.isEmpty() ? Compare : Failed(Error);
    }
    if (Parser.isSet(OutputOption))
        return Failed(Texts(QT_TRANSLATE_NOOP("TCommandLine", "--output goes with --compare.")));
    if (Positional.size() > 1)
        return Failed(
            Texts(QT_TRANSLATE_NOOP("TCommandLine", "Only one address can be opened; got %1."))
                .arg(Positional.size()));
    const QString NotAnAddress = Texts(QT_TRANSLATE_NOOP("TCommandLine", "\"%1\" is not an address."));
    // javascript:, data: and the like would run in the page shown.
    const QString NotOpened = Texts(QT_TRANSLATE_NOOP("TCommandLine",
        "\"%1\" is not opened: Orvanta opens only http, https and file addresses."));
    if (Positional.size() == 1) {
        Result.FURL = AddressFromArgument(Positional.front(), AWorkingDirectory);
        if (Result.FURL.isEmpty())
            return Failed(NotAnAddress.arg(Positional.front()));
        if (!MayOpenAddress(Result.FURL, TAddressOrigin::CommandLine))
            return Failed(NotOpened.arg(Positional.front()));
    }

    Result.FExportFile = Parser.value(ExportOption);
    Result.FStartURL = Parser.value(StartOption);
    Result.FHeadless = Parser.isSet(HeadlessOption);
    Result.FChangesFile = Parser.value(ChangesOption);
    Result.FVerbose = Parser.isSet(VerboseOption);
    if (Parser.isSet(ExportOption) && Result.FExportFile.isEmpty())
        return Failed(Texts(QT_TRANSLATE_NOOP("TCommandLine", "--export needs a file name.")));
    if (Parser.isSet(ChangesOption) && Result.FChangesFile.isEmpty())
        return Failed(Texts(QT_TRANSLATE_NOOP("TCommandLine", "--changes needs a file name.")));
    if (Result.FExportFile.isEmpty() && Parser.isSet(ChangesOption))
        return Failed(Texts(QT_TRANSLATE_NOOP("TCommandLine", "--changes goes with --export.")));
    if (Result.FExportFile.isEmpty() && (Parser.isSet(StartOption) || Result.FHeadless))
        return Failed(
            Texts(QT_TRANSLATE_NOOP("TCommandLine", "--start and --headless go with --export.")));
    if (!Result.FExportFile.isEmpty() && !Result.FURL.isEmpty())
        return Failed(Texts(QT_TRANSLATE_NOOP("TCommandLine",
            "An export takes its start page from --start, not from URL.")));
    // The file named is the file written: no extension is added, and a relative
    // name is the working directory's, whichever folder the program runs in.
    if (!Result.FExportFile.isEmpty())
        Result.FExportFile = QDir::cleanPath(QDir(AWorkingDirectory).absoluteFilePath(Result.FExportFile));
    if (Parser.isSet(StartOption)) {
        const QString Start = Result.FStartURL;
        Result.FStartURL = AddressFromArgument(Start, AWorkingDirectory);
        if (Result.FStartURL.isEmpty())
            return Failed(NotAnAddress.arg(Start));
        if (!MayOpenAddress(Result.FStartURL, TAddressOrigin::CommandLine))
            return Failed(NotOpened.arg(Start));
    }
    return Result;
}

} // namespace orvanta
