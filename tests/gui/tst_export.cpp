// The program as an unattended export, run as a child process on the browser
// profile it shares with this test's XDG folders.

#include "Export.h"
#include "GuiTestSupport.h"
#include "PreviousExport.h"
#include "ProgramFolders.h"
#include "UnitFormMain.h"
#include "WebBrowserUrils.h"
#include "browser/BrowserProfile.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QNetworkCookie>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// The child side: the program's own profile and window, driven as a user would.
// "sign-in": signs in with "stay signed in" ticked. "forget": deletes the
// sign-in information through the window's command and sees the session cookie
// go. 0 when it worked.
int RunChild(const QString& AAction, const QString& ABaseURL)
{
    TBrowserProfile Profile(ProfileFolder(), ProfileCacheFolder());
    TFakeOffice Office;
    Office.BaseURL = ABaseURL;
    TFormMain Form(Office.LoginURL(), nullptr, &Profile);
    Form.show();
    if (!WaitForDocument(Form, Office.LoginURL()))
        return 2;
    if (AAction == QStringLiteral("sign-in"))
        return SignIn(Form, Office, QStringLiteral("shop"), QStringLiteral("secret"), true) ? 0 : 3;
    if (!OpenPage(Form, Office.FirstListURL()))
        return 4; // not signed in to begin with
    TMessageBoxCatcher Catcher;
    Catcher.Answer = QMessageBox::Yes;
    QSignalSpy Removed(Profile.Profile()->cookieStore(), &QWebEngineCookieStore::cookieRemoved);
    Form.ActionForgetSignIn->trigger();
    // The engine deletes them on its own thread and says so.
    const auto SessionRemoved = [&] {
        for (const QList<QVariant>& Arguments : Removed)
            if (Arguments.at(0).value<QNetworkCookie>().name() == "session")
                return true;
        return false;
    };
    if (!WaitUntil(SessionRemoved, 30000))
        return 5;
    return 0;
}

// The child side of an export in a window, which draws the export's session:
// "export-window" watches it to the end, "export-window-closed" closes the
// window once the walk runs. 0 when the export ended as it should.
int RunExportWindow(const QString& AAction, const QString& ABaseURL, const QString& AFile)
{
    TBrowserProfile Profile(ProfileFolder(), ProfileCacheFolder());
    TFakeOffice Office;
    Office.BaseURL = ABaseURL;
    TWebEngineBrowser Browser(nullptr, &Profile);
    TExport Export(Browser, AFile, Office.FirstListURL());
    TFormMain Form(Export.Session(), Browser);
    Export.EndWhenClosed(Form);
    int ExitCode = -1;
    QString Message;
    QObject::connect(&Export, &TExport::Done, &Export, [&](int ACode, const QString& AMessage) {
        ExitCode = ACode;
        Message = AMessage;
    });
    // The window asks nothing and shows no box of its own.
    TMessageBoxCatcher Catcher;
    Form.show();
    const bool Close = AAction == QStringLiteral("export-window-closed");
    if (Close) {
        if (!WaitUntil([&] { return Form.StatusText() == QStringLiteral(u"処理中"); }, 120000))
            return 2;
        Form.close();
    }
    if (!WaitUntil([&] { return ExitCode >= 0; }, 300000))
        return 3;
    const int Expected = Close ? 1 : 0;
    const bool Shown = Close ? Message == QStringLiteral("The window was closed before the export "
                                                         "had finished.")
                             : Form.StatusText() == QStringLiteral(u"終了しました。")
                                   && Form.WalkText().startsWith(QStringLiteral("Lines written: 25."));
    if (ExitCode != Expected || !Shown || !Catcher.NoneUntaken()) {
        qWarning("Export in a window: %d, \"%s\"; status \"%s\", \"%s\".", ExitCode,
                 qPrintable(Message), qPrintable(Form.StatusText()), qPrintable(Form.WalkText()));
        return 4;
    }
    return 0;
}

} // namespace

class TTestExport final : public QObject {
    Q_OBJECT

private:
    TFakeOffice FOffice;
    QTemporaryDir FExpected;
    QTemporaryDir FFiles;

    // Runs this test program as a child doing AAction on the back-office at
    // ABaseURL (FOffice's when empty); true when it worked.
    // AFile: the export's file, for the actions that export.
    bool Child(const QString& AAction, const QString& ABaseURL = {}, const QString& AFile = {});
    // Runs the program with AArguments on no screen; its exit code, or -1.
    int Program(const QStringList& AArguments, QByteArray* AOutput = nullptr,
                QByteArray* AErrors = nullptr);
    QByteArray Expected() const;
    // Requests of each item page so far, by id.
    QMap<QString, int> ItemRequests() const;
    // Waits until the fake back-office has served AFaults faults in all.
    bool WaitForFaults(int AFaults);
    // Waits until APart holds the lines of list page 1's items, all of them:
    // list page 2 is loaded ahead while they are still being answered, so a
    // fault met there can come before their lines.
    bool WaitForFirstListPage(const QString& APart);
    // --export AFile starting on the first list page of AOffice (FOffice when null).
    QStringList ExportArguments(const QString& AFile, const TFakeOffice* AOffice = nullptr) const;

private Q_SLOTS:
    void initTestCase();
    void exportWithLastingSignIn();
    void sessionEndsThenPickUp();
    void killedThenPickUp_data();
    void killedThenPickUp();
    void changesSinceThePreviousExport();
    void faultsOnTheWay_data();
    void faultsOnTheWay();
    void signInFormKeepsFile();
    void startPageWaitsForNobody_data();
    void startPageWaitsForNobody();
    void windowEndsOnSignal();
    void exportInWindow_data();
    void exportInWindow();
    void forgetSignIn();
    void exitStatuses_data();
    void exitStatuses();
    void patience_data();
    void patience();
    void fileCases_data();
    void fileCases();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void offSiteLinksAndFormulas();
    void twoExportsToOneFile();
};

void TTestExport::initTestCase()
{
    TFakeOffice::TOptions Options;
    Options.Items = 25;
    Options.PerPage = 10;
    Options.ExpectedDir = FExpected.path();
    QVERIFY2(FOffice.Start(Options), qPrintable(FOffice.Error));
}

bool TTestExport::Child(const QString& AAction, const QString& ABaseURL, const QString& AFile)
{
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList Arguments = {QStringLiteral("--child"), AAction,
                             ABaseURL.isEmpty() ? FOffice.BaseURL : ABaseURL};
    if (!AFile.isEmpty())
        Arguments << AFile;
    Process.start(QCoreApplication::applicationFilePath(), Arguments);
    if (!Process.waitForFinished(300000) || Process.exitStatus() != QProcess::NormalExit) {
        qWarning("The child for %s did not end.", qPrintable(AAction));
        return false;
    }
    if (Process.exitCode() != 0)
        qWarning("The child for %s ended with %d.", qPrintable(AAction), Process.exitCode());
    return Process.exitCode() == 0;
}

int TTestExport::Program(const QStringList& AArguments, QByteArray* AOutput, QByteArray* AErrors)
{
    QProcess Process;
    // --headless needs no display at all.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.remove(QStringLiteral("DISPLAY"));
    Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Process.setProcessEnvironment(Environment);
    Process.start(QStringLiteral(ORVANTA_PROGRAM), AArguments);
    if (!Process.waitForFinished(600000) || Process.exitStatus() != QProcess::NormalExit)
        return -1;
    const QByteArray Errors = Process.readAllStandardError();
    if (AOutput)
        *AOutput = Process.readAllStandardOutput();
    if (AErrors)
        *AErrors = Errors;
    qDebug("%s", Errors.right(400).constData());
    return Process.exitCode();
}

