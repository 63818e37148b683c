/*
 * Tests the command line at two levels: ParseCommandLine is called in-process for its decoded
 * fields and messages, and the built program is started as a child process for its exit code,
 * stdout and stderr. Qt Test runs each data function before the test of the same name and then
 * calls that test once per row, so the tables hold the cases and the test bodies hold one common
 * check. The parser tests share one working folder, which initTestCase fills first; the process
 * tests make a fresh temporary folder per row, so no state passes between rows. ExportOf and
 * RunCompare supply the input files and the child process for the two comparison tests.
 */
#include "CommandLine.h"
#include "RMSItemListPage/RMSItemPage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using orvanta::ParseCommandLine;
using orvanta::TCommandLine;

namespace {

// Handed to the parser as the log-in address, so a parser row can look for this exact text in the
// help. The top-level domain .invalid is reserved and never resolves. The program itself shows
// ORVANTA_LOGIN_URL instead.
const QString LoginURL = QStringLiteral("https://login.test.invalid/signin");

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared,
// with initTestCase before the others. A slot ending in _data is not a test of its own but fills
// the table for its namesake, so the two names must stay in step.
class TTestCommandLine final : public QObject {
    Q_OBJECT

private:
    // A working folder that holds "saved page.html".
    QTemporaryDir FWorkingDirectory;

private Q_SLOTS:
    void initTestCase();
    void Parse_data();
    void Parse();
    void Program_data();
    void Program();
    void Sandbox_data();
    void Sandbox();
    void ParseCompare_data();
    void ParseCompare();
    void ProgramCompare_data();
    void ProgramCompare();
    void ProgramCompareOutput_data();
    void ProgramCompareOutput();
};

// Runs ahead of the data functions, which already build paths from FWorkingDirectory. A failure
// here makes Qt Test skip all the other tests, so no row runs against a folder that could not be
// made.
void TTestCommandLine::initTestCase()
{
    QVERIFY(FWorkingDirectory.isValid());
    // Opening for writing is enough to create the file. It stays empty, since the parser rows
    // depend on its existence and its name, not on its contents; the space in the name puts the
    // URL encoding to the test.
    QFile Page(FWorkingDirectory.filePath(QStringLiteral("saved page.html")));
    QVERIFY(Page.open(QIODevice::WriteOnly));
}

// A row streams seven values in the order of the columns: arguments, action, URL, export file,
// start URL, headless and text pattern. Error rows leave the fields empty and false, so a refused
// command line must not hand over half of what it read.
void TTestCommandLine::Parse_data()
{
    // The column types must be the very types QFETCH names in Parse; Qt Test stops on a mismatch
    // at run time, not at compile time.
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<int>("Action");
    QTest::addColumn<QString>("URL");
    QTest::addColumn<QString>("ExportFile");
    QTest::addColumn<QString>("StartURL");
    QTest::addColumn<bool>("Headless");
    // Empty: no text expected; otherwise a pattern the text must match.
    QTest::addColumn<QString>("TextPattern");

    // The actions travel through the table as int, which spares the enum a metatype declaration.
    const int Run = int(TCommandLine::TAction::Run);
    const int Help = int(TCommandLine::TAction::Help);
    const int Version = int(TCommandLine::TAction::Version);
    const int Error = int(TCommandLine::TAction::Error);
    // Begins with a line break, because it is appended to an error pattern that ends in a full
    // stop: the usage line has to follow directly on the next line.
    const QString Usage = QStringLiteral("\nUsage: orvanta \\[options\\] \\[URL\\]\n");

    // With no argument the action is Run and the URL stays empty. The parser does not fill in the
    // log-in address it was given; that is left to the caller.
    QTest::newRow("nothing: the log-in address")
        << QStringList() << Run << QString() << QString() << QString() << false << QString();
    // The leading zeros of page=001 and the order of the query must survive, so the address may
    // not be rebuilt from parsed values.
    QTest::newRow("full address kept as given")
        << QStringList { QStringLiteral("https://shop.test.invalid/rms/item/list?page=001&sort=asc") }
        << Run << QStringLiteral("https://shop.test.invalid/rms/item/list?page=001&sort=asc")
        << QString() << QString() << false << QString();
    // A name without a scheme gets http, not https, put before it.
    QTest::newRow("host name without a scheme")
        << QStringList { QStringLiteral("shop.test.invalid/login") } << Run
        << QStringLiteral("http://shop.test.invalid/login") << QString() << QString() << false
        << QString();
    // The name exists in the working folder, so it is taken as a file. The expected URL is fully
    // encoded: the space of "saved page.html" appears as %20.
    QTest::newRow("relative file from the working folder")
        << QStringList { QStringLiteral("./saved page.html") } << Run
        << QUrl::fromLocalFile(FWorkingDirectory.filePath(QStringLiteral("saved page.html")))
               .toString(QUrl::FullyEncoded)
        << QString() << QString() << false << QString();
    // The counterpart of the row before: the same kind of name, but nothing in the folder bears
    // it, so it is read as a host and gets http. Creating a file of this name in initTestCase
    // would turn the result round.
    QTest::newRow("relative name of no file: a host")
        << QStringList { QStringLiteral("missing.html") } << Run
        << QStringLiteral("http://missing.html") << QString() << QString() << false << QString();
    // The double dash ends the options but is not counted as an address itself.
    QTest::newRow("address after --")
        << QStringList { QStringLiteral("--"), QStringLiteral("http://127.0.0.1:8080/login") } << Run
        << QStringLiteral("http://127.0.0.1:8080/login") << QString() << QString() << false
        << QString();
    // A dot does not match a line break by default in QRegularExpression, hence (.|\n)* to span
    // lines. The address is escaped, since its own dots would otherwise match any character.
    QTest::newRow("--help names the log-in address")
        << QStringList { QStringLiteral("--help") } << Help << QString() << QString() << QString()
        << false
        << QStringLiteral("^Usage: orvanta \\[options\\] \\[URL\\]\n(.|\n)*--version(.|\n)*\\(")
            + QRegularExpression::escape(LoginURL) + QStringLiteral("\\)");
    // The address is dropped as well: the URL field stays empty when help is asked for.
    QTest::newRow("-h wins over an address")
        << QStringList { QStringLiteral("-h"), QStringLiteral("https://a.test.invalid/") } << Help
        << QString() << QString() << QString() << false << QStringLiteral("^Usage: orvanta ");
    QTest::newRow("--help names the export options")
        << QStringList { QStringLiteral("--help") } << Help << QString() << QString() << QString()
        << false << QStringLiteral("--export <FILE>(.|\n)*--start <URL>(.|\n)*--headless");
    // What a user of the command line looks up beside the options, in the order
    // help2man makes the manual page's sections of; a path too long for the
    // column stands on its own line.
    QTest::newRow("--help tells exit statuses, files, settings and a timer")
        << QStringList { QStringLiteral("--help") } << Help << QString() << QString() << QString()
        << false
        << QStringLiteral("\n  --compare OLD NEW  (.|\n)*\nExit status:\n  0  (.|\n)*\n  3  "
                          "(.|\n)*\n  128\\+n  (.|\n)*\nFiles:\n  FILE  (.|\n)*\n  FILE\\.part  "
                          "(.|\n)*\n  ~/\\.local/share/Orvanta/Orvanta/walks\n {20,}The walks' "
                          "(.|\n)*Orvanta\\.conf(.|\n)*\nSettings \\(in the settings file\\):\n"
                          "(.|\n)*\n  walk/retryPauses  "
                          "(.|\n)*\n  export/startURL  "
                          "(.|\n)*\nExamples:\n(.|\n)*systemctl --user enable --now "
                          "orvanta-export\\.timer\n");
    // ORVANTA_VERSION is a macro for a string literal, joined to its neighbours at compile time.
    // The anchors demand that the version line is the whole text.
    QTest::newRow("--version")
        << QStringList { QStringLiteral("--version") } << Version << QString() << QString()
        << QString() << false << QStringLiteral("^Orvanta " ORVANTA_VERSION "\n$");
    QTest::newRow("-v") << QStringList { QStringLiteral("-v") } << Version << QString() << QString()
                        << QString() << false << QStringLiteral("^Orvanta " ORVANTA_VERSION "\n$");
    QTest::newRow("unknown long option")
        << QStringList { QStringLiteral("--bogus") } << Error << QString() << QString() << QString()
        << false << QStringLiteral("^orvanta: Unknown option '--bogus'\\.") + Usage;
    // A single dash does not introduce a cluster of one-letter options here: "-platform" is
    // reported whole, not as -p, -l, -a and so on. The word after it is not mentioned in the
    // message.
    QTest::newRow("unknown single-dash word, read as one option")
        << QStringList { QStringLiteral("-platform"), QStringLiteral("offscreen") } << Error
        << QString() << QString() << QString() << false
        << QStringLiteral("^orvanta: Unknown option '-platform'\\.") + Usage;
    // Of the four arguments two are reported: --bogus=1 loses its value, -x stands as typed, and
    // --not-an-option comes after the double dash and so is no option. With more than one name the
    // message changes to the plural.
    QTest::newRow("unknown options, each as typed, a value after = left out")
        << QStringList { QStringLiteral("--bogus=1"), QStringLiteral("-x"), QStringLiteral("--"),
               QStringLiteral("--not-an-option") }
        << Error << QString() << QString() << QString() << false
        << QStringLiteral("^orvanta: Unknown options: --bogus, -x\\.") + Usage;
    // Shows the order of the checks: unknown options are looked for before help is answered, so a
    // typing error is not hidden by --help.
    QTest::newRow("an unknown option is an error even with --help")
        << QStringList { QStringLiteral("--help"), QStringLiteral("--bogus") } << Error << QString()
        << QString() << QString() << false << QStringLiteral("Unknown option '--bogus'");
    QTest::newRow("two addresses")
        << QStringList { QStringLiteral("https://a.test.invalid/"),
               QStringLiteral("https://b.test.invalid/") }
        << Error << QString() << QString() << QString() << false
        << QStringLiteral("^orvanta: Only one address can be opened; got 2\\.") + Usage;
    // An empty argument is not the same as no argument: the first row of this table runs, this one
    // is refused. A script whose variable is unset gets an error in place of the log-in page.
    QTest::newRow("empty address")
        << QStringList { QString() } << Error << QString() << QString() << QString() << false
        << QStringLiteral("^orvanta: \"\" is not an address\\.") + Usage;
    // The relative file name comes back as a path in the working folder, while the start address
    // goes to its own field and leaves the URL empty.
    QTest::newRow("export with its options")
        << QStringList { QStringLiteral("--export"), QStringLiteral("items.csv"),
               QStringLiteral("--start"), QStringLiteral("https://shop.test.invalid/rms/item/first"),
               QStringLiteral("--headless") }
        << Run << QString() << FWorkingDirectory.filePath(QStringLiteral("items.csv"))
        << QStringLiteral("https://shop.test.invalid/rms/item/first") << true << QString();
    // Used as named: no extension added, relative to the working directory.
    QTest::newRow("export to a name without an extension")
        << QStringList { QStringLiteral("--export"), QStringLiteral("exports/../exports/items") }
        << Run << QString() << FWorkingDirectory.filePath(QStringLiteral("exports/items"))
        << QString() << false << QString();
    // The form with an equals sign is accepted too, and an absolute path is kept as it is.
    QTest::newRow("export=FILE alone")
        << QStringList { QStringLiteral("--export=/tmp/items.csv") } << Run << QString()
        << QStringLiteral("/tmp/items.csv") << QString() << false << QString();
    QTest::newRow("export without its file")
        << QStringList { QStringLiteral("--export") } << Error << QString() << QString() << QString()
        << false << QStringLiteral("^orvanta: Missing value after '--export'\\.") + Usage;
    // Differs from the row before: the value is present but empty, which gives another message and
    // is checked after the options were read.
    QTest::newRow("export with an empty file name")
        << QStringList { QStringLiteral("--export"), QString() } << Error << QString() << QString()
        << QString() << false << QStringLiteral("^orvanta: --export needs a file name\\.");
    // This row and the next expect one and the same message, so either option without --export
    // names both.
    QTest::newRow("start without export")
        << QStringList { QStringLiteral("--start"), QStringLiteral("https://a.test.invalid/") }
        << Error << QString() << QString() << QString() << false
        << QStringLiteral("^orvanta: --start and --headless go with --export\\.");
    QTest::newRow("headless without export")
        << QStringList { QStringLiteral("--headless") } << Error << QString() << QString()
        << QString() << false << QStringLiteral("^orvanta: --start and --headless go with --export\\.");
    // A free address is refused beside --export rather than taken as the start page, and the
    // message points to --start.
    QTest::newRow("export and an address")
        << QStringList { QStringLiteral("--export"), QStringLiteral("items.csv"),
               QStringLiteral("https://a.test.invalid/") }
        << Error << QString() << QString() << QString() << false
        << QStringLiteral("^orvanta: An export takes its start page from --start, not from URL\\.");
    QTest::newRow("export with an empty start")
        << QStringList { QStringLiteral("--export"), QStringLiteral("items.csv"),
               QStringLiteral("--start"), QString() }
        << Error << QString() << QString() << QString() << false
        << QStringLiteral("^orvanta: \"\" is not an address\\.");
    // Addresses that would run in the page shown, or show what is no page of the
    // web: refused with their reason, as URL and as --start alike.
    const QString NotOpened
        = QStringLiteral(" is not opened: Orvanta opens only http, https and file addresses\\.");
    // Four addresses give two rows each, eight in all: once as URL and once as --start, to hold
    // both ways in to the same rule. The row name goes through "%s" because addRow takes a printf
    // format and an address may hold percent signs.
    for (const QString& Address :
        { QStringLiteral("javascript:alert(document.cookie)"), QStringLiteral("data:text/html,<p>x"),
            QStringLiteral("about:blank"), QStringLiteral("ftp://shop.test.invalid/items.csv") }) {
        QTest::addRow("%s", qPrintable(Address))
            << QStringList { Address } << Error << QString() << QString() << QString() << false
            << QStringLiteral("^orvanta: \"") + QRegularExpression::escape(Address) + QStringLiteral("\"")
                + NotOpened;
        QTest::addRow("--start %s", qPrintable(Address))
            << QStringList { QStringLiteral("--export"), QStringLiteral("items.csv"),
                   QStringLiteral("--start"), Address }
            << Error << QString() << QString() << QString() << false
            << QStringLiteral("^orvanta: \"") + QRegularExpression::escape(Address) + QStringLiteral("\"")
                + NotOpened;
    }
    // A file address with its scheme is passed on unchanged. No such file is made by the test, so
    // unlike a plain name it does not depend on what exists.
    QTest::newRow("a file address given as such")
        << QStringList { QStringLiteral("file:///tmp/saved.html") } << Run
        << QStringLiteral("file:///tmp/saved.html") << QString() << QString() << false << QString();
}

// Runs one row through the parser and compares each field, also those the row expects to be empty,
// so that a value landing in the wrong field is noticed.
void TTestCommandLine::Parse()
{
    QFETCH(QStringList, Arguments);
    QFETCH(int, Action);
    QFETCH(QString, URL);
    QFETCH(QString, ExportFile);
    QFETCH(QString, StartURL);
    QFETCH(bool, Headless);
    QFETCH(QString, TextPattern);

    // The parser expects the program's own name first, as in argv; without it the first real
    // argument would take that place.
    Arguments.prepend(QStringLiteral("/usr/bin/orvanta"));
    const TCommandLine CommandLine = ParseCommandLine(Arguments, LoginURL, FWorkingDirectory.path());
    // QCOMPARE leaves the function on failure and would show two bare numbers. The parser's
    // message is printed beforehand, as it tells why the action came out differently.
    if (int(CommandLine.FAction) != Action)
        qWarning().noquote() << CommandLine.FText;
    QCOMPARE(int(CommandLine.FAction), Action);
    QCOMPARE(CommandLine.FURL, URL);
    QCOMPARE(CommandLine.FExportFile, ExportFile);
    QCOMPARE(CommandLine.FStartURL, StartURL);
    QCOMPARE(CommandLine.FHeadless, Headless);
    if (TextPattern.isEmpty()) {
        QCOMPARE(CommandLine.FText, QString());
    } else {
        // An invalid pattern matches nothing and would look like a wrong text. Checking it first
        // separates a mistake in the table from one in the parser.
        const QRegularExpression Pattern(TextPattern);
        QVERIFY2(Pattern.isValid(), qPrintable(Pattern.errorString()));
        QVERIFY2(Pattern.match(CommandLine.FText).hasMatch(), qPrintable(CommandLine.FText));
    }
}

// The program itself, started without any screen: an answer that needed the
// window or the browser engine would fail to connect to a display.
void TTestCommandLine::Program_data()
{
    // Both streams have a pattern, so a row also fixes what must stay silent: "^$" demands an
    // empty stream. Answers belong on stdout with code 0, complaints on stderr with 1 or 2.
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<QString>("StdoutPattern");
    QTest::addColumn<QString>("StderrPattern");

    const QString Usage = QStringLiteral("Usage: orvanta \\[options\\] \\[URL\\]\n");
    // Checks the address built into the program, ORVANTA_LOGIN_URL, where the parser rows used a
    // made-up one. The final "\\.\n$" makes sure the help is printed to its last line.
    QTest::newRow("--help") << QStringList { QStringLiteral("--help") } << 0
                            << QStringLiteral("^") + Usage + QStringLiteral("(.|\n)*\\(")
            + QRegularExpression::escape(QStringLiteral(ORVANTA_LOGIN_URL))
            + QStringLiteral("\\)\\.\n(.|\n)*\\.timer\n(.|\n)*\\.\n$")
                            << QStringLiteral("^$");
    QTest::newRow("--version") << QStringList { QStringLiteral("--version") } << 0
                               << QStringLiteral("^Orvanta " ORVANTA_VERSION "\n$")
                               << QStringLiteral("^$");
    // Code 2 stands for a command line that was refused; the export rows below end with 1, as
    // their arguments are fine but the work cannot start.
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--bogus") } << 2
                                    << QStringLiteral("^$")
                                    << QStringLiteral("^orvanta: Unknown option '--bogus'\\.\n")
            + Usage;
    QTest::newRow("two addresses") << QStringList { QStringLiteral("a.test.invalid"),
        QStringLiteral("b.test.invalid") } << 2
                                   << QStringLiteral("^$")
                                   << QStringLiteral("^orvanta: Only one address");
    // Holds because Program gives the child empty folders for its settings and data: there is no
    // start page from an earlier walk to fall back on. With the tester's own settings the export
    // could begin.
    QTest::newRow("export before any walk, without --start")
        << QStringList { QStringLiteral("--export"), QStringLiteral("items.csv"), QStringLiteral("--headless") }
        << 1 << QStringLiteral("^$") << QStringLiteral("orvanta: The export has no start page");
    // The message may start the stream or follow another line, hence (^|\n): run as root, the
    // program first tells that the sandbox is off. The part [^"]* stands for the temporary folder,
    // whose name differs in each run.
    QTest::newRow("export into a missing folder")
        << QStringList { QStringLiteral("--export"), QStringLiteral("missing/items.csv"),
               QStringLiteral("--start"), QStringLiteral("https://shop.test.invalid/"),
               QStringLiteral("--headless") }
        << 1 << QStringLiteral("^$")
        << QStringLiteral("(^|\n)orvanta: The folder \"[^\"]*/missing\" for the export's file does "
                          "not exist\\.\n$");
}

// Starts the built program with the row's arguments in a closed-off environment, waits for its
// end, and only then reads both streams and checks the exit.
void TTestCommandLine::Program()
{
    QFETCH(QStringList, Arguments);
    QFETCH(int, ExitCode);
    QFETCH(QString, StdoutPattern);
    QFETCH(QString, StderrPattern);

    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.remove(QStringLiteral("DISPLAY"));
    Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Set outright, since an inherited value such as offscreen would let a window open without a
    // display and hide that one was made.
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The English texts, whatever the locale of the test's own run.
    Environment.remove(QStringLiteral("LANGUAGE"));
    // LC_ALL outranks LANG and the other LC_ variables, so these may stay; LANGUAGE is looked at
    // separately and had to be removed.
    Environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Settings, profile and lock of this run alone.
    QTemporaryDir Folders;
    // One folder serves all four and is the working folder too, so a relative items.csv lands in
    // it. It is deleted when the function returns, by which time the process has ended or is being
    // killed by the destructor of Program, declared after it.
    for (const char* Name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
        Environment.insert(QString::fromLatin1(Name), Folders.path());
    QProcess Program;
    Program.setWorkingDirectory(Folders.path());
    Program.setProcessEnvironment(Environment);
    Program.start(QStringLiteral(ORVANTA_PROGRAM), Arguments);
    QVERIFY2(Program.waitForStarted(), qPrintable(Program.errorString()));
    // Up to 60 seconds, twice the default of waitForFinished. Output is read after the end, so it
    // is complete.
    QVERIFY(Program.waitForFinished(60000));
    const QString Out = QString::fromLocal8Bit(Program.readAllStandardOutput());
    const QString Err = QString::fromLocal8Bit(Program.readAllStandardError());
    // Comes before the exit code, which has no meaning after a crash. On a wrong code stderr is
    // shown, as the reason is most likely there.
    QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(Program.exitCode() == ExitCode, qPrintable(Err));
    QVERIFY2(QRegularExpression(StdoutPattern).match(Out).hasMatch(), qPrintable(Out));
    QVERIFY2(QRegularExpression(StderrPattern).match(Err).hasMatch(), qPrintable(Err));
}

// The program told, once, whenever the browser's sandbox will be off, and
// refusing inherited engine flags that turn it off unless it runs as root. An
// export before any walk has no start page: it ends just after the telling,
// before the engine starts.
void TTestCommandLine::Sandbox_data()
{
    QTest::addColumn<bool>("Root"); // the program as root; otherwise as another user
    QTest::addColumn<QString>("Disable"); // QTWEBENGINE_DISABLE_SANDBOX, if set
    QTest::addColumn<QString>("Flags");   // QTWEBENGINE_CHROMIUM_FLAGS, if set
    QTest::addColumn<QString>("Locale");
    // Tells how far the program came: 1 means it passed the sandbox check and stopped at the lack
    // of a start page, 2 means it refused to start because of the flags.
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<QString>("Told"); // the line on stderr, once; none when empty

    const QString C = QStringLiteral("C.UTF-8");
    // The test compares with startsWith, so a row may give just the beginning of a line, as the
    // --single-process row does.
    const QString Off = QStringLiteral("orvanta: The browser's sandbox is off (");
    QTest::newRow("a user, nothing inherited") << false << QString() << QString() << C << 1 << QString();
    // A flag that leaves the sandbox alone is neither reported nor refused.
    QTest::newRow("a user, other flags")
        << false << QString() << QStringLiteral("--lang=ja") << C << 1 << QString();
    // The variable is reported but tolerated for an ordinary user: code 1, unlike the flags in the
    // next two rows, which give 2.
    QTest::newRow("a user, QTWEBENGINE_DISABLE_SANDBOX")
        << false << QStringLiteral("1") << QString() << C << 1
        << Off + QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX is set)");
    QTest::newRow("a user, --no-sandbox")
        << false << QString() << QStringLiteral("--no-sandbox") << C << 2
        << QStringLiteral("orvanta: QTWEBENGINE_CHROMIUM_FLAGS holds --no-sandbox, which turns the "
                          "browser's sandbox off: Orvanta does not start with it.");
    // The flag stands second in the variable, so the whole list has to be searched, not just its
    // start.
    QTest::newRow("a user, --single-process")
        << false << QString() << QStringLiteral("--log-level=0 --single-process") << C << 2
        << QStringLiteral("orvanta: QTWEBENGINE_CHROMIUM_FLAGS holds --single-process,");
    QTest::newRow("root") << true << QString() << QString() << C << 1
                          << Off + QStringLiteral("Orvanta runs as root)");
    // As root the same flag no longer stops the program. The three causes must share one line,
    // parted by semicolons, in this order.
    QTest::newRow("root, --no-sandbox and QTWEBENGINE_DISABLE_SANDBOX")
        << true << QStringLiteral("1") << QStringLiteral("--no-sandbox") << C << 1
        << Off + QStringLiteral("Orvanta runs as root; QTWEBENGINE_DISABLE_SANDBOX is set; "
                                "QTWEBENGINE_CHROMIUM_FLAGS holds --no-sandbox)");
    // In the user's language, which was not loaded yet where it was told before.
    QTest::newRow("root, ja_JP") << true << QString() << QString() << QStringLiteral("ja_JP.UTF-8")
                                 << 1
                                 << QStringLiteral(u"orvanta: ブラウザーのサンドボックスが無効です（Orvanta が root で動いています）。");
}

// Runs the export under the user and the variables of the row and checks that the sandbox message
// appears exactly once or not at all, ahead of anything else on stderr.
void TTestCommandLine::Sandbox()
{
    QFETCH(bool, Root);
    QFETCH(QString, Disable);
    QFETCH(QString, Flags);
    QFETCH(QString, Locale);
    QFETCH(int, ExitCode);
    QFETCH(QString, Told);
    // A run as root can cover all rows, since it can step down to another user. The reverse is
    // impossible, so the root rows are skipped for an ordinary user; QSKIP leaves out the current
    // row, not the whole table.
    const bool RunningAsRoot = ::geteuid() == 0;
    if (Root && !RunningAsRoot)
        QSKIP("The program runs as root only when the test does.");

    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // Values from the tester's shell would count as inherited flags or change the language, so
    // they are cleared before the row's own are put in.
    for (const char* Name : { "DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE", "LC_MESSAGES",
             "QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS" })
        Environment.remove(QString::fromLatin1(Name));
    Environment.insert(QStringLiteral("LC_ALL"), Locale);
    // An empty column means the variable is absent, not present with an empty value; a program may
    // treat the two differently.
    if (!Disable.isEmpty())
        Environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), Disable);
    if (!Flags.isEmpty())
        Environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), Flags);
    QTemporaryDir Folders;
    QVERIFY(Folders.isValid());
    for (const char* Name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
        Environment.insert(QString::fromLatin1(Name), Folders.path());
    QString Command = QStringLiteral(ORVANTA_PROGRAM);
    // No --start on purpose: with the empty folders above, the export ends by itself with code 1
    // and needs neither network nor engine.
    QStringList Arguments = { QStringLiteral("--export"), QStringLiteral("items.csv"),
        QStringLiteral("--headless") };
    // Another user than root: nobody, its folders its own.
    if (!Root && RunningAsRoot) {
        constexpr uid_t Nobody = 65534;
        // QTemporaryDir gives access to its owner alone. Without the change of owner the program,
        // running as nobody, could not enter its working folder.
        QVERIFY(::chown(QFile::encodeName(Folders.path()).constData(), Nobody, Nobody) == 0);
        // The list is built from Command before Command itself becomes setpriv. The double dash
        // keeps setpriv from taking --export and the rest as its own options, and --clear-groups
        // drops root's supplementary groups, which the change of user and group ids would leave in
        // place.
        Arguments = QStringList { QStringLiteral("--reuid=%1").arg(Nobody),
                        QStringLiteral("--regid=%1").arg(Nobody), QStringLiteral("--clear-groups"),
                        QStringLiteral("--"), Command }
            + Arguments;
        Command = QStringLiteral("setpriv");
        // The inherited HOME is root's and closed to nobody.
        Environment.insert(QStringLiteral("HOME"), Folders.path());
    }
    QProcess Program;
    Program.setWorkingDirectory(Folders.path());
    Program.setProcessEnvironment(Environment);
    Program.start(Command, Arguments);
    QVERIFY2(Program.waitForStarted(), qPrintable(Program.errorString()));
    QVERIFY(Program.waitForFinished(60000));
    const QString Err = QString::fromLocal8Bit(Program.readAllStandardError());
    QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(Program.exitCode() == ExitCode, qPrintable(Err));
    const QStringList Lines = Err.split(QLatin1Char('\n'));
    // Counts lines, not mentions, in English or Japanese. The search heeds case:
    // "QTWEBENGINE_DISABLE_SANDBOX" alone would not count, and a line naming both --no-sandbox and
    // the sandbox counts once. A repeated message gives 2 and fails.
    QCOMPARE(std::count_if(Lines.begin(), Lines.end(),
                 [](const QString& ALine) {
                     return ALine.contains(QStringLiteral("sandbox"))
                         || ALine.contains(QStringLiteral(u"サンドボックス"));
                 }),
        Told.isEmpty() ? 0 : 1);
    // Also demands that the message comes first, before the complaint about the start page.
    if (!Told.isEmpty())
        QVERIFY2(Err.startsWith(Told), qPrintable(Err));
}

