/*
 * Checks that the user meets messages in the language of the locale, in three ways. One test loads
 * a catalogue into this process, provokes a message and looks for the expected words in it;
 * another starts the built program under a locale and searches what it prints. The third takes a
 * table of failures, makes each one under Japanese, and checks both the texts that were looked up
 * and the words left in the finished message. Translators belong to the whole application, so the
 * in-process tests must install them before a message is made and remove them afterwards.
 */
#include "CommandLine.h"
#include "Errors.h"
#include "ExportComparison.h"
#include "ExportTarget.h"
#include "ProgramFolders.h"
#include "RMSItemListPage/RMSItemPage.h"
#include "RMSItemPageList.h"
#include "WalkJournal.h"
#include "WebBrowser.h"
#include "WebBrowserUrils.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace orvanta;

namespace {

// The message a failing call raises; empty when it raises none.
QString MessageOf(const std::function<void()>& ACall) {
    // Only EOrvantaError is turned into a message; any other exception passes through and fails
    // the test. An empty result therefore means that nothing was raised, which the callers' checks
    // do not accept.
    try {
        ACall();
    } catch (const EOrvantaError& Error) {
        return Error.Message();
    }
    return QString();
}

// strerror() may answer in the language of the process's locale, so the text is fetched at run
// time instead of being spelled out in the table. It is copied into a QString at once, since a
// later call may overwrite the C string.
QString SystemReason(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

// Asked first of all the translators, it answers nothing and notes what was
// asked, so that every text a message looked up can be checked.
class TRecordingTranslator final : public QTranslator {
public:
    // The four arguments of one lookup, copied into byte arrays so that they outlive the pointers
    // and can be put to the Japanese translator again later. An N of -1 is Qt's value for a text
    // without a count.
    struct TLookup {
        QByteArray Context;
        QByteArray Source;
        QByteArray Disambiguation;
        int N = -1;
    };

    QString translate(const char* AContext, const char* ASourceText, const char* ADisambiguation,
                      int AN) const override {
        // The null string makes QCoreApplication::translate() go on to the next translator, so
        // recording does not change the message.
        FLookups.append({AContext, ASourceText, ADisambiguation, AN});
        return QString();
    }
    // A QTranslator that has loaded nothing calls itself empty, and installTranslator() then
    // returns false, which would fail the check in Failure.
    bool isEmpty() const override { return false; }

    // Mutable because translate() is const in QTranslator. A text asked for twice stands here
    // twice.
    mutable QList<TLookup> FLookups;
};

// One failure the user can meet, made in AFolder. AForeign gets the texts the
// message quotes from elsewhere (paths, addresses, the system's and the
// engine's words), which stay as they are in any language.
struct TFailure {
    const char* Name;
    // Returns the message. AFolder is fresh for each row, so two entries may both use items.csv
    // without meeting each other's files.
    std::function<QString(const QString& AFolder, QStringList& AForeign)> Make;
    // A word the Japanese message must use, by the glossary; none when empty.
    const char16_t* Term = u"";
};

// Describes a failed load without any network: the document is filled in by hand and handed to
// DescribeLoadFailure.
QString LoadFailure(TLoadError AError, int AStatus, int AEngineCode, const QString& AEngineText,
                    QStringList& AForeign) {
    TDocument Document;
    Document.URL = QStringLiteral("https://shop.test.invalid/rms/item/edit?id=7");
    Document.isHTML = true;
    Document.LoadError = AError;
    Document.HTTPStatus = AStatus;
    // Only these two kinds carry the engine's words. For an HTTP status or a sign-in the engine
    // code is ignored and LoadErrorText stays as the document was created.
    if (AError == TLoadError::Failed || AError == TLoadError::Certificate)
        Document.LoadErrorText = DescribeEngineError(AEngineCode, AEngineText);
    // Keeps what follows the last colon: in net::ERR_CONNECTION_RESET that colon is at index 4, so
    // mid(5) gives ERR_CONNECTION_RESET. For an empty text lastIndexOf() is -1 and mid(0) is empty
    // too, which Failure skips.
    AForeign << Document.URL << AEngineText.mid(AEngineText.lastIndexOf(u':') + 1);
    return DescribeLoadFailure(Document);
}

// One line of 72 fields: the number, then 71 commas with nothing between them.
QByteArray ExportRecord(const char* AMngNumber) {
    return QByteArray(AMngNumber) + QByteArray(71, ',') + "\r\n";
}

// Failure_data makes a row of each entry by its index, so a new entry needs no other change.
// Whatever its message quotes in Latin letters must go into AForeign, or Failure takes it for
// untranslated English.
const TFailure Failures[] = {
    {"not an HTML document",
     [](const QString&, QStringList& AForeign) {
         TDocument Document;
         Document.URL = QStringLiteral("https://shop.test.invalid/picture.png");
         Document.isHTML = false;
         AForeign << Document.URL;
         return MessageOf([&] { Document.AsHTMLDocument(); });
     }},
    {"blank file name",
     [](const QString&, QStringList&) {
         return MessageOf([] { TRMSItemPageList(QStringLiteral("  ")).WriteBOM(); });
     }},
    {"no such folder",
     [](const QString& AFolder, QStringList& AForeign) {
         const QString File = AFolder + QStringLiteral("/none/items.csv");
         // The file comes before its folder because Failure strips these in order. With the folder
         // first, the path would shrink to /items.csv and the words left over would count as
         // English.
         AForeign << File << AFolder + QStringLiteral("/none") << SystemReason(ENOENT);
         return MessageOf([&] { TRMSItemPageList(File).WriteBOM(); });
     }},
    {"two walks to one file",
     [](const QString& AFolder, QStringList& AForeign) {
         const QString Output = AFolder + QStringLiteral("/items.csv");
         AForeign << Output;
         // The first lock must stay in a variable while the second is asked for; a discarded
         // result would be destroyed at once.
         const std::unique_ptr<TWalkJournal> First = TWalkJournal::Lock(AFolder, Output);
         return MessageOf([&] { TWalkJournal::Lock(AFolder, Output); });
     },
     u"巡回"},
    {"target held by another program",
     [](const QString& AFolder, QStringList& AForeign) {
         const QString Target = AFolder + QStringLiteral("/items.csv");
         const QString Written = AFolder + QStringLiteral("/items.csv.part");
         // Both files only have to exist; the temporary QFile closes each one at the end of its
         // statement.
         QFile(Target).open(QIODevice::WriteOnly);
         QFile(Written).open(QIODevice::WriteOnly);
         // flock() locks belong to the open file, not to the process, so this handle stands in for
         // another program although everything runs in one process.
         const int Handle = ::open(QFile::encodeName(Target).constData(), O_RDONLY | O_CLOEXEC);
         ::flock(Handle, LOCK_EX);
         AForeign << Target << SystemReason(EWOULDBLOCK);
         // The message is made before the handle is closed, since closing it gives up the lock.
         const QString Message = MessageOf([&] { ReplaceExportTarget(Written, Target); });
         ::close(Handle);
         return Message;
     }},
    {"target cannot be replaced",
     [](const QString& AFolder, QStringList& AForeign) {
         const QString Target = AFolder + QStringLiteral("/items.csv");
         // This file is never created, so the replacement fails with ENOENT.
         const QString Written = AFolder + QStringLiteral("/gone.part");
         AForeign << Target << Written << SystemReason(ENOENT);
         return MessageOf([&] { ReplaceExportTarget(Written, Target); });
     }},
    {"empty export",
     [](const QString&, QStringList& AForeign) {
         // Both exports are empty, but only the old one is listed: a message that named new.csv
         // would leave English words and fail.
         AForeign << QStringLiteral("old.csv");
         return MessageOf([] {
             TExportComparer::Compare("", QStringLiteral("old.csv"), "", QStringLiteral("new.csv"));
         });
     },
     u"書き出し"},
    {"item twice in an export",
     [](const QString&, QStringList& AForeign) {
         AForeign << QStringLiteral("new.csv") << QStringLiteral("A-1");
         // The old export holds its header alone, while the new one has A-1 on two lines.
         const QByteArray Header = TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
         const QByteArray New = Header + ExportRecord("A-1") + ExportRecord("A-1");
         return MessageOf([&] {
             TExportComparer::Compare(Header, QStringLiteral("old.csv"), New,
                                      QStringLiteral("new.csv"));
         });
     },
     u"商品管理番号"},
    {"host not found",
     [](const QString&, QStringList& AForeign) {
         return LoadFailure(TLoadError::Failed, 0, -105,
                            QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), AForeign);
     },
     u"ホストが見つかりません"},
    {"connection refused",
     [](const QString&, QStringList& AForeign) {
         return LoadFailure(TLoadError::Failed, 0, -102,
                            QStringLiteral("net::ERR_CONNECTION_REFUSED"), AForeign);
     }},
    {"connection reset",
     [](const QString&, QStringList& AForeign) {
         return LoadFailure(TLoadError::Failed, 0, -101,
                            QStringLiteral("net::ERR_CONNECTION_RESET"), AForeign);
     }},
    {"timed out",
     [](const QString&, QStringList& AForeign) {
         return LoadFailure(TLoadError::Failed, 0, -118,
                            QStringLiteral("net::ERR_CONNECTION_TIMED_OUT"), AForeign);
     }},
    {"certificate of an unknown authority",
     [](const QString&, QStringList& AForeign) {
         return LoadFailure(TLoadError::Certificate, 0, -202,
                            QStringLiteral("net::ERR_CERT_AUTHORITY_INVALID"), AForeign);
     }},
    {"certificate expired",
     [](const QString&, QStringList& AForeign) {
         return LoadFailure(TLoadError::Certificate, 0, -201,
                            QStringLiteral("net::ERR_CERT_DATE_INVALID"), AForeign);
     }},
    {"engine error without words of ours",
     [](const QString&, QStringList& AForeign) {
         return LoadFailure(TLoadError::Failed, 0, -999, QStringLiteral("net::ERR_ODD_THING"),
                            AForeign);
     }},
    {"HTTP 404",
     [](const QString&, QStringList& AForeign) {
         return LoadFailure(TLoadError::HTTPStatus, 404, 0, QString(), AForeign);
     }},
    {"HTTP 503",
     [](const QString&, QStringList& AForeign) {
         return LoadFailure(TLoadError::HTTPStatus, 503, 0, QString(), AForeign);
     }},
    {"HTTP 418",
     [](const QString&, QStringList& AForeign) {
         return LoadFailure(TLoadError::HTTPStatus, 418, 0, QString(), AForeign);
     }},
    {
        "sign-in asked",
        [](const QString&, QStringList& AForeign) {
            return LoadFailure(TLoadError::Authentication, 401, 0, QString(), AForeign);
        },
    },
};

} // namespace