QByteArray TTestExport::Expected() const
{
    QFile File(FOffice.ExpectedCSV());
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

QMap<QString, int> TTestExport::ItemRequests() const
{
    QMap<QString, int> Requests;
    const QJsonObject Items = FOffice.Stats().value(QStringLiteral("items")).toObject();
    for (auto Item = Items.begin(); Item != Items.end(); ++Item)
        Requests.insert(Item.key(), Item.value().toInt());
    return Requests;
}

bool TTestExport::WaitForFaults(int AFaults)
{
    return WaitUntil([&] { return FOffice.Stats().value(QStringLiteral("fault")).toInt() >= AFaults; },
                     300000);
}

bool TTestExport::WaitForFirstListPage(const QString& APart)
{
    const QByteArray Lines = ExpectedPrefix(Expected(), 10);
    return WaitUntil([&] { return ReadFile(APart) == Lines; }, 300000);
}

QStringList TTestExport::ExportArguments(const QString& AFile, const TFakeOffice* AOffice) const
{
    return {QStringLiteral("--export"), AFile, QStringLiteral("--start"),
            (AOffice ? *AOffice : FOffice).FirstListURL(),
            QStringLiteral("--headless")};
}

// Each item page was requested once between ABefore and AAfter.
static void CompareEachOnce(const QMap<QString, int>& ABefore, const QMap<QString, int>& AAfter)
{
    QCOMPARE(AAfter.size(), 25);
    for (auto Item = AAfter.begin(); Item != AAfter.end(); ++Item)
        QVERIFY2(Item.value() - ABefore.value(Item.key()) == 1,
                 qPrintable(QStringLiteral("item %1 requested %2 times")
                                .arg(Item.key())
                                .arg(Item.value() - ABefore.value(Item.key()))));
}

// Signed in once in the window with "stay signed in", the program started
// again exports without a person: the cookie lasted in the profile on disk. The
// start page is remembered for the next export.
void TTestExport::exportWithLastingSignIn()
{
    QVERIFY(Child(QStringLiteral("sign-in")));
    const QString File = FFiles.filePath(QStringLiteral("items.csv"));
    QByteArray Output;
    QCOMPARE(Program({QStringLiteral("--export"), File, QStringLiteral("--start"),
                      FOffice.FirstListURL(), QStringLiteral("--headless")},
                     &Output),
             0);
    QVERIFY2(Output.contains("items.csv"), Output.constData());
    QVERIFY(!QFile::exists(File + QStringLiteral(".part")));
    QFile Written(File);
    QVERIFY(Written.open(QIODevice::ReadOnly));
    QCOMPARE(Written.readAll(), Expected());
    const QJsonObject Items = FOffice.Stats().value(QStringLiteral("items")).toObject();
    QCOMPARE(Items.size(), 25);
    for (auto Item = Items.begin(); Item != Items.end(); ++Item)
        QVERIFY2(Item.value().toInt() == 1, qPrintable(Item.key()));

    // Again without --start: the list page the export walked from, whatever the
    // window walked from since. stderr holds the program's own messages only,
    // none of the engine's or the pages'.
    const QString Second = FFiles.filePath(QStringLiteral("again.csv"));
    QSettings().setValue(QStringLiteral("walk/lastStartURL"),
                         QStringLiteral("https://shop.test.invalid/a-walk-in-the-window"));
    const auto Forget = qScopeGuard([] { QSettings().remove(QStringLiteral("walk/lastStartURL")); });
    QByteArray Errors;
    QCOMPARE(Program({QStringLiteral("--export"), Second, QStringLiteral("--headless")}, nullptr,
                     &Errors),
             0);
    for (const QByteArray& Line : Errors.split('\n'))
        QVERIFY2(Line.isEmpty() || Line.startsWith("orvanta: ")
                     || Line.startsWith("Orvanta runs as root"),
                 Errors.constData());
    // The lasting sign-in is the user's alone.
    for (const QString& Folder : {ProfileFolder(), ProfileCacheFolder()})
        QCOMPARE(QFileInfo(Folder).permissions()
                     & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile Again(Second);
    QVERIFY(Again.open(QIODevice::ReadOnly));
    QCOMPARE(Again.readAll(), Expected());
}

// The session ends while the export waits for the second list page: it pauses
// and exits 3 with the lines of the first page whole in FILE.part, and FILE as
// it was (here: none, named without an extension, which stays so). Signed in
// again, the same export picks the walk up and completes the file as one walk
// would have written it, no item read twice.
void TTestExport::sessionEndsThenPickUp()
{
    QVERIFY(Child(QStringLiteral("sign-in")));
    // One retry at once: the load cut off is requested again and meets the
    // sign-in page.
    QSettings().setValue(QStringLiteral("walk/retryPauses"), QVariantList{0});
    const auto Before = ItemRequests();
    const int Faults = FOffice.Stats().value(QStringLiteral("fault")).toInt();
    QVERIFY(FOffice.Fault(true, 2, QStringLiteral("hang")));
    const QString File = FFiles.filePath(QStringLiteral("resumed"));
    const QString Part = File + QStringLiteral(".part");
    QProcess Export;
    Export.setProcessEnvironment([] {
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.remove(QStringLiteral("DISPLAY"));
        return Environment;
    }());
    Export.start(QStringLiteral(ORVANTA_PROGRAM), ExportArguments(File));
    QVERIFY(WaitForFaults(Faults + 1));
    QVERIFY(WaitForFirstListPage(Part));
    QVERIFY(FOffice.Expire());
    QVERIFY(FOffice.Release());
    QVERIFY(Export.waitForFinished(300000));
    const QByteArray Errors = Export.readAllStandardError();
    QCOMPARE(Export.exitStatus(), QProcess::NormalExit);
    QVERIFY2(Export.exitCode() == 3, Errors.constData());
    QVERIFY2(Errors.contains("Sign in once in the window"), Errors.constData());
    QVERIFY(!QFile::exists(File));
    QVERIFY(!QFile::exists(File + QStringLiteral(".CSV")));
    QString Check;
    QVERIFY2(CheckCSV(Part, FOffice.ExpectedJSON(), true, &Check), qPrintable(Check));
    QFile Partial(Part);
    QVERIFY(Partial.open(QIODevice::ReadOnly));
    const QByteArray Cut = Partial.readAll();
    Partial.close();
    QVERIFY(CSVRecords(Cut).size() >= 10);
    QVERIFY(Cut.size() < Expected().size());

    QVERIFY(Child(QStringLiteral("sign-in")));
    // (A FILE.part changed since is set aside and written afresh: fileCases.)
    QCOMPARE(Program(ExportArguments(File)), 0);
    QVERIFY(!QFile::exists(Part));
    QCOMPARE(ReadFile(File), Expected());
    CompareEachOnce(Before, ItemRequests());
    QSettings().remove(QStringLiteral("walk/retryPauses"));
}

void TTestExport::faultsOnTheWay_data()
{
    // An item page (the 7th read) answers as the fault says, a number of times;
    // one retry at once.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("patience"); // s
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("skipped");    // the item has no line and is named on stderr
    QTest::addColumn<QString>("errors");  // in what the export says on stderr
    QTest::newRow("item deleted: skipped, listed, success")
        << QStringLiteral("gone") << 2 << 1800.0 << 0 << true
        << QStringLiteral("1 item skipped, its page gone");
    QTest::newRow("outage waited out")
        << QStringLiteral("status500") << 2 << 60.0 << 0 << false << QString();
    QTest::newRow("outage past the patience")
        << QStringLiteral("status500") << 3 << 0.001 << 1 << false
        << QStringLiteral("Requests made in vain: 3.");
}

// Items deleted from the shop are skipped and named on stderr; an outage is
// waited out up to the patience set, and only then does the export fail.
void TTestExport::faultsOnTheWay()
{
    QFETCH(QString, fault);
    QFETCH(int, count);
    QFETCH(double, patience);
    QFETCH(int, exitCode);
    QFETCH(bool, skipped);
    QFETCH(QString, errors);
    QVERIFY(Child(QStringLiteral("sign-in")));
    QSettings().setValue(QStringLiteral("walk/retryPauses"), QVariantList{0});
    QSettings().setValue(QStringLiteral("walk/exportPatience"), patience);
    const int Id = ExpectedOrder(FOffice.ExpectedJSON()).at(6);
    QVERIFY(FOffice.Fault(false, Id, fault, count));
    const QString File = FFiles.filePath(QStringLiteral("faults-%1.csv").arg(Id));
    QByteArray Errors;
    QCOMPARE(Program(ExportArguments(File), nullptr, &Errors), exitCode);
    QSettings().remove(QStringLiteral("walk/retryPauses"));
    QSettings().remove(QStringLiteral("walk/exportPatience"));
    QVERIFY2(Errors.contains(errors.toUtf8()), Errors.constData());
    const QByteArray Item = "id=" + QByteArray::number(Id).rightJustified(5, '0');
    if (skipped)
        QVERIFY2(Errors.toLower().contains(Item), Errors.constData());
    if (exitCode == 0)
        QCOMPARE(ReadFile(File), skipped ? ExpectedWithout(Expected(), Id) : Expected());
    else
        QCOMPARE(ReadFile(File + QStringLiteral(".part")), ExpectedPrefix(Expected(), 6));
}

void TTestExport::killedThenPickUp_data()
{
    QTest::addColumn<bool>("terminate");
    QTest::addColumn<bool>("windowed");
    QTest::newRow("killed") << false << false;
    QTest::newRow("SIGTERM") << true << false;
    QTest::newRow("SIGTERM, in a window") << true << true;
}

// The export killed while it waits for a page leaves a journal that the next
// export picks up: the file as one walk writes it, no item read twice. SIGTERM
// (a stop of its service, a shutdown) ends the walk as Stop does, says so and
// exits 128 + 15, yesterday's file untouched; in a window too, which shows the
// export's walk and goes before the browser it was lent.
void TTestExport::killedThenPickUp()
{
    QFETCH(bool, terminate);
    QFETCH(bool, windowed);
    QVERIFY(Child(QStringLiteral("sign-in")));
    const QString File = FFiles.filePath(windowed    ? QStringLiteral("terminated-window.csv")
                                         : terminate ? QStringLiteral("terminated.csv")
                                                     : QStringLiteral("killed.csv"));
    const QByteArray Yesterday = "yesterday's export\r\n";
    {
        QFile Old(File);
        QVERIFY(Old.open(QIODevice::WriteOnly));
        Old.write(Yesterday);
    }
    const auto Before = ItemRequests();
    const int Faults = FOffice.Stats().value(QStringLiteral("fault")).toInt();
    QVERIFY(FOffice.Fault(true, 2, QStringLiteral("hang")));
    QProcess Export;
    QStringList Arguments = ExportArguments(File);
    if (windowed)
        Arguments.removeAll(QStringLiteral("--headless"));
    Export.start(QStringLiteral(ORVANTA_PROGRAM), Arguments);
    QVERIFY(WaitForFaults(Faults + 1));
    QVERIFY(WaitForFirstListPage(File + QStringLiteral(".part")));
    // A plain start beside the export, which has no window to show, says so
    // and ends with 4; beside one with a window, it brings that to the front.
    QProcess Beside;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.remove(QStringLiteral("LANGUAGE"));
    Environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    Beside.setProcessEnvironment(Environment);
    Beside.start(QStringLiteral(ORVANTA_PROGRAM), QStringList());
    QVERIFY(Beside.waitForFinished(120000));
    const QByteArray BesideErrors = Beside.readAllStandardError();
    QVERIFY2(Beside.exitStatus() == QProcess::NormalExit && Beside.exitCode() == (windowed ? 0 : 4),
             BesideErrors.constData());
    if (windowed) {
        QVERIFY(Beside.readAllStandardOutput().contains("its window was brought to the front"));
    } else {
        QVERIFY2(BesideErrors.contains("An export is running with this browser profile"),
                 BesideErrors.constData());
        QCOMPARE(Beside.readAllStandardOutput(), QByteArray());
    }
    if (terminate)
        Export.terminate();
    else
        Export.kill();
    QVERIFY(Export.waitForFinished(60000));
    QVERIFY(FOffice.Release());
    const QByteArray Errors = Export.readAllStandardError();
    if (terminate) {
        QCOMPARE(Export.exitStatus(), QProcess::NormalExit);
        QVERIFY2(Export.exitCode() == 128 + 15, Errors.constData());
        QVERIFY2(Errors.contains("SIGTERM"), Errors.constData());
    } else {
        QCOMPARE(Export.exitStatus(), QProcess::CrashExit);
    }
    QCOMPARE(ReadFile(File), Yesterday);

    QCOMPARE(Program(ExportArguments(File)), 0);
    QCOMPARE(ReadFile(File), Expected());
    QVERIFY(!QFile::exists(File + QStringLiteral(".part")));
    CompareEachOnce(Before, ItemRequests());
}

// --changes: the first export has nothing to compare with and counts every item
// added; after an edit in the back-office the next one reports it. One summary
// line on stderr each time, exit 0, the file replaced kept beside it.
void TTestExport::changesSinceThePreviousExport()
{
    QVERIFY(Child(QStringLiteral("sign-in")));
    const QString File = FFiles.filePath(QStringLiteral("nightly.csv"));
    const QString Report = FFiles.filePath(QStringLiteral("nightly-changes.csv"));
    const QStringList Arguments =
        ExportArguments(File) << QStringLiteral("--changes") << Report;
    QByteArray Errors;
    QCOMPARE(Program(Arguments, nullptr, &Errors), 0);
    QVERIFY2(Errors.contains("orvanta: No previous export (") &&
                 Errors.contains("nightly.previous.csv) to compare with: 25 added, 0 removed, 0 "
                                 "changed (report: "),
             Errors.constData());
    QCOMPARE(CSVRecords(ReadFile(Report)).size(), 25);

    QVERIFY(FOffice.Change(5, QStringLiteral("price"), QStringLiteral("777")));
    QCOMPARE(Program(Arguments, nullptr, &Errors), 0);
    QVERIFY(FOffice.ResetEdits());
    QVERIFY2(Errors.contains("orvanta: Since the previous export: 0 added, 0 removed, 1 changed "
                             "(report: "),
             Errors.constData());
    QCOMPARE(Errors.count("Since the previous export"), 1);
    const QStringList Rows = CSVRecords(ReadFile(Report));
    QCOMPARE(Rows.size(), 1);
    QVERIFY2(Rows[0].startsWith(u"shop-00005,changed,price,") && Rows[0].endsWith(u",777"),
             qPrintable(Rows[0]));
    QCOMPARE(ReadFile(FFiles.filePath(QStringLiteral("nightly.previous.csv"))), Expected());
}

// Once the sign-in has lapsed, a back-office may answer the list's own address
// with its sign-in form: no links, status 200. That is no empty shop: exit 3,
// and the file of the last export stays byte for byte.
void TTestExport::signInFormKeepsFile()
{
    QVERIFY(Child(QStringLiteral("sign-in")));
    const QString File = FFiles.filePath(QStringLiteral("kept.csv"));
    QCOMPARE(Program(ExportArguments(File)), 0);
    QCOMPARE(ReadFile(File), Expected());
    QVERIFY(FOffice.Fault(true, 1, QStringLiteral("signin")));
    QByteArray Errors;
    QCOMPARE(Program(ExportArguments(File), nullptr, &Errors), 3);
    QVERIFY2(Errors.contains("sign-in form"), Errors.constData());
    QVERIFY2(Errors.contains(FOffice.FirstListURL().toUtf8()), Errors.constData());
    QCOMPARE(ReadFile(File), Expected());
}

void TTestExport::startPageWaitsForNobody_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("timeLimit"); // seconds
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("alert() and confirm() on the start page")
        << QStringLiteral("dialogs") << 1 << 30 << 0 << QByteArray();
    QTest::newRow("HTTP log-in on the start page")
        << QStringLiteral("basicauth") << 1 << 30 << 3 << QByteArray("user name and password");
    QTest::newRow("HTTP 500 on the start page, then its retry")
        << QStringLiteral("status500") << 1 << 30 << 0 << QByteArray();
    QTest::newRow("start page that never answers")
        << QStringLiteral("hang") << 2 << 5 << 1 << QByteArray("could not be loaded");
}

// No person answers an export: a start page that asks something ends it, or
// goes on, within the time limit, under the offscreen platform.
void TTestExport::startPageWaitsForNobody()
{
    QFETCH(QString, fault);
    QFETCH(int, count);
    QFETCH(int, timeLimit);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, reason);
    QVERIFY(Child(QStringLiteral("sign-in")));
    QSettings().setValue(QStringLiteral("walk/loadTimeLimit"), timeLimit);
    QSettings().setValue(QStringLiteral("walk/retryPauses"), QVariantList{0});
    // No patience: the retries alone (a load past the time limit is waited out
    // as an outage is).
    QSettings().setValue(QStringLiteral("walk/exportPatience"), 0);
    QVERIFY(FOffice.Fault(true, 1, fault, count));
    const QString File = FFiles.filePath(QStringLiteral("asked-%1.csv").arg(fault));
    QProcess Export;
    Export.start(QStringLiteral(ORVANTA_PROGRAM), ExportArguments(File));
    // Two loads of the start page at most, and the walk's own pages.
    const bool Ended = Export.waitForFinished(180000);
    QSettings().remove(QStringLiteral("walk/loadTimeLimit"));
    QSettings().remove(QStringLiteral("walk/retryPauses"));
    QSettings().remove(QStringLiteral("walk/exportPatience"));
    QVERIFY(FOffice.Release());
    if (!Ended)
        Export.kill();
    QVERIFY2(Ended, "the export waits for somebody");
    const QByteArray Errors = Export.readAllStandardError();
    QCOMPARE(Export.exitStatus(), QProcess::NormalExit);
    QVERIFY2(Export.exitCode() == exitCode, Errors.constData());
    QVERIFY2(Errors.contains(reason), Errors.constData());
    if (exitCode == 0)
        QCOMPARE(ReadFile(File), Expected());
    else
        QVERIFY(!QFile::exists(File));
    QCOMPARE(FOffice.Stats().value(QStringLiteral("trap")).toInt(), 0);
}