// Covers the options for comparing two exports and for the report of changes. They have their own
// table, because they fill other fields than those in Parse.
void TTestCommandLine::ParseCompare_data()
{
    // Files has three entries for Compare and one for Run; for Error and Help it is left empty and
    // not looked at.
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<int>("Action");
    // Old, new and output of --compare, or the report of --changes.
    QTest::addColumn<QStringList>("Files");
    // Empty: no text expected; otherwise a pattern the text must match.
    QTest::addColumn<QString>("TextPattern");

    const int Run = int(TCommandLine::TAction::Run);
    const int Help = int(TCommandLine::TAction::Help);
    const int Compare = int(TCommandLine::TAction::Compare);
    const int Error = int(TCommandLine::TAction::Error);
    // Keeps the rows short: plain literals in, a QStringList out. An empty list, List({}), works
    // as well.
    const auto List = [](std::initializer_list<const char*> AItems) {
        QStringList Result;
        for (const char* Item : AItems)
            Result.append(QString::fromUtf8(Item));
        return Result;
    };

    // The names come back as typed, not joined to the working folder as the --export file is. An
    // empty output name stands for stdout.
    QTest::newRow("compare to stdout") << List({ "--compare", "old.csv", "new.csv" }) << Compare
                                       << List({ "old.csv", "new.csv", "" }) << QString();
    // One file is the value of --compare and the other a free argument. They must still come out
    // as old and new, even with another option before them.
    QTest::newRow("compare to a file, options in any order")
        << List({ "--output", "r.csv", "--compare=old.csv", "new.csv" }) << Compare
        << List({ "old.csv", "new.csv", "r.csv" }) << QString();
    QTest::newRow("compare with one file") << List({ "--compare", "old.csv" }) << Error << List({})
                                           << QStringLiteral("^orvanta: --compare takes two files");
    QTest::newRow("compare with three files")
        << List({ "--compare", "a.csv", "b.csv", "c.csv" }) << Error << List({})
        << QStringLiteral("^orvanta: --compare takes two files");
    // Two names are given in total, but both as values of the option, which does not make a pair.
    QTest::newRow("compare twice") << List({ "--compare", "a.csv", "--compare", "b.csv" }) << Error
                                   << List({}) << QStringLiteral("^orvanta: --compare takes two files");
    // The message names --export, the option in the way, rather than complaining about the number
    // of files.
    QTest::newRow("compare and export") << List({ "--compare", "a.csv", "b.csv", "--export", "x.csv" })
                                        << Error << List({})
                                        << QStringLiteral("^orvanta: --export does not go with --compare");
    // An explicitly empty name is an error although an absent --output gives the same empty field,
    // so a lost variable does not send the report to stdout unnoticed.
    QTest::newRow("compare with an empty output")
        << List({ "--compare", "a.csv", "b.csv", "--output", "" }) << Error << List({})
        << QStringLiteral("^orvanta: --output needs a file name");
    QTest::newRow("output alone") << List({ "--output", "r.csv" }) << Error << List({})
                                  << QStringLiteral("^orvanta: --output goes with --compare");
    // The report of changes belongs to a normal export, so the action is Run and the name is kept
    // relative, as typed.
    QTest::newRow("export with changes")
        << List({ "--export", "items.csv", "--changes", "changes.csv" }) << Run
        << List({ "changes.csv" }) << QString();
    QTest::newRow("changes alone") << List({ "--changes", "changes.csv" }) << Error << List({})
                                   << QStringLiteral("^orvanta: --changes goes with --export");
    QTest::newRow("changes with an empty name")
        << List({ "--export", "items.csv", "--changes", "" }) << Error << List({})
        << QStringLiteral("^orvanta: --changes needs a file name");
    QTest::newRow("--help names them") << List({ "--help" }) << Help << List({})
                                       << QStringLiteral("--changes <REPORT>(.|\n)*--compare OLD NEW"
                                                         "(.|\n)*--output <FILE>");
}

