#include "CommandLine.h"
#include "Errors.h"
#include "RMSItemPageList.h"
#include "WalkJournal.h"
#include "WebBrowser.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <functional>
#include <memory>

using namespace orvanta;

namespace {

// The message a failing call raises; empty when it raises none.
QString MessageOf(const std::function<void()>& ACall) {
    try {
        ACall();
    } catch (const EOrvantaError& Error) {
        return Error.Message();
    }
    return QString();
}

} // namespace

// Messages of the core, of the walk journal, of the command line and of the
// export, each in the language of the user's locale: Japanese under a Japanese
// one, the English source texts under any other.
class TTestTranslations final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void InProcess_data();
    void InProcess();
    void Program_data();
    void Program();
};

void TTestTranslations::InProcess_data() {
    QTest::addColumn<QString>("Locale");
    QTest::addColumn<QString>("Site");
    QTest::addColumn<QString>("Expected");
    const struct {
        const char* Site;
        const char16_t* Japanese;
        const char16_t* English;
    } Sites[] = {
        {"page", u"は HTML 文書ではありません", u"is not an HTML document"},
        {"writer", u"ファイル名が空白です", u"the file name is blank"},
        {"journal", u"別の巡回がファイル", u"Another walk is writing to the file"},
        {"command line", u"不明なオプション 'bogus' です。\n使い方: orvanta [オプション] [URL]",
         u"Unknown option 'bogus'.\nUsage: orvanta [options] [URL]"},
    };
    for (const auto& Site : Sites) {
        for (const char* Locale : {"ja_JP", "de_DE", "en_US"}) {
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
    // As the program loads its translation: none for a locale without one.
    QTranslator Translator;
    const bool Loaded = Translator.load(QLocale(Locale), QStringLiteral("orvanta"),
                                        QStringLiteral("_"), QStringLiteral(ORVANTA_QM_DIR));
    QCOMPARE(Loaded, Locale == QStringLiteral("ja_JP"));
    if (Loaded)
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
    } else {
        Message = ParseCommandLine({QStringLiteral("orvanta"), QStringLiteral("--bogus")},
                                   QStringLiteral("https://login.test.invalid/"), Folder.path(),
                                   Loaded ? &Translator : nullptr)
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
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE", "LC_MESSAGES"})
        Environment.remove(QString::fromLatin1(Name));
    Environment.insert(QStringLiteral("LC_ALL"), Locale);
    Environment.insert(QStringLiteral("LANG"), Locale);
    for (const char* Name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        Environment.insert(QString::fromLatin1(Name), Folders.path());
    QProcess Program;
    Program.setWorkingDirectory(Folders.path());
    Program.setProcessEnvironment(Environment);
    Program.start(QStringLiteral(ORVANTA_PROGRAM), Arguments);
    QVERIFY2(Program.waitForStarted(), qPrintable(Program.errorString()));
    QVERIFY(Program.waitForFinished(60000));
    const QString Output =
        QString::fromUtf8(Program.readAllStandardOutput() + Program.readAllStandardError());
    QVERIFY2(Output.contains(Expected), qPrintable(Output));
}

QTEST_GUILESS_MAIN(TTestTranslations)
#include "tst_translations.moc"