// The window, too, leaves through its event loop on SIGTERM (destroying its
// pages and then the profile, which stores the cookies), with 128 + 15.
void TTestExport::windowEndsOnSignal()
{
    const int Logins = FOffice.Stats().value(QStringLiteral("login")).toInt();
    QProcess Window;
    Window.start(QStringLiteral(ORVANTA_PROGRAM), {FOffice.LoginURL()});
    // Its first page has been asked for: the event loop runs.
    QVERIFY(WaitUntil(
        [&] { return FOffice.Stats().value(QStringLiteral("login")).toInt() > Logins; }, 120000));
    Window.terminate();
    QVERIFY(Window.waitForFinished(60000));
    const QByteArray Errors = Window.readAllStandardError();
    QCOMPARE(Window.exitStatus(), QProcess::NormalExit);
    QVERIFY2(Window.exitCode() == 128 + 15, Errors.constData());
    QVERIFY2(Errors.contains("SIGTERM"), Errors.constData());
}

void TTestExport::exportInWindow_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("watched to the end") << false;
    QTest::newRow("window closed mid-walk") << true;
}

// An export with a window: the window draws the export's own session, opens no
// page of its own and asks nothing. Watched to the end it shows the walk
// finished, exit 0. Closed while the walk waits for list page 2, the export
// ends with 1, FILE as it was, and the next export goes on where it stopped:
// no item read twice.
void TTestExport::exportInWindow()
{
    QFETCH(bool, closed);
    QVERIFY(Child(QStringLiteral("sign-in")));
    const QString File = FFiles.filePath(closed ? QStringLiteral("window-closed.csv")
                                                : QStringLiteral("window-watched.csv"));
    const QByteArray Yesterday = "yesterday's export\r\n";
    {
        QFile Old(File);
        QVERIFY(Old.open(QIODevice::WriteOnly));
        Old.write(Yesterday);
    }
    const auto Before = ItemRequests();
    const int Logins = FOffice.Stats().value(QStringLiteral("login")).toInt();
    if (closed)
        QVERIFY(FOffice.Fault(true, 2, QStringLiteral("hang")));
    const bool Ended = Child(closed ? QStringLiteral("export-window-closed")
                                    : QStringLiteral("export-window"),
                             {}, File);
    QVERIFY(FOffice.Release());
    QVERIFY(Ended);
    QCOMPARE(FOffice.Stats().value(QStringLiteral("login")).toInt(), Logins);
    if (closed) {
        QCOMPARE(ReadFile(File), Yesterday);
        QCOMPARE(Program(ExportArguments(File)), 0);
    }
    QCOMPARE(ReadFile(File), Expected());
    QVERIFY(!QFile::exists(File + QStringLiteral(".part")));
    CompareEachOnce(Before, ItemRequests());
}