// Works like Parse, but looks at the file fields that belong to the action of the row.
void TTestCommandLine::ParseCompare()
{
    QFETCH(QStringList, Arguments);
    QFETCH(int, Action);
    QFETCH(QStringList, Files);
    QFETCH(QString, TextPattern);

    Arguments.prepend(QStringLiteral("orvanta"));
    const TCommandLine CommandLine = ParseCommandLine(Arguments, LoginURL, FWorkingDirectory.path());
    if (int(CommandLine.FAction) != Action)
        qWarning().noquote() << CommandLine.FText;
    QCOMPARE(int(CommandLine.FAction), Action);
    // Which fields are compared depends on the expected action. It was checked to be the actual
    // one just above, so the branch fits the result.
    if (Action == int(TCommandLine::TAction::Compare))
        QCOMPARE(QStringList({ CommandLine.FCompareOld, CommandLine.FCompareNew,
                     CommandLine.FCompareOutput }),
            Files);
    else if (Action == int(TCommandLine::TAction::Run))
        QCOMPARE(QStringList { CommandLine.FChangesFile }, Files);
    if (TextPattern.isEmpty())
        QCOMPARE(CommandLine.FText, QString());
    else
        QVERIFY2(QRegularExpression(TextPattern).match(CommandLine.FText).hasMatch(),
            qPrintable(CommandLine.FText));
}