// Messages of the core, of the walk journal, of the command line and of the
// export, each in the language of the user's locale: Japanese under a Japanese
// one, the English source texts under any other.
class TTestTranslations final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the _data function first and then runs the test of the same name once for each
    // row.
    void InProcess_data();
    void InProcess();
    void Program_data();
    void Program();
    void Failure_data();
    void Failure();
};

// Crosses six sites with four locales into 24 rows. Expected is only a part of the message, so
// paths and addresses around it do not matter.
void TTestTranslations::InProcess_data() {
    QTest::addColumn<QString>("Locale");
    QTest::addColumn<QString>("Site");
    QTest::addColumn<QString>("Expected");
    // InProcess chooses its branch by these names: a name ending in "skipped" takes the count from
    // whether it starts with "one", and a name it does not know falls through to the command line.
    const struct {
        const char* Site;
        const char16_t* Japanese;
        const char16_t* English;
    } Sites[] = {
        {"page", u"は HTML 文書ではありません", u"is not an HTML document"},
        {"writer", u"ファイル名が空白です", u"the file name is blank"},
        {"journal", u"別の巡回がファイル", u"Another walk is writing to the file"},
        {"command line", u"不明なオプション「--bogus」です。\n使い方: orvanta [オプション] [URL]",
         u"Unknown option '--bogus'.\nUsage: orvanta [options] [URL]"},
        // English counts in their plural forms, from the English catalogue.
        {"one skipped", u"1 件の商品を飛ばしました",
         u"1 item was skipped: its page no longer exists"},
        {"two skipped", u"2 件の商品を飛ばしました",
         u"2 items were skipped: their pages no longer exist"},
    };
    for (const auto& Site : Sites) {
        for (const char* Locale : {"ja_JP", "de_DE", "en_US", "C"}) {
            const bool Japanese = qstrcmp(Locale, "ja_JP") == 0;
            QTest::addRow("%s, %s", Site.Site, Locale)
                << QString::fromLatin1(Locale) << QString::fromLatin1(Site.Site)
                << QString::fromUtf16(Japanese ? Site.Japanese : Site.English);
        }
    }
}