// The forget command deletes the lasting cookie at once and marks the rest of
// the profile; the next start deletes the profile's folder, and an export then
// finds the sign-in page in place of its start page: exit 3, no file.
void TTestExport::forgetSignIn()
{
    QVERIFY(Child(QStringLiteral("sign-in")));
    QVERIFY(Child(QStringLiteral("forget")));
    QVERIFY(QFile::exists(TBrowserProfile::ForgetMark(ProfileFolder())));
    const QString File = FFiles.filePath(QStringLiteral("forgotten.csv"));
    QByteArray Errors;
    QCOMPARE(Program({QStringLiteral("--export"), File, QStringLiteral("--start"),
                      FOffice.FirstListURL(), QStringLiteral("--headless")},
                     nullptr, &Errors),
             3);
    QVERIFY2(Errors.contains("Sign in once in the window"), Errors.constData());
    QVERIFY(!QFile::exists(File));
    QVERIFY(!QFile::exists(File + QStringLiteral(".part")));
    QVERIFY(!QFile::exists(TBrowserProfile::ForgetMark(ProfileFolder())));
}

void TTestExport::exitStatuses_data()
{
    // The README's table of exit statuses, a row per cause. A fault on list
    // page 1 (the start page) or on the 7th item read; one retry at once.
    QTest::addColumn<QString>("start"); // the --start address's path, empty: the first list
    QTest::addColumn<bool>("listPage");
    QTest::addColumn<QString>("fault"); // "hidden": every item left off the list pages
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("patience"); // s
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("reason"); // in what the export says on stderr
    QTest::newRow("0: the walk finished")
        << QString() << true << QString() << 0 << 1800.0 << 0 << QByteArray("written: 25 lines");
    QTest::newRow("0: a start address that moves on within the host")
        << QStringLiteral("/rms/item/first") << true << QString() << 0 << 1800.0 << 0
        << QByteArray("written: 25 lines");
    // The walk reads from the page as its links were checked; the items it
    // then loads are read whole, whatever the start page's script does.
    QTest::newRow("0: a start page that goes to the sign-in page after it loaded")
        << QString() << true << QStringLiteral("moveon:50") << 1 << 1800.0 << 0
        << QByteArray("written: 25 lines");
    QTest::newRow("1: a start page that does not exist")
        << QStringLiteral("/rms/item/nowhere") << true << QString() << 0 << 1800.0 << 1
        << QByteArray("could not be loaded");
    // Each fault is served exactly as often as it is asked for, so that none
    // is left for the next row: here the first load, one retry, one pause of
    // patience.
    QTest::newRow("1: an outage of the start page past the patience")
        << QString() << true << QStringLiteral("status500") << 3 << 0.001 << 1
        << QByteArray("could not be loaded");
    QTest::newRow("0: an outage of the start page waited out")
        << QString() << true << QStringLiteral("status500") << 3 << 60.0 << 0
        << QByteArray("written: 25 lines");
    QTest::newRow("3: a sign-in form in place of the start page")
        << QString() << true << QStringLiteral("signin") << 1 << 1800.0 << 3
        << QByteArray("sign-in form");
    QTest::newRow("3: a sign-in form under an item page's own address")
        << QString() << false << QStringLiteral("signin") << 1 << 1800.0 << 3
        << QByteArray("the session has ended");
    QTest::newRow("3: an HTTP log-in asked by the start page")
        << QString() << true << QStringLiteral("basicauth") << 1 << 1800.0 << 3
        << QByteArray("user name and password");
    QTest::newRow("3: an HTTP log-in asked by an item page")
        << QString() << false << QStringLiteral("basicauth") << 1 << 1800.0 << 3
        << QByteArray("the session has ended");
    // A sign-in form is one whatever its status; on an item page it lasts
    // through the retry, as a lapsed sign-in does.
    QTest::newRow("3: a sign-in form answered 401 in place of the start page")
        << QString() << true << QStringLiteral("signin401") << 1 << 1800.0 << 3
        << QByteArray("sign-in form");
    QTest::newRow("3: a sign-in form answered 403 in place of the start page")
        << QString() << true << QStringLiteral("signin403") << 1 << 1800.0 << 3
        << QByteArray("sign-in form");
    QTest::newRow("3: a sign-in form answered 401 under an item page's own address")
        << QString() << false << QStringLiteral("signin401") << 2 << 1800.0 << 3
        << QByteArray("the session has ended");
    QTest::newRow("3: a sign-in form answered 403 under an item page's own address")
        << QString() << false << QStringLiteral("signin403") << 2 << 1800.0 << 3
        << QByteArray("the session has ended");
    // The walk went on from the start page, which is remembered (so: not a
    // list page's fault).
    QTest::newRow("1: a walk that found no item where FILE holds items")
        << QString() << false << QStringLiteral("hidden") << 0 << 1800.0 << 1
        << QByteArray("found no item");
}

