// The program as an unattended export, run as a child process on the browser
// profile it shares with this test's XDG folders.

#include "GuiTestSupport.h"
#include "ProgramFolders.h"
#include "UnitFormMain.h"
#include "WebBrowserUrils.h"
#include "browser/BrowserProfile.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// The child side: the program's own profile and window, driven as a user would.
// "sign-in": signs in with "stay signed in" ticked. "forget": deletes the
// sign-in information through the window's command. 0 when it worked.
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
    Form.ActionForgetSignIn->trigger();
    // The session cookie has gone: the list page leads to the sign-in page.
    if (!OpenPage(Form, Office.FirstListURL()) && !WaitForDocument(Form, Office.LoginURL()))
        return 5;
    return GetDocumentURL(*Form.WebBrowser1) == Office.LoginURL() ? 0 : 6;
}

} // namespace

class TTestExport final : public QObject {
    Q_OBJECT

private:
    TFakeOffice FOffice;
    QTemporaryDir FExpected;
    QTemporaryDir FFiles;

    // Runs this test program as a child doing AAction; true when it worked.
    bool Child(const QString& AAction);
    // Runs the program with AArguments on no screen; its exit code, or -1.
    int Program(const QStringList& AArguments, QByteArray* AOutput = nullptr,
                QByteArray* AErrors = nullptr);
    QByteArray Expected() const;

private Q_SLOTS:
    void initTestCase();
    void exportWithLastingSignIn();
    void forgetSignIn();
};

void TTestExport::initTestCase()
{
    TFakeOffice::TOptions Options;
    Options.Items = 25;
    Options.PerPage = 10;
    Options.ExpectedDir = FExpected.path();
    QVERIFY2(FOffice.Start(Options), qPrintable(FOffice.Error));
}

bool TTestExport::Child(const QString& AAction)
{
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    Process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), AAction, FOffice.BaseURL});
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
    QFile Written(File);
    QVERIFY(Written.open(QIODevice::ReadOnly));
    QCOMPARE(Written.readAll(), Expected());
    const QJsonObject Items = FOffice.Stats().value(QStringLiteral("items")).toObject();
    QCOMPARE(Items.size(), 25);
    for (auto Item = Items.begin(); Item != Items.end(); ++Item)
        QVERIFY2(Item.value().toInt() == 1, qPrintable(Item.key()));

    // Again without --start: the list page of the last walk.
    const QString Second = FFiles.filePath(QStringLiteral("again.csv"));
    QCOMPARE(Program({QStringLiteral("--export"), Second, QStringLiteral("--headless")}), 0);
    QFile Again(Second);
    QVERIFY(Again.open(QIODevice::ReadOnly));
    QCOMPARE(Again.readAll(), Expected());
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
    QVERIFY(!QFile::exists(TBrowserProfile::ForgetMark(ProfileFolder())));
}

int main(int argc, char* argv[])
{
    orvanta::test::PrepareGuiTestProcess();
    QApplication Application(argc, argv);
    orvanta::SetProgramNames();
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return RunChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TTestExport Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_export.moc"