void TTestTranslations::InProcess() {
    QFETCH(QString, Locale);
    QFETCH(QString, Site);
    QFETCH(QString, Expected);
    // As the program loads its translation: the English one (plural forms only)
    // for a locale without one of its own.
    QTranslator Translator;
    QVERIFY(LoadTranslation(Translator, QLocale(Locale), {QStringLiteral(ORVANTA_QM_DIR)}));
    QVERIFY(QCoreApplication::installTranslator(&Translator));
    QTemporaryDir Folder;
    QVERIFY(Folder.isValid());

    QString Message;
    if (Site == QStringLiteral("page")) {
        TDocument Document;
        Document.URL = QStringLiteral("https://shop.test.invalid/picture.png");
        Document.isHTML = false;
        Message = MessageOf([&] { Document.AsHTMLDocument(); });
    } else if (Site == QStringLiteral("writer")) {
        Message = MessageOf([] { TRMSItemPageList(QStringLiteral("  ")).WriteBOM(); });
    } else if (Site == QStringLiteral("journal")) {
        const QString Output = Folder.filePath(QStringLiteral("items.csv"));
        const std::unique_ptr<TWalkJournal> First = TWalkJournal::Lock(Folder.path(), Output);
        Message = MessageOf([&] { TWalkJournal::Lock(Folder.path(), Output); });
    } else if (Site.endsWith(QStringLiteral("skipped"))) {
        // Context and source text must match the catalogue's entry exactly. If the entry is not
        // found, Qt returns the source with %n filled in, "1 item(s) were skipped", which does not
        // contain the expected "1 item was skipped".
        Message = QCoreApplication::translate(
            "orvanta::TFormMain",
            "%n item(s) were skipped: their pages no longer exist, or you chose to skip them. "
            "They have no line in the file.",
            nullptr, Site.startsWith(QStringLiteral("one")) ? 1 : 2);
    } else {
        Message = ParseCommandLine({QStringLiteral("orvanta"), QStringLiteral("--bogus")},
                                   QStringLiteral("https://login.test.invalid/"), Folder.path(),
                                   &Translator)
                      .FText;
    }
    QCoreApplication::removeTranslator(&Translator);
    QVERIFY2(Message.contains(Expected), qPrintable(Message));
}