// Each cause ends the export with the README's status; FILE holds yesterday's
// export unless the walk finished. The start page remembered is the address
// given, and only once a walk went on from it.
void TTestExport::exitStatuses()
{
    QFETCH(QString, start);
    QFETCH(bool, listPage);
    QFETCH(QString, fault);
    QFETCH(int, count);
    QFETCH(double, patience);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, reason);
    QVERIFY(Child(QStringLiteral("sign-in")));
    const QString File = FFiles.filePath(
        QStringLiteral("status-%1.csv").arg(QString::fromUtf8(QTest::currentDataTag())))
                             .replace(u':', u'-');
    const QByteArray Yesterday = ExpectedPrefix(Expected(), 3);
    {
        QFile Old(File);
        QVERIFY(Old.open(QIODevice::WriteOnly));
        Old.write(Yesterday);
    }
    QSettings().setValue(QStringLiteral("walk/retryPauses"), QVariantList{0});
    QSettings().setValue(QStringLiteral("walk/exportPatience"), patience);
    QSettings().setValue(QStringLiteral("walk/exportPatiencePause"), 0.2);
    const QString Remembered = QStringLiteral("https://shop.test.invalid/remembered");
    QSettings().setValue(QStringLiteral("export/startURL"), Remembered);
    const QList<int> Items = ExpectedOrder(FOffice.ExpectedJSON());
    if (fault == QStringLiteral("hidden")) {
        for (const int Id : Items)
            QVERIFY(FOffice.Hide(Id, true));
    } else if (!fault.isEmpty()) {
        QVERIFY(FOffice.Fault(listPage, listPage ? 1 : Items.at(6), fault, count));
    }
    const QString StartURL = start.isEmpty() ? FOffice.FirstListURL() : FOffice.URL(start);
    QByteArray Errors;
    QByteArray Output;
    const int Status = Program({QStringLiteral("--export"), File, QStringLiteral("--start"),
                                StartURL, QStringLiteral("--headless")},
                               &Output, &Errors);
    QSettings Settings;
    Settings.sync();
    const QString Saved = Settings.value(QStringLiteral("export/startURL")).toString();
    Settings.remove(QStringLiteral("walk/retryPauses"));
    Settings.remove(QStringLiteral("walk/exportPatience"));
    Settings.remove(QStringLiteral("walk/exportPatiencePause"));
    Settings.remove(QStringLiteral("export/startURL"));
    QVERIFY(FOffice.ResetEdits());
    const QByteArray Told = Output + Errors;
    QVERIFY2(Status == exitCode, Told.constData());
    QVERIFY2(Told.contains(reason), Told.constData());
    if (exitCode == 0) {
        QCOMPARE(ReadFile(File), Expected());
        QCOMPARE(Saved, StartURL);
    } else {
        QCOMPARE(ReadFile(File), Yesterday);
    }
    if (exitCode != 0 && listPage)
        QCOMPARE(Saved, Remembered);
}

void TTestExport::patience_data()
{
    // Faults on list page 1 (the start page) or on the 7th item read, served in
    // order, each exactly as often as asked for; one retry at once. Each
    // refusal is waited for 1 s (the refusal pauses set so, as the fault's
    // Retry-After asks).
    QTest::addColumn<bool>("listPage");
    QTest::addColumn<QStringList>("faults"); // kind*count, in order
    QTest::addColumn<double>("patience");    // s
    QTest::addColumn<double>("pause");       // s, the first pause of patience
    QTest::addColumn<QByteArray>("reason");  // in what the export says on stderr
    QTest::addColumn<double>("waited");      // s, at least, from the first fault to the last
    QTest::newRow("no patience: a refusal of the start page ends the export")
        << true << QStringList{QStringLiteral("status429*1")} << 0.0 << 1.0
        << QByteArray("with the HTTP status 429") << 0.0;
    QTest::newRow("no patience: a refusal of an item page ends the export")
        << false << QStringList{QStringLiteral("status429*1")} << 0.0 << 1.0
        << QByteArray("with the HTTP status 429") << 0.0;
    // Three pauses of 1 s spend 2.5 s: the fourth refusal ends the export.
    QTest::newRow("refusals of the start page past the patience")
        << true << QStringList{QStringLiteral("status429*4")} << 2.5 << 1.0
        << QByteArray("the patience is spent (waited 3 of 2.5 s)") << 3.0;
    QTest::newRow("refusals of an item page past the patience")
        << false << QStringList{QStringLiteral("status429*4")} << 2.5 << 1.0
        << QByteArray("The patience is spent (waited 3 of 2.5 s)") << 3.0;
    // Two refusals (1 s each), a retry at once, a pause of the 0.5 s left.
    QTest::newRow("refusals and an outage of an item page share the patience")
        << false << QStringList{QStringLiteral("status429*2"), QStringLiteral("status500*3")}
        << 2.5 << 1.0 << QByteArray("Requests made in vain: 3") << 2.5;
    // A retry at once, then pauses of 1 s and 2 s.
    QTest::newRow("an outage of the start page past the patience")
        << true << QStringList{QStringLiteral("status500*4")} << 3.0 << 1.0
        << QByteArray("Requests made in vain: 4") << 3.0;
}

