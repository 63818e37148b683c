/*
 * Turns the program's arguments into a TCommandLine, or into an error text followed by the usage.
 * ParseCommandLine declares the options, builds the whole help text, lets QCommandLineParser split
 * the arguments, and then checks which options may stand together. A comparison of two exports
 * takes a branch of its own, while addresses and file names for the window or an export are
 * normalised afterwards. Each text meant for the user passes through one TTexts object, so the
 * help, the errors and Qt's own parse messages come out in the same language. Nothing is printed
 * here and the program is not ended: the caller acts on FAction and FText.
 */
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
        // The translator is borrowed, not owned: it must live at least as long as this object.
        // Null is allowed and means English.
        explicit TTexts(const QTranslator* ATranslator)
            : FTranslator(ATranslator)
        {
        }

        // Looks a text up by its English source, which is the key. A text changed here but not in
        // the translation falls back to English instead of failing.
        QString operator()(const char* ASourceText) const
        {
            if (FTranslator) {
                // Every text given is marked with QT_TRANSLATE_NOOP("TCommandLine", ...).
                const QString Text = FTranslator->translate("TCommandLine", ASourceText);
                // QTranslator answers an empty string when it has no entry, so empty means "not
                // translated" and must not reach the user as a blank message.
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

    // An unknown option as it was typed: Qt's parser names it without its dashes.
    QString AsTyped(const QString& AName, const QStringList& AArguments)
    {
        // The first element is the program's own name, not an option, and after a bare "--" Qt
        // takes everything as positional, so neither may be matched.
        for (const QString& Argument : AArguments.mid(1)) {
            if (Argument == QStringLiteral("--"))
                break;
            for (const QLatin1StringView Dashes : { QLatin1StringView("--"), QLatin1StringView("-") }) {
                // The value is cut off before comparing, as the parser's name has none: for AName
                // "foo", "--foo=3" leaves "foo" and gives back "--foo", while "-foo" gives back
                // "-foo". The first argument that matches decides.
                if (Argument.startsWith(Dashes)
                    && Argument.mid(Dashes.size()).section(QLatin1Char('='), 0, 0) == AName)
                    return Dashes + AName;
            }
        }
        // Reached when no argument matches the name; the message still needs some form of it, and
        // the long one is the usual one.
        return QStringLiteral("--") + AName;
    }

    // Makes one message out of a failed parse. Unknown options come first, since they can be told
    // as they were typed; otherwise Qt's finished English sentence is recognised, its variable
    // part taken out and put into the translated sentence.
    QString ParseError(const QCommandLineParser& AParser, const QStringList& AArguments,
        const TTexts& ATexts)
    {
        QStringList Unknown = AParser.unknownOptionNames();
        for (QString& Name : Unknown)
            Name = AsTyped(Name, AArguments);
        if (Unknown.size() == 1)
            return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Unknown option '%1'.")).arg(Unknown.front());
        if (Unknown.size() > 1)
            return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Unknown options: %1."))
                .arg(Unknown.join(QStringLiteral(", ")));
        const QString Error = AParser.errorText();
        // Each template serves twice: as the pattern for Qt's sentence and as the key of its
        // translation. It must therefore match Qt's wording to the letter.
        for (const char* Template : QtParseErrors) {
            // Escaped around the placeholder: escaping would spoil the group.
            const QStringList Parts = QString::fromUtf8(Template).split(QStringLiteral("%1"));
            // Escaping makes the full stop in the template a literal one. "Missing value after
            // '%1'." becomes a pattern that captures --export from "Missing value after
            // '--export'."
            const QString Pattern = QRegularExpression::escape(Parts.front())
                + QStringLiteral("(.*)") + QRegularExpression::escape(Parts.back());
            // Anchored at both ends, so that a longer sentence which merely contains the template
            // is not taken for it and cut short.
            const QRegularExpressionMatch Match
                = QRegularExpression(QLatin1Char('^') + Pattern + QLatin1Char('$')).match(Error);
            if (Match.hasMatch())
                return ATexts(Template).arg(Match.captured(1));
        }
        // A message that fits no template is passed on in Qt's own words: untranslated, but not
        // lost.
        return Error;
    }

    // One line of the help. FNames stays in one piece and its length decides where the description
    // goes; FDescription may hold line breaks, which Usage indents.
    struct THelpEntry {
        QString FNames;
        QString FDescription;
    };

    // A heading with its entries, printed in the order they have in the list.
    struct THelpSection {
        QString FHeading;
        QList<THelpEntry> FEntries;
    };

    // Laid out as Qt lays out its help, but in the user's language: Qt's parser
    // would name its headings through an application object. A name too long
    // for the column (a folder's path) stands on a line of its own, its
    // description below it in the column, as help2man reads a tagged paragraph.
    QString Usage(const QString& ADescription, const QList<THelpSection>& ASections,
        const QString& AExample, const TTexts& ATexts)
    {
        // Names up to this length share the column; longer ones do not widen it.
        // "NAME.previous.SUFFIX" has exactly 20 characters and so sets Width to 20, while
        // "walk/exportPatiencePause" with 24 gets a line of its own.
        constexpr qsizetype LongestInColumn = 20;
        qsizetype Width = 0;
        // The width is measured over all sections before any is written, so that their
        // descriptions line up in one column throughout the help.
        for (const THelpSection& Section : ASections) {
            for (const THelpEntry& Entry : Section.FEntries) {
                if (Entry.FNames.size() <= LongestInColumn)
                    Width = std::max(Width, Entry.FNames.size());
            }
        }
        // Two spaces before the name and two after the longest one make the 4. With Width 20
        // descriptions start after 24 characters, on the name's line as on the lines below it.
        const QString Indent(Width + 4, QLatin1Char(' '));
        QString Text = ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Usage: orvanta [options] [URL]"))
            + QLatin1Char('\n') + ADescription + QLatin1Char('\n');
        for (const THelpSection& Section : ASections) {
            Text += QLatin1Char('\n') + Section.FHeading + QLatin1Char('\n');
            for (const THelpEntry& Entry : Section.FEntries) {
                QString Description = Entry.FDescription;
                // Descriptions, translated ones too, bring their own line breaks; without the
                // indent their further lines would start at the left margin. They should be broken
                // to suit the room right of the column.
                Description.replace(QLatin1Char('\n'), QLatin1Char('\n') + Indent);
                Text += QStringLiteral("  ")
                    + (Entry.FNames.size() > Width ? Entry.FNames + QLatin1Char('\n') + Indent
                                                   : Entry.FNames.leftJustified(Width + 2))
                    + Description + QLatin1Char('\n');
            }
        }
        return Text + QLatin1Char('\n') + AExample;
    }

    // What the help tells beside the options: how the program ends, the files
    // it keeps, its settings and an export run every night.
    QList<THelpSection> MoreHelp(const TTexts& ATexts)
    {
        // Option values, paths and setting keys are literals because they are the same in each
        // language; only headings and descriptions are translated. The defaults in parentheses are
        // plain text, so a default changed in the code must be changed here and in the
        // translations as well.
        return {
            { ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Exit status:")),
                { { QStringLiteral("0"),
                      ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                 "Done: the export finished and FILE is in place (items\n"
                                 "skipped are listed on stderr), or --compare found no\n"
                                 "change.")) },
                    { QStringLiteral("1"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "Any other error, told on stderr; FILE stays as it was.\n"
                                   "With --compare: the exports differ.")) },
                    { QStringLiteral("2"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "An unknown option or a second address (the usage is\n"
                                   "printed); with --compare: a file that cannot be read or\n"
                                   "is not an export.")) },
                    { QStringLiteral("3"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "The session has ended: sign in once in the window, then\n"
                                   "run the same export again to go on where it stopped.")) },
                    { QStringLiteral("4"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                            "Orvanta is running already with this browser profile.")) },
                    { QStringLiteral("128+n"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "The signal n ended the export (143 for SIGTERM, 130 for\n"
                                   "Ctrl+C); the next export to FILE goes on where it\n"
                                   "stopped.")) } } },
            { ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Files:")),
                { { QStringLiteral("FILE"),
                      ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                 "The export: UTF-8 with a byte-order mark, CR LF, a\n"
                                 "header line and one record per item. Values can hold\n"
                                 "line breaks, so a record can take several lines.")) },
                    { QStringLiteral("FILE.part"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "The export being written; it replaces FILE once every\n"
                                   "page has been read.")) },
                    { QStringLiteral("NAME.previous.SUFFIX"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "The file an export or a walk replaced\n"
                                   "(items.previous.csv for items.csv), which the change\n"
                                   "report compares with.")) },
                    { QStringLiteral("~/.local/share/Orvanta/Orvanta/walks"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "The walks' journals, from which a walk cut off is\n"
                                   "picked up.")) },
                    { QStringLiteral("~/.local/share/Orvanta/Orvanta/profile"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "The browser profile: the sign-in's cookies; its cache\n"
                                   "is in ~/.cache/Orvanta/Orvanta/profile.")) },
                    { QStringLiteral("~/.config/Orvanta/Orvanta.conf"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine", "The settings.")) } } },
            { ATexts(QT_TRANSLATE_NOOP("TCommandLine", "Settings (in the settings file):")),
                { { QStringLiteral("walk/loadTimeLimit"),
                      ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                          "Seconds a page may take to load (60).")) },
                    { QStringLiteral("walk/retryPauses"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                            "Seconds to wait before each retry of a page (2, 5, 15).")) },
                    { QStringLiteral("walk/pagesInFlight"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                            "Pages loaded at once, 1 to 4 (2).")) },
                    { QStringLiteral("walk/refusalPauses"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "First and last pause in seconds after the back-office\n"
                                   "refuses requests (2, 600).")) },
                    { QStringLiteral("walk/exportPatience"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                            "Seconds an export waits out an outage in all (1800).")) },
                    { QStringLiteral("walk/exportPatiencePause"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                            "The first of its pauses, which double, in seconds (30).")) },
                    { QStringLiteral("walk/keepPrevious"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "Whether a walk in the window keeps the file it replaces\n"
                                   "(true).")) },
                    { QStringLiteral("walk/lastStartURL"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                            "The item-list page the last walk in the window started\nfrom.")) },
                    { QStringLiteral("export/startURL"),
                        ATexts(QT_TRANSLATE_NOOP("TCommandLine",
                                   "The item-list page an export without --start starts\n"
                                   "from: the first takes the window's last, walks in the\n"
                                   "window later do not change it, --start replaces it.")) } } },
        };
    }

    // An address as a user types it: a full URL, a host name without a scheme
    // or a local file. Empty when it names none of them.
    QString AddressFromArgument(const QString& AArgument, const QString& AWorkingDirectory)
    {
        // A name that exists as a file in AWorkingDirectory becomes a file address, even if it
        // could also be read as a host name; a bare host name is given a scheme.
        const QUrl URL = QUrl::fromUserInput(AArgument, AWorkingDirectory);
        // Without a scheme an address cannot be opened on its own, so a relative one counts as no
        // address. The caller sees the empty string and words the error.
        if (!URL.isValid() || URL.isRelative())
            return {};
        // Fully encoded, the address is plain ASCII, with spaces and other special characters as
        // percent codes, whatever way it was typed.
        return URL.toString(QUrl::FullyEncoded);
    }

    // --compare OLD NEW [--output FILE], and nothing else: fills AResult, or
    // returns what is wrong.
    QString ParseCompare(const QCommandLineParser& AParser, const QStringList& APositional,
        const QCommandLineOption& ACompareOption, const QCommandLineOption& AOutputOption,
        const TTexts& ATexts, TCommandLine& AResult)
    {
        // The parser knows one value per option, so in "--compare a.csv b.csv" it takes a.csv as
        // the option's value and leaves b.csv as the positional argument. Both counts must be 1: a
        // second --compare gives two values, and a missing NEW gives no positional argument.
        const QStringList Olds = AParser.values(ACompareOption);
        if (Olds.size() != 1 || APositional.size() != 1)
            return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "--compare takes two files: OLD and NEW."));
        // This refuses by exception: an option added later is rejected beside --compare until it
        // is let through here. --help and --version do not get this far, as the caller answers
        // them first.
        for (const QString& Name : AParser.optionNames()) {
            if (!ACompareOption.names().contains(Name) && !AOutputOption.names().contains(Name))
                return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "--%1 does not go with --compare."))
                    .arg(Name);
        }
        AResult.FAction = TCommandLine::TAction::Compare;
        // Both names are kept as typed, unlike FExportFile, which is made absolute.
        AResult.FCompareOld = Olds.front();
        AResult.FCompareNew = APositional.front();
        AResult.FCompareOutput = AParser.value(AOutputOption);
        // An empty FCompareOutput stands for stdout, so "--output=" has to be refused here;
        // otherwise it would quietly be treated as if the option had not been given. AResult is
        // filled by now, but the caller drops it when a message comes back.
        if (AParser.isSet(AOutputOption) && AResult.FCompareOutput.isEmpty())
            return ATexts(QT_TRANSLATE_NOOP("TCommandLine", "--output needs a file name."));
        return {};
    }

} // namespace