void TTestTranslations::Program_data() {
    QTest::addColumn<QString>("Locale");
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<QString>("Expected");
    const QStringList Help = {QStringLiteral("--help")};
    // An export before any walk has no start page; it says so and ends.
    const QStringList Export = {QStringLiteral("--export"), QStringLiteral("items.csv"),
                                QStringLiteral("--headless")};
    QTest::newRow("help, ja_JP") << QStringLiteral("ja_JP.UTF-8") << Help
                                 << QStringLiteral(u"使い方: orvanta [オプション] [URL]");
    QTest::newRow("help, de_DE") << QStringLiteral("de_DE.UTF-8") << Help
                                 << QStringLiteral("Usage: orvanta [options] [URL]");
    QTest::newRow("export, ja_JP") << QStringLiteral("ja_JP.UTF-8") << Export
                                   << QStringLiteral(u"書き出しの開始ページがありません");
    QTest::newRow("export, de_DE") << QStringLiteral("de_DE.UTF-8") << Export
                                   << QStringLiteral("The export has no start page");
    QTest::newRow("export, C") << QStringLiteral("C.UTF-8") << Export
                               << QStringLiteral("The export has no start page");
}

void TTestTranslations::Program() {
    QFETCH(QString, Locale);
    QFETCH(QStringList, Arguments);
    QFETCH(QString, Expected);
    QTemporaryDir Folders;
    QVERIFY(Folders.isValid());
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // LANGUAGE can outrank LC_ALL in the choice of language, so a value inherited from the tester
    // would upset the rows. Without the display variables the program cannot open a window on the
    // tester's desktop.
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE", "LC_MESSAGES"})
        Environment.remove(QString::fromLatin1(Name));
    Environment.insert(QStringLiteral("LC_ALL"), Locale);
    Environment.insert(QStringLiteral("LANG"), Locale);
    // All folders lead into the fresh temporary one. The export rows rely on this: a walk
    // remembered in the tester's own folders could supply the start page they expect to be
    // missing.
    for (const char* Name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        Environment.insert(QString::fromLatin1(Name), Folders.path());
    QProcess Program;
    Program.setWorkingDirectory(Folders.path());
    Program.setProcessEnvironment(Environment);
    Program.start(QStringLiteral(ORVANTA_PROGRAM), Arguments);
    QVERIFY2(Program.waitForStarted(), qPrintable(Program.errorString()));
    QVERIFY(Program.waitForFinished(60000));
    // Both streams are joined, so a row need not say whether its text goes to standard output or
    // standard error.
    const QString Output =
        QString::fromUtf8(Program.readAllStandardOutput() + Program.readAllStandardError());
    QVERIFY2(Output.contains(Expected), qPrintable(Output));
}

void TTestTranslations::Failure_data() {
    // The index is enough to find the entry, because the table is constant and lives as long as
    // the program.
    QTest::addColumn<int>("Index");
    for (int Index = 0; Index < int(std::size(Failures)); ++Index)
        QTest::newRow(Failures[Index].Name) << Index;
}

// Under a Japanese locale each failure's message is Japanese: every text it
// looked up has its translation (a text lupdate cannot see has none), and no
// English words are left in it but those quoted from elsewhere.
void TTestTranslations::Failure() {
    QFETCH(int, Index);
    const TFailure& Failure = Failures[Index];
    QTranslator Japanese;
    // Loaded directly rather than through LoadTranslation, which would settle for the English
    // catalogue if there were no Japanese one.
    QVERIFY(Japanese.load(QLocale(QStringLiteral("ja_JP")), QStringLiteral("orvanta"),
                          QStringLiteral("_"), QStringLiteral(ORVANTA_QM_DIR)));
    TRecordingTranslator Recorder;
    QVERIFY(QCoreApplication::installTranslator(&Japanese));
    // Must come second: Qt asks the translator installed last first. The other way round, texts
    // with a Japanese translation would be answered before they reached the recorder.
    QVERIFY(QCoreApplication::installTranslator(&Recorder));
    QTemporaryDir Folder;
    QVERIFY(Folder.isValid());
    QStringList Foreign;
    const QString Message = Failure.Make(Folder.path(), Foreign);
    QCoreApplication::removeTranslator(&Recorder);
    QCoreApplication::removeTranslator(&Japanese);

    QVERIFY2(!Message.isEmpty(), "the failure raised no message");
    // Without this, a message built from plain literals would pass the next check, as there would
    // be no lookup to find untranslated.
    QVERIFY(!Recorder.FLookups.isEmpty());
    QStringList Untranslated;
    for (const TRecordingTranslator::TLookup& Lookup : std::as_const(Recorder.FLookups)) {
        // Asks the catalogue directly with the recorded arguments, count included, so plural texts
        // are found as they were for the message. An empty answer means there is no translation.
        if (Japanese
                .translate(Lookup.Context.constData(), Lookup.Source.constData(),
                           Lookup.Disambiguation.constData(), Lookup.N)
                .isEmpty())
            Untranslated << QStringLiteral("[%1] %2").arg(QString::fromUtf8(Lookup.Context),
                                                          QString::fromUtf8(Lookup.Source));
    }
    // Gathered first and reported together, so one run shows every missing text of this failure.
    QVERIFY2(Untranslated.isEmpty(), qPrintable(Untranslated.join(u'\n')));

    QString Rest = Message;
    // Empty entries, as from the HTTP status rows, must be skipped: replacing an empty string
    // would put a space between all characters, and no English word could be found any more. The
    // space put in for a quotation keeps its neighbours from joining into one word.
    for (const QString& Quoted : std::as_const(Foreign))
        if (!Quoted.isEmpty())
            Rest.replace(Quoted, QStringLiteral(" "));
    // Names the Japanese keeps in Latin letters: the program, formats, and the
    // command line's options and placeholders.
    static const QRegularExpression Kept(
        QStringLiteral(R"(--[\w-]+|\b[A-Z0-9_]+\b|\b(?:Orvanta|orvanta|Cookie)\b)"));
    // Takes out options such as --export, words wholly in capitals or digits such as HTML or 404,
    // and the three names. Here \w and \b know ASCII only, so HTML is found even when Japanese
    // characters touch it.
    Rest.remove(Kept);
    // Two letters in a row count as a word; a single letter left over does not.
    static const QRegularExpression EnglishWord(QStringLiteral(R"([A-Za-z]{2,})"));
    QVERIFY2(!EnglishWord.match(Rest).hasMatch(), qPrintable(Message));
    // An empty term is just the closing zero, so the entry makes no demand on the wording.
    if (*Failure.Term)
        QVERIFY2(Message.contains(QString::fromUtf16(Failure.Term)), qPrintable(Message));
}

// Creates a QCoreApplication, enough for translators and child processes, so the tests need no
// display.
QTEST_GUILESS_MAIN(TTestTranslations)
#include "tst_translations.moc"