// Nobody waits for an export: the time it waits for a refusing or failing
// back-office adds up to its patience, pauses and all, and once the next pause
// would pass it the export ends with 1, naming the fault, the page asked for no
// more and FILE as it was.
void TTestExport::patience()
{
    QFETCH(bool, listPage);
    QFETCH(QStringList, faults);
    QFETCH(double, patience);
    QFETCH(double, pause);
    QFETCH(QByteArray, reason);
    QFETCH(double, waited);
    QVERIFY(Child(QStringLiteral("sign-in")));
    const QString File = FFiles.filePath(QStringLiteral("patience-%1.csv")
                                             .arg(QString::fromUtf8(QTest::currentDataTag())))
                             .replace(u':', u'-');
    const QByteArray Yesterday = ExpectedPrefix(Expected(), 3);
    {
        QFile Old(File);
        QVERIFY(Old.open(QIODevice::WriteOnly));
        Old.write(Yesterday);
    }
    const int Id = listPage ? 1 : ExpectedOrder(FOffice.ExpectedJSON()).at(6);
    int Count = 0;
    for (const QString& Fault : faults) {
        const QStringList Parts = Fault.split(u'*');
        QVERIFY(FOffice.Fault(listPage, Id, Parts.at(0), Parts.at(1).toInt()));
        Count += Parts.at(1).toInt();
    }
    const auto PageRequests = [&] {
        return listPage ? FOffice.Stats().value(QStringLiteral("list")).toInt()
                        : ItemRequests().value(QString::number(Id));
    };
    const QJsonObject Before = FOffice.Stats();
    const int RequestsBefore = PageRequests();
    QSettings().setValue(QStringLiteral("walk/retryPauses"), QVariantList{0});
    QSettings().setValue(QStringLiteral("walk/exportPatience"), patience);
    QSettings().setValue(QStringLiteral("walk/exportPatiencePause"), pause);
    QSettings().setValue(QStringLiteral("walk/refusalPauses"), QVariantList{1, 1});
    QByteArray Errors;
    const int Status = Program(ExportArguments(File), nullptr, &Errors);
    QSettings().remove(QStringLiteral("walk/refusalPauses"));
    QSettings().remove(QStringLiteral("walk/retryPauses"));
    QSettings().remove(QStringLiteral("walk/exportPatience"));
    QSettings().remove(QStringLiteral("walk/exportPatiencePause"));
    const QJsonObject After = FOffice.Stats();
    QVERIFY2(Status == 1, Errors.constData());
    QVERIFY2(Errors.contains(reason), Errors.constData());
    QCOMPARE(ReadFile(File), Yesterday);
    // Every fault served, and the page not asked for again after the last.
    const int Served = After.value(QStringLiteral("fault")).toInt()
                       - Before.value(QStringLiteral("fault")).toInt();
    QCOMPARE(Served, Count);
    QCOMPARE(PageRequests() - RequestsBefore, Count);
    // The pauses were made, not only counted: a lower bound, which a slow
    // machine only passes more easily (a timer may end 5 % early).
    const QJsonArray Times = After.value(QStringLiteral("fault_times")).toArray();
    QCOMPARE(Times.size(), Before.value(QStringLiteral("fault_times")).toArray().size() + Count);
    const double Took = Times.last().toDouble() - Times.at(Times.size() - Count).toDouble();
    QVERIFY2(Took >= 0.9 * waited,
             qPrintable(QStringLiteral("%1 s from the first fault to the last, not %2 s")
                            .arg(Took)
                            .arg(waited)));
}

void TTestExport::fileCases_data()
{
    QTest::addColumn<QString>("setting"); // what is done to FILE or its walk before the export
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("reason"); // in what the export says on stderr
    QTest::newRow("FILE.part deleted after a cut-off export")
        << QStringLiteral("part deleted") << 0 << QByteArray("was set aside");
    QTest::newRow("FILE.part changed after a cut-off export")
        << QStringLiteral("part changed") << 0 << QByteArray("was set aside");
    // Whole lines past the journal's records in the export's own file are the
    // walk's (a power cut lost their records): cut, and said.
    QTest::newRow("FILE.part with a line past the journal's records")
        << QStringLiteral("part appended") << 0 << QByteArray("cut off, and");
    QTest::newRow("a journal kept after its rename")
        << QStringLiteral("journal after rename") << 0 << QByteArray("was set aside");
    // A newer export put into FILE meanwhile: the old walk would bring back
    // older values over it, so the export starts afresh.
    QTest::newRow("a newer FILE after a cut-off export")
        << QStringLiteral("newer file") << 0
        << QByteArray("it is to replace was changed or replaced since the walk began. It was set aside");
    QTest::newRow("a read-only FILE") << QStringLiteral("read-only") << 0 << QByteArray();
    QTest::newRow("a .previous name past 255 bytes")
        << QStringLiteral("long name") << 0 << QByteArray("is not kept");
    QTest::newRow("FILE a symbolic link, with --changes")
        << QStringLiteral("link") << 0 << QByteArray("Since the previous export: 1 added, 0 removed, 0 changed");
    QTest::newRow("--changes naming FILE")
        << QStringLiteral("changes is FILE") << 1 << QByteArray("would overwrite the export");
    QTest::newRow("--changes naming FILE.part")
        << QStringLiteral("changes is part") << 1 << QByteArray("would overwrite the export");
    QTest::newRow("an old .previous file this export did not keep")
        << QStringLiteral("stale previous") << 0 << QByteArray("No previous export (");
    QTest::newRow("--changes naming the previous file through a link to its folder")
        << QStringLiteral("changes is previous") << 1 << QByteArray("would overwrite the export");
    QTest::newRow("--changes, FILE not an export: FILE stays")
        << QStringLiteral("not an export") << 1 << QByteArray("was left as it was");
    QTest::newRow("another user's FILE.part planted") << QStringLiteral("planted part") << 1
                                                      << QByteArray("is there already");
    QTest::newRow("FILE a FIFO") << QStringLiteral("fifo") << 1 << QByteArray("not a regular file");
}