// The checks run in a fixed order and the first that fails ends the parse, so the user is told one
// mistake at a time. Later checks rely on earlier ones, for instance on an empty FExportFile
// meaning that --export was not given.
TCommandLine ParseCommandLine(const QStringList& AArguments, const QString& ALoginURL,
    const QString& AWorkingDirectory, const QTranslator* ATranslator)
{
    const TTexts Texts(ATranslator);
    QCommandLineParser Parser;
    // A word after a single dash is one long option: "-export" is read as "--export". In return
    // short options cannot be bundled, and "-hv" is one unknown option, not -h with -v.
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QString Description
        = Texts(QT_TRANSLATE_NOOP("TCommandLine",
            "Orvanta walks the shop's item registrations in the marketplace's back-office\n"
            "and writes one CSV record per item."));
    // Declared by hand, as the parser's own help and version options would bring Qt's descriptions
    // instead of those from Texts.
    const QCommandLineOption HelpOption({ QStringLiteral("h"), QStringLiteral("help") },
        Texts(QT_TRANSLATE_NOOP("TCommandLine", "Show this help and exit.")));
    const QCommandLineOption VersionOption({ QStringLiteral("v"), QStringLiteral("version") },
        Texts(QT_TRANSLATE_NOOP("TCommandLine", "Show the version and exit.")));
    // The value name in the last argument is what makes the option take a value; with nothing
    // after it the parse fails with Qt's "Missing value after" message.
    QCommandLineOption ExportOption(QStringLiteral("export"),
        Texts(QT_TRANSLATE_NOOP("TCommandLine", "Walk the start page and write FILE, then exit.")),
        QStringLiteral("FILE"));
    QCommandLineOption StartOption(QStringLiteral("start"),
        Texts(QT_TRANSLATE_NOOP("TCommandLine",
            "The list page an export starts from, kept as the next\nexport's (by default the one kept, or else the one the\nlast walk in the window started from).")),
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
    const QString Example = Texts(QT_TRANSLATE_NOOP("TCommandLine",
        "Examples:\n"
        "  An export every night at about 02:30 with the systemd user units the\n"
        "  package keeps among its examples: sign in once in the window, ticking\n"
        "  the back-office's \"stay signed in\", start one walk there from the\n"
        "  item-list page to export, then\n"
        "\n"
        "    $ mkdir -p ~/.config/systemd/user\n"
        "    $ cp /usr/share/doc/orvanta/examples/orvanta-export.* ~/.config/systemd/user/\n"
        "    $ systemctl --user daemon-reload\n"
        "    $ systemctl --user enable --now orvanta-export.timer\n"
        "\n"
        "  It runs orvanta --export ~/orvanta/items.csv --changes\n"
        "  ~/orvanta/changes.csv --headless; journalctl --user -u orvanta-export\n"
        "  shows how the last run ended.\n"));
    // Usage does not ask the parser for its options, so their names are written out again here. An
    // option added to the parser shows in the help only once it has an entry in this list.
    QList<THelpSection> Sections{ { Texts(QT_TRANSLATE_NOOP("TCommandLine", "Options:")),
        { { QStringLiteral("-h, --help"), HelpOption.description() },
            { QStringLiteral("-v, --version"), VersionOption.description() },
            { QStringLiteral("--export <FILE>"), ExportOption.description() },
            { QStringLiteral("--start <URL>"), StartOption.description() },
            { QStringLiteral("--headless"), HeadlessOption.description() },
            { QStringLiteral("--changes <REPORT>"), ChangesOption.description() },
            { QStringLiteral("--compare OLD NEW"), CompareOption.description() },
            { QStringLiteral("--output <FILE>"), OutputOption.description() },
            { QStringLiteral("--verbose"), VerboseOption.description() } } },
        { Texts(QT_TRANSLATE_NOOP("TCommandLine", "Arguments:")),
            { { QStringLiteral("URL"), URLDescription } } } };
    Sections += MoreHelp(Texts);
    // Built before the arguments are parsed, because a failed parse needs it as well as --help
    // does.
    const QString UsageText = Usage(Description, Sections, Example, Texts);
    // Starts from a fresh result, so that an error carries none of the fields already filled in.
    // The usage text is captured by reference, which holds only while this function runs.
    const auto Failed = [&UsageText](const QString& AMessage) {
        TCommandLine Result;
        Result.FAction = TCommandLine::TAction::Error;
        Result.FText = QStringLiteral("orvanta: ") + AMessage + QLatin1Char('\n') + UsageText;
        return Result;
    };

    // parse() reports a mistake by returning false, where process() would print it and end the
    // program. An unknown option is therefore an error even beside --help.
    if (!Parser.parse(AArguments))
        return Failed(ParseError(Parser, AArguments, Texts));

    TCommandLine Result;
    // Answered before the checks on combinations: --help with a stray --start still shows the
    // help, and --help wins over --version.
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
    // Has to come before the positional arguments are read as addresses, since the one left over
    // here is the file NEW.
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
    // Both messages keep their %1 open, as they serve the URL argument and --start alike.
    const QString NotAnAddress = Texts(QT_TRANSLATE_NOOP("TCommandLine", "\"%1\" is not an address."));
    // javascript:, data: and the like would run in the page shown.
    const QString NotOpened = Texts(QT_TRANSLATE_NOOP("TCommandLine",
        "\"%1\" is not opened: Orvanta opens only http, https and file addresses."));
    if (Positional.size() == 1) {
        Result.FURL = AddressFromArgument(Positional.front(), AWorkingDirectory);
        if (Result.FURL.isEmpty())
            return Failed(NotAnAddress.arg(Positional.front()));
        // The normalised address is what gets checked, since that is the one handed on; the
        // message quotes what the user typed.
        if (!MayOpenAddress(Result.FURL, TAddressOrigin::CommandLine))
            return Failed(NotOpened.arg(Positional.front()));
    }

    // value() gives an empty string for an option that is absent, and the last value for one that
    // is repeated. Absent and empty look the same here, which is why the checks below also ask
    // isSet().
    Result.FExportFile = Parser.value(ExportOption);
    Result.FStartURL = Parser.value(StartOption);
    Result.FHeadless = Parser.isSet(HeadlessOption);
    Result.FChangesFile = Parser.value(ChangesOption);
    Result.FVerbose = Parser.isSet(VerboseOption);
    if (Parser.isSet(ExportOption) && Result.FExportFile.isEmpty())
        return Failed(Texts(QT_TRANSLATE_NOOP("TCommandLine", "--export needs a file name.")));
    if (Parser.isSet(ChangesOption) && Result.FChangesFile.isEmpty())
        return Failed(Texts(QT_TRANSLATE_NOOP("TCommandLine", "--changes needs a file name.")));
    // "--export=" has been refused above, so from here on an empty FExportFile means there is no
    // export.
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
    // Asks isSet() and not whether the value is empty, so that "--start=" is refused as no address
    // instead of silently meaning the remembered page.
    if (Parser.isSet(StartOption)) {
        // Keeps the typed text for the messages, because the field is overwritten with the
        // normalised address, which is empty when the text names none.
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