namespace {

// Builds an export as bytes: byte order mark, header, then one CRLF-ended record per item with its
// number, name and price. Header and records come from TRMSItemPage itself, so the input keeps up
// with its columns. A shorter list is allowed, as value() gives an empty string past the end.
QByteArray ExportOf(const QList<QStringList>& AItems)
{
    QByteArray Contents = "\xEF\xBB\xBF" + orvanta::TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
    for (const QStringList& Item : AItems) {
        orvanta::TRMSItemPage Page;
        Page.mng_number = Item.value(0);
        Page.item_name = Item.value(1);
        Page.price = Item.value(2);
        Contents += Page.ToCSV().toUtf8() + "\r\n";
    }
    return Contents;
}

// The outcome of one run. Out stays as bytes, so that the byte order mark and line ends can be
// compared exactly; Err is text for the patterns. Check Started first: without it the other
// members say nothing reliable.
struct TCompareRun {
    bool Started = false;
    int ExitCode = -1;
    QByteArray Out;
    QString Err;
};

// The program run in AFolder without any screen, to its end.
TCompareRun RunCompare(const QString& AFolder, const QStringList& AArguments)
{
    // A window would fail to connect to the display it names.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.remove(QStringLiteral("DISPLAY"));
    Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess Program;
    Program.setWorkingDirectory(AFolder);
    Program.setProcessEnvironment(Environment);
    Program.start(QStringLiteral(ORVANTA_PROGRAM), AArguments);
    TCompareRun Run;
    // True only if the program started, ended within 60 seconds and did not crash. The first
    // failure ends the chain, and a process still running is killed when Program is destroyed on
    // return. It returns a flag because the QVERIFY macros can leave only a void function.
    Run.Started = Program.waitForStarted() && Program.waitForFinished(60000)
                  && Program.exitStatus() == QProcess::NormalExit;
    Run.ExitCode = Program.exitCode();
    Run.Out = Program.readAllStandardOutput();
    Run.Err = QString::fromLocal8Bit(Program.readAllStandardError());
    return Run;
}

} // namespace