// Whatever was left beside FILE, the export ends as the README says: never
// stuck, FILE byte-exact as before or as the complete new export.
void TTestExport::fileCases()
{
    QFETCH(QString, setting);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, reason);
    QVERIFY(Child(QStringLiteral("sign-in")));
    QTemporaryDir Folder;
    // The long name: 250 bytes in UTF-8 (FILE.part 255, the most a name may
    // have), its .previous name 259, in a path far shorter than the writer's
    // limit of characters.
    QString Named = Folder.filePath(setting == QStringLiteral("long name")
                                        ? QString(82, QChar(0x3042)) + QStringLiteral(".csv")
                                        : QStringLiteral("items.csv"));
    QString File = Named; // where the content lies
    const QString Report = Folder.filePath(QStringLiteral("changes.csv"));
    // Yesterday's export: one item fewer than today.
    QByteArray Yesterday = ExpectedPrefix(Expected(), 24);
    if (setting == QStringLiteral("link")) {
        QVERIFY(QDir(Folder.path()).mkdir(QStringLiteral("real")));
        File = Folder.filePath(QStringLiteral("real/items.csv"));
        QVERIFY(QFile::link(File, Named));
    }
    auto WriteYesterday = [&] {
        QFile Old(File);
        QVERIFY(Old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Old.write(Yesterday);
    };
    WriteYesterday();
    const bool CutOff = setting.startsWith(QStringLiteral("part "))
        || setting == QStringLiteral("journal after rename") || setting == QStringLiteral("newer file");
    // A cut-off export, its journal kept: SIGTERM while it waits for list page 2.
    if (CutOff) {
        const int Faults = FOffice.Stats().value(QStringLiteral("fault")).toInt();
        QVERIFY(FOffice.Fault(true, 2, QStringLiteral("hang")));
        QProcess Cut;
        Cut.start(QStringLiteral(ORVANTA_PROGRAM), ExportArguments(Named));
        QVERIFY(WaitForFaults(Faults + 1));
        QVERIFY(WaitForFirstListPage(File + QStringLiteral(".part")));
        Cut.terminate();
        QVERIFY(Cut.waitForFinished(60000));
        QVERIFY(FOffice.Release());
        QCOMPARE(Cut.exitCode(), 128 + 15);
        const QString Part = File + QStringLiteral(".part");
        QVERIFY(QFile::exists(Part));
        if (setting == QStringLiteral("part deleted")) {
            QVERIFY(QFile::remove(Part));
        } else if (setting == QStringLiteral("part changed")) {
            // A byte of the walk's last line changed by another program.
            QFile Changed(Part);
            QVERIFY(Changed.open(QIODevice::ReadWrite));
            QVERIFY(Changed.seek(Changed.size() - 4));
            Changed.write("#");
        } else if (setting == QStringLiteral("part appended")) {
            QFile Changed(Part);
            QVERIFY(Changed.open(QIODevice::Append));
            Changed.write("a note\r\n");
        } else if (setting == QStringLiteral("newer file")) {
            // Put in place as an export does: a new file renamed over FILE.
            const QString Newer = File + QStringLiteral(".newer");
            {
                QFile Written(Newer);
                QVERIFY(Written.open(QIODevice::WriteOnly));
                Written.write(ExpectedPrefix(Expected(), 20));
            }
            QCOMPARE(::rename(QFile::encodeName(Newer).constData(),
                              QFile::encodeName(File).constData()),
                     0);
            Yesterday = ReadFile(File);
        } else {
            // A crash between the rename and the journal's removal.
            QVERIFY(QFile::remove(File));
            QVERIFY(QFile::rename(Part, File));
            Yesterday = ReadFile(File);
        }
    }
    if (setting == QStringLiteral("read-only"))
        QVERIFY(QFile::setPermissions(File, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    if (setting == QStringLiteral("not an export")) {
        Yesterday = "a file of something else\r\n";
        WriteYesterday();
    }
    const QString Part = File + QStringLiteral(".part");
    if (setting == QStringLiteral("planted part")) {
        if (::geteuid() != 0)
            QSKIP("Planting another user's FILE.part needs root.");
        QFile Planted(Part);
        QVERIFY(Planted.open(QIODevice::WriteOnly));
        Planted.write("planted\n");
        Planted.close();
        QCOMPARE(::chown(QFile::encodeName(Part).constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(Part).constData(), 0666), 0);
    }
    if (setting == QStringLiteral("fifo")) {
        QVERIFY(QFile::remove(File));
        QCOMPARE(::mkfifo(QFile::encodeName(File).constData(), 0600), 0);
    }
    if (setting == QStringLiteral("stale previous")) {
        QFile Stale(Folder.filePath(QStringLiteral("items.previous.csv")));
        QVERIFY(Stale.open(QIODevice::WriteOnly));
        Stale.write(ExpectedPrefix(Expected(), 2));
        // This export keeps none: FILE is not there to be kept.
        QVERIFY(QFile::remove(File));
        Yesterday.clear();
    }
    QStringList Arguments = ExportArguments(Named);
    if (setting == QStringLiteral("changes is FILE"))
        Arguments << QStringLiteral("--changes") << Named;
    else if (setting == QStringLiteral("changes is part"))
        Arguments << QStringLiteral("--changes") << File + QStringLiteral(".part");
    else if (setting == QStringLiteral("changes is previous")) {
        QVERIFY(QFile::link(Folder.path(), Folder.filePath(QStringLiteral("alias"))));
        Arguments << QStringLiteral("--changes")
                  << Folder.filePath(QStringLiteral("alias/items.previous.csv"));
    }
    else
        Arguments << QStringLiteral("--changes") << Report;
    QByteArray Errors;
    QByteArray Output;
    const int Status = Program(Arguments, &Output, &Errors);
    const QByteArray Told = Output + Errors;
    QVERIFY2(Status == exitCode, Told.constData());
    QVERIFY2(Errors.contains(reason), Errors.constData());
    if (exitCode != 0) {
        if (setting == QStringLiteral("fifo")) {
            QFileInfo Fifo(File);
            QVERIFY(!Fifo.isFile() && Fifo.exists());
            QVERIFY(!QFile::exists(Part));
            return;
        }
        QCOMPARE(ReadFile(File), Yesterday);
        if (setting == QStringLiteral("planted part")) {
            QCOMPARE(ReadFile(Part), QByteArray("planted\n"));
            return;
        }
        if (setting == QStringLiteral("not an export")) {
            // The finished walk waits; without the report it is put in place.
            QVERIFY(QFile::exists(Part));
            QCOMPARE(Program(ExportArguments(Named)), 0);
            QCOMPARE(ReadFile(Named), Expected());
            return;
        }
        QVERIFY(!QFile::exists(Part));
        return;
    }
    QCOMPARE(ReadFile(Named), Expected());
    QVERIFY(!QFile::exists(File + QStringLiteral(".part")));
    if (setting == QStringLiteral("link")) {
        QVERIFY(QFileInfo(Named).isSymLink());
        // Beside the name given, as the window keeps it.
        QCOMPARE(ReadFile(Folder.filePath(QStringLiteral("items.previous.csv"))), Yesterday);
        QVERIFY(!QFile::exists(Folder.filePath(QStringLiteral("real/items.previous.csv"))));
    } else if (setting == QStringLiteral("stale previous")) {
        QCOMPARE(CSVRecords(ReadFile(Report)).size(), 25);
    } else if (setting != QStringLiteral("long name")) {
        QCOMPARE(ReadFile(TPreviousExport::NameFor(Named)), Yesterday);
    }
    // Never stuck: the next export, on a healthy back-office, ends well too.
    if (CutOff)
        QCOMPARE(Program(ExportArguments(Named)), 0);
}

// Under a limit on the size of files, with SIGXFSZ at its default (a core dump)
// when the program starts: the copy of the previous export, larger than the
// limit, stops with the system's reason and the export ends whole without it;
// the next export without the limit keeps the copy. The limit stays above what
// the browser engine itself needs (its processes die of SIGXFSZ below about
// 2 MB), so it is the copy that reaches it.
void TTestExport::fileSizeLimit_data()
{
    QTest::addColumn<int>("CaptionBytes");
    QTest::addColumn<qint64>("Yesterday"); // size of the file the export replaces
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<QByteArray>("Reason");
    // The copy of yesterday's export passes the limit: it is not kept, the walk goes on.
    QTest::newRow("previous copy") << 0 << qint64(12 << 20) << 0 << QByteArray("is not kept");
    // 24 items of 400 KB: the walk's own writing passes the limit.
    QTest::newRow("walk") << 400000 << qint64(1000) << 1 << QByteArray("File too large");
}

// The engine's own processes die of SIGXFSZ under a small limit, so the limit
// stays at 8 MiB and the files grow past it.
void TTestExport::fileSizeLimit()
{
    QFETCH(int, CaptionBytes);
    QFETCH(qint64, Yesterday);
    QFETCH(int, ExitCode);
    QFETCH(QByteArray, Reason);
    TFakeOffice Large;
    QTemporaryDir LargeExpected;
    const TFakeOffice* Office = &FOffice;
    if (CaptionBytes > 0) {
        TFakeOffice::TOptions Options;
        Options.Items = 24;
        Options.PerPage = 10;
        Options.CaptionBytes = CaptionBytes;
        Options.ExpectedDir = LargeExpected.path();
        QVERIFY2(Large.Start(Options), qPrintable(Large.Error));
        Office = &Large;
    }
    QVERIFY(Child(QStringLiteral("sign-in"), Office->BaseURL));
    const QByteArray Whole = ReadFile(Office->ExpectedCSV());
    QVERIFY(!Whole.isEmpty());

    QTemporaryDir Folder;
    const QString File = Folder.filePath(QStringLiteral("items.csv"));
    constexpr qint64 Limit = 8 << 20;
    QByteArray Old(Yesterday, 'y');
    Old.replace(0, 10, "yesterday\n");
    {
        QFile Written(File);
        QVERIFY(Written.open(QIODevice::WriteOnly));
        QCOMPARE(Written.write(Old), Yesterday);
    }

    QProcess Limited;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.remove(QStringLiteral("DISPLAY"));
    Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Limited.setProcessEnvironment(Environment);
    // An ignored signal stays ignored across exec: the child puts it back first.
    Limited.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
    Limited.start(QStringLiteral("prlimit"),
                  QStringList{QStringLiteral("--fsize=%1").arg(Limit), QStringLiteral("--"),
                              QStringLiteral(ORVANTA_PROGRAM)}
                      + ExportArguments(File, Office));
    QVERIFY2(Limited.waitForFinished(600000), "the limited export did not end");
    const QByteArray Errors = Limited.readAllStandardError();
    QVERIFY2(Limited.exitStatus() == QProcess::NormalExit, Errors.right(400).constData());
    QVERIFY2(Limited.exitCode() == ExitCode, Errors.right(400).constData());
    QVERIFY2(Errors.contains(Reason), Errors.right(400).constData());
    const QString Part = File + QStringLiteral(".part");
    if (ExitCode == 0) {
        QCOMPARE(ReadFile(File), Whole);
        QVERIFY(!QFile::exists(Part));
        QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    } else {
        // The file is untouched; what the walk had read waits in the part file.
        QVERIFY(ReadFile(File) == Old);
        QVERIFY(QFileInfo(Part).size() > 0);
        QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
    QVERIFY(!QFile::exists(TPreviousExport::NameFor(File)));

    // Without the limit the next export ends whole; the file it replaced is kept.
    const QByteArray Before = ReadFile(File);
    QCOMPARE(Program(ExportArguments(File, Office)), 0);
    QVERIFY(ReadFile(File) == Whole);
    QVERIFY(ReadFile(TPreviousExport::NameFor(File)) == Before);
    QVERIFY(!QFile::exists(Part));
}

// A list page carries links that match the patterns but lead off the
// back-office (another host name, a file, a script), and items hold values a
// spreadsheet would run: the export loads none of the links, writes the values
// as they are, and its stderr says how many of each there were.
void TTestExport::offSiteLinksAndFormulas()
{
    TFakeOffice Office;
    QTemporaryDir OfficeExpected;
    TFakeOffice::TOptions Options;
    Options.Items = 8;
    Options.PerPage = 4;
    Options.OffSiteLinks = true;
    Options.ExpectedDir = OfficeExpected.path();
    QVERIFY2(Office.Start(Options), qPrintable(Office.Error));
    QVERIFY(Child(QStringLiteral("sign-in"), Office.BaseURL));
    QVERIFY(Office.Change(1, QStringLiteral("item_name"),
                          QStringLiteral("=HYPERLINK(\"http://elsewhere.example/\",\"x\")")));
    QVERIFY(Office.Change(2, QStringLiteral("catch_copy"), QStringLiteral("@SUM(A1)")));
    QVERIFY(Office.Change(3, QStringLiteral("catch_copy"), QStringLiteral("-2+3")));
    // What the values hold, counted here on the back-office's own records.
    const QList<QStringList> Records = Office.Records();
    QCOMPARE(Records.size(), 8);
    int Formulas = 0;
    int Controls = 0;
    for (const QStringList& Record : Records) {
        for (const QString& Value : Record) {
            if (!Value.isEmpty() && QStringLiteral("=+-@").contains(Value.at(0)))
                ++Formulas;
            if (std::any_of(Value.begin(), Value.end(), [](QChar AChar) {
                    const char16_t Code = AChar.unicode();
                    return (Code < 0x20 && Code != u'\t' && Code != u'\r' && Code != u'\n')
                           || (Code >= 0x7F && Code <= 0x9F);
                }))
                ++Controls;
        }
    }
    QVERIFY(Formulas >= 3);

    QTemporaryDir Folder;
    const QString File = Folder.filePath(QStringLiteral("items.csv"));
    const QJsonObject Before = Office.Stats();
    QByteArray Errors;
    QCOMPARE(Program(ExportArguments(File, &Office), nullptr, &Errors), 0);
    QCOMPARE(CSVRecords(ReadFile(File)).size(), 8);
    // Neither the trap page under the other host name nor the script's request.
    const QJsonObject After = Office.Stats();
    QCOMPARE(After.value(QStringLiteral("trap")).toInt(), 0);
    QCOMPARE(After.value(QStringLiteral("control")).toInt()
                 - Before.value(QStringLiteral("control")).toInt(),
             1);
    const QString Told = QString::fromLocal8Bit(Errors);
    QVERIFY2(Told.contains(QStringLiteral("3 links not loaded")), qPrintable(Told));
    QVERIFY2(Told.contains(QStringLiteral("file:///etc/hostname")), qPrintable(Told));
    QVERIFY2(Told.contains(QStringLiteral("javascript:location=")), qPrintable(Told));
    QVERIFY2(Told.contains(QStringLiteral("http://localhost:")), qPrintable(Told));
    QVERIFY2(Told.contains(QStringLiteral("%1 values begin with =, +, - or @").arg(Formulas)),
             qPrintable(Told));
    if (Controls > 0)
        QVERIFY2(Told.contains(Controls == 1 ? QStringLiteral("1 value holds control characters")
                                             : QStringLiteral("%1 values hold control characters")
                                                   .arg(Controls)),
                 qPrintable(Told));
}

int main(int argc, char* argv[])
{
    orvanta::test::PrepareGuiTestProcess();
    QApplication Application(argc, argv);
    orvanta::SetProgramNames();
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return RunChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0)
        return RunExportWindow(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                               QString::fromLocal8Bit(argv[4]));
    TTestExport Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

// Two exports from two browser profiles to one FILE: neither sees the other's
// journals, so FILE.part itself is held locked for the whole export. The one
// that comes second, while the first waits for list page 2, ends with 1 naming
// the file; the first ends whole.
void TTestExport::twoExportsToOneFile()
{
    QVERIFY(Child(QStringLiteral("sign-in")));
    // The other profile, signed in too.
    QTemporaryDir Other;
    QVERIFY(Other.isValid());
    const QList<QByteArray> Names = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
    QMap<QByteArray, QByteArray> Saved;
    QProcessEnvironment OtherEnvironment = QProcessEnvironment::systemEnvironment();
    for (const QByteArray& Name : Names) {
        Saved.insert(Name, qgetenv(Name.constData()));
        const QString Folder = Other.filePath(QString::fromLatin1(Name));
        QVERIFY(QDir().mkpath(Folder));
        qputenv(Name.constData(), QFile::encodeName(Folder));
        OtherEnvironment.insert(QString::fromLatin1(Name), Folder);
    }
    const bool SignedIn = Child(QStringLiteral("sign-in"));
    for (const QByteArray& Name : Names)
        qputenv(Name.constData(), Saved.value(Name));
    QVERIFY(SignedIn);
    OtherEnvironment.remove(QStringLiteral("DISPLAY"));
    OtherEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    QTemporaryDir Folder;
    const QString File = Folder.filePath(QStringLiteral("items.csv"));
    const QString Part = File + QStringLiteral(".part");
    const int Faults = FOffice.Stats().value(QStringLiteral("fault")).toInt();
    QVERIFY(FOffice.Fault(true, 2, QStringLiteral("hang")));
    QProcess First;
    // Whatever fails below, the page held is let go and the first export ended,
    // so that the tests after this one find the back-office free.
    const auto Cleanup = qScopeGuard([&] {
        FOffice.Release();
        if (First.state() != QProcess::NotRunning) {
            First.kill();
            First.waitForFinished(60000);
        }
    });
    First.start(QStringLiteral(ORVANTA_PROGRAM), ExportArguments(File));
    QVERIFY(WaitForFaults(Faults + 1));
    QVERIFY(WaitForFirstListPage(Part));
    const QByteArray Written = ReadFile(Part);

    QProcess Second;
    Second.setProcessEnvironment(OtherEnvironment);
    Second.start(QStringLiteral(ORVANTA_PROGRAM), ExportArguments(File));
    QVERIFY(Second.waitForFinished(600000));
    const QByteArray Errors = Second.readAllStandardError();
    QVERIFY2(Second.exitStatus() == QProcess::NormalExit && Second.exitCode() == 1,
             Errors.constData());
    QVERIFY2(Errors.contains(QFile::encodeName(QDir::toNativeSeparators(Part))), Errors.constData());
    QVERIFY2(Errors.contains("another export or another program is writing it"), Errors.constData());
    QCOMPARE(ReadFile(Part), Written);
    QVERIFY(!QFile::exists(File));

    QVERIFY(FOffice.Release());
    QVERIFY(First.waitForFinished(600000));
    const QByteArray FirstErrors = First.readAllStandardError();
    QVERIFY2(First.exitStatus() == QProcess::NormalExit && First.exitCode() == 0,
             FirstErrors.constData());
    QCOMPARE(ReadFile(File), Expected());
    QVERIFY(!QFile::exists(Part));
}

#include "tst_export.moc"