// --compare as a script runs it, without any screen: the report on stdout or in
// the file, diff's exit statuses, trouble on stderr naming the file and line.
void TTestCommandLine::ProgramCompare_data()
{
    // An empty New means the same contents as the old file, which ProgramCompare puts in; the old
    // contents are thus written down in one place.
    QTest::addColumn<QByteArray>("New");
    QTest::addColumn<bool>("ToFile");
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<QByteArray>("Report");
    QTest::addColumn<QString>("StderrPattern");

    // The escape \xBF takes in all hex digits that follow it. It ends here because m is not one; a
    // header starting with a digit or a letter from a to f would need the literal split.
    const QByteArray Header = "\xEF\xBB\xBFmng_number,change,field,old,new\r\n";
    // Seen against the old file in ProgramCompare, A goes from 100 to 120, C is new and B is gone.
    const QByteArray Changed = ExportOf({ { QStringLiteral("A"), QStringLiteral("Apple"), QStringLiteral("120") },
        { QStringLiteral("C"), QStringLiteral("Cherry"), QStringLiteral("300") } });
    // A changed field gives its name and both values. An added or removed item leaves the field
    // empty and shows the item's name, as new for C and as old for B; the comma in "Banana, ripe"
    // calls for the quotes. B comes last, after the items of the new file.
    const QByteArray ChangedReport = Header + "A,changed,price,100,120\r\nC,added,,,Cherry\r\n"
                                              "B,removed,,\"Banana, ripe\",\r\n";
    // Equal files still give the header line, with code 0, so a reader of the report finds a valid
    // table.
    QTest::newRow("no change") << QByteArray() << false << 0 << Header << QStringLiteral("^$");
    QTest::newRow("changes on stdout") << Changed << false << 1 << ChangedReport << QStringLiteral("^$");
    QTest::newRow("changes in a file") << Changed << true << 1 << ChangedReport << QStringLiteral("^$");
    QTest::newRow("not an export") << Changed + "D,1,2\r\n" << true << 2 << QByteArray()
                                   << QStringLiteral("^orvanta: The file \".*/new\\.csv\" is not an "
                                                     "export: the record on line 4 has not 72 fields but 3");
}

// Writes both exports to a fresh folder, lets the program compare them, and checks the report
// where the row wants it, on stdout or in report.csv.
void TTestCommandLine::ProgramCompare()
{
    QFETCH(QByteArray, New);
    QFETCH(bool, ToFile);
    QFETCH(int, ExitCode);
    QFETCH(QByteArray, Report);
    QFETCH(QString, StderrPattern);

    QTemporaryDir Folder;
    const QByteArray Old = ExportOf({ { QStringLiteral("A"), QStringLiteral("Apple"), QStringLiteral("100") },
        { QStringLiteral("B"), QStringLiteral("Banana, ripe"), QStringLiteral("200") } });
    // Each QFile closes at the end of its pass, which flushes the data before the program reads
    // it.
    for (const auto& [Name, Contents] : { std::pair { "old.csv", Old }, { "new.csv", New.isEmpty() ? Old : New } }) {
        QFile File(Folder.filePath(QString::fromLatin1(Name)));
        QVERIFY(File.open(QIODevice::WriteOnly));
        QCOMPARE(File.write(Contents), Contents.size());
    }
    QStringList Arguments { QStringLiteral("--compare"), QStringLiteral("old.csv"), QStringLiteral("new.csv") };
    if (ToFile)
        Arguments << QStringLiteral("--output") << QStringLiteral("report.csv");
    const TCompareRun Run = RunCompare(Folder.path(), Arguments);
    QVERIFY2(Run.Started, "the program did not run to its end");
    const QByteArray Out = Run.Out;
    const QString Err = Run.Err;
    QVERIFY2(Run.ExitCode == ExitCode, qPrintable(Err));
    QVERIFY2(QRegularExpression(StderrPattern).match(Err).hasMatch(), qPrintable(Err));
    QFile ReportFile(Folder.filePath(QStringLiteral("report.csv")));
    // With a file, stdout must stay empty. In the error row report.csv cannot be opened, so the
    // comparison sees empty bytes; the check of exists() then tells an absent file from an empty
    // one.
    if (ToFile) {
        QCOMPARE(Out, QByteArray());
        QCOMPARE(ReportFile.open(QIODevice::ReadOnly) ? ReportFile.readAll() : QByteArray(), Report);
        QCOMPARE(ReportFile.exists(), ExitCode != 2);
    } else {
        QCOMPARE(Out, Report);
    }
}

void TTestCommandLine::ProgramCompareOutput_data()
{
    // The value picks the kind of target to be prepared and also the checks made after the run.
    QTest::addColumn<QString>("Output"); // "new", "0640", "fifo" or "/dev/stdout"
    QTest::newRow("a new file is made 0600") << QStringLiteral("new");
    QTest::newRow("a file replaced keeps its mode") << QStringLiteral("0640");
    QTest::newRow("a FIFO is written to, not replaced") << QStringLiteral("fifo");
    QTest::newRow("/dev/stdout is written to") << QStringLiteral("/dev/stdout");
}

// --output holds item passwords and may be a pipe or a device: the report is
// private when made, keeps the mode of a file it replaces, and reaches a FIFO's
// reader or stdout, the FIFO still a FIFO.
void TTestCommandLine::ProgramCompareOutput()
{
    QFETCH(QString, Output);
    QTemporaryDir Folder;
    // One item with a changed price is enough: every row expects the same short report and exit
    // code 1, and differs in the target alone.
    const QByteArray Old = ExportOf({ { QStringLiteral("A"), QStringLiteral("Apple"), QStringLiteral("100") } });
    const QByteArray New = ExportOf({ { QStringLiteral("A"), QStringLiteral("Apple"), QStringLiteral("120") } });
    for (const auto& [Name, Contents] : { std::pair { "old.csv", Old }, { "new.csv", New } }) {
        QFile File(Folder.filePath(QString::fromLatin1(Name)));
        QVERIFY(File.open(QIODevice::WriteOnly));
        QCOMPARE(File.write(Contents), Contents.size());
    }
    const QByteArray Report = "\xEF\xBB\xBFmng_number,change,field,old,new\r\nA,changed,price,100,120\r\n";
    // /dev/stdout is passed as it is and leads, in the child, to the pipe QProcess reads. The
    // other targets share one path in the folder.
    const QString File = Output == QStringLiteral("/dev/stdout") ? Output : Folder.filePath(QStringLiteral("report"));
    const QByteArray Name = QFile::encodeName(File);
    int Reader = -1;
    // The mode is set after creation, where the umask has no say. 0640 differs from the 0600 of a
    // new report and from the 0644 a plain creation would give here, so it can only have been
    // kept.
    if (Output == QStringLiteral("0640")) {
        QFile Existing(File);
        QVERIFY(Existing.open(QIODevice::WriteOnly));
        QCOMPARE(::chmod(Name.constData(), 0640), 0);
    } else if (Output == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(Name.constData(), 0600), 0);
        // The reading end is opened before the program starts, or its opening for writing would
        // wait for a reader. O_NONBLOCK lets this open return with no writer yet, and O_CLOEXEC
        // keeps the descriptor out of the child.
        Reader = ::open(Name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(Reader >= 0);
    }
    // The child inherits this umask, under which an ordinary new file gets 0644. A mode of 0600
    // must therefore come from the program itself. The old value is restored before any check can
    // leave the function.
    const mode_t Umask = ::umask(022);
    const TCompareRun Run = RunCompare(Folder.path(),
        { QStringLiteral("--compare"), QStringLiteral("old.csv"), QStringLiteral("new.csv"),
            QStringLiteral("--output"), File });
    ::umask(Umask);
    QVERIFY2(Run.Started, "the program did not run to its end");
    QVERIFY2(Run.ExitCode == 1, qPrintable(Run.Err));
    if (Output == QStringLiteral("/dev/stdout")) {
        QCOMPARE(Run.Out, Report);
        return;
    }
    QCOMPARE(Run.Out, QByteArray());
    struct stat Status {};
    // lstat does not follow a symbolic link, so a link put in place of the target would show as
    // one and fail the type checks.
    QCOMPARE(::lstat(Name.constData(), &Status), 0);
    if (Reader >= 0) {
        // The 16 spare bytes make a report that is too long visible instead of cutting it to the
        // expected length.
        QByteArray Got(Report.size() + 16, '\0');
        // The program has ended, but its few bytes wait in the pipe's buffer while Reader holds
        // the FIFO open. The descriptor is closed before the checks, which may return early.
        const ssize_t Count = ::read(Reader, Got.data(), Got.size());
        ::close(Reader);
        QVERIFY(S_ISFIFO(Status.st_mode));
        QCOMPARE(Got.left(Count), Report);
        return;
    }
    QVERIFY(S_ISREG(Status.st_mode));
    // The mask drops the file type and keeps the permission bits with the setuid, setgid and
    // sticky bits, so none of those may appear either.
    QCOMPARE(int(Status.st_mode & 07777), Output == QStringLiteral("new") ? 0600 : 0640);
    QFile Written(File);
    QVERIFY(Written.open(QIODevice::ReadOnly));
    QCOMPARE(Written.readAll(), Report);
    // Nothing was left beside it.
    QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// Makes a main with a QCoreApplication, so the test itself needs no display. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TTestCommandLine)
#include "tst_commandline.moc"
