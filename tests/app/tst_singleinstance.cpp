#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using orvanta::TSingleInstance;

namespace {

const QString Name = QStringLiteral("orvanta");

// The child side of the tests below: holds the name in AFolder, says "held",
// and says "activated" for each request, until it is killed.
int HoldName(const QString& AFolder)
{
    TSingleInstance Instance(Name, AFolder);
    if (Instance.Claim() != TSingleInstance::TRole::First) {
        std::fprintf(stderr, "%s\n", qPrintable(Instance.ErrorString()));
        return 1;
    }
    QObject::connect(&Instance, &TSingleInstance::ActivationRequested, &Instance, [] {
        std::fputs("activated\n", stdout);
        std::fflush(stdout);
    });
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

class TTestSingleInstance final : public QObject {
    Q_OBJECT

private:
    // The runtime folder of each test.
    std::unique_ptr<QTemporaryDir> FFolder;

    // Starts this test program as a process that holds the name in AFolder.
    void StartHolder(QProcess& AHolder, const QString& AFolder);
    static bool ReadLine(QProcess& AProcess, const QByteArray& ALine);

private Q_SLOTS:
    void init();
    void SecondProgramActivatesFirst_data();
    void SecondProgramActivatesFirst();
    void LiveHolderAnswers();
    void DeadHolderIsTakenOver();
    void ForeignPeerIsIgnored_data();
    void ForeignPeerIsIgnored();
    void OutsideAddressRefused_data();
    void OutsideAddressRefused();
};

void TTestSingleInstance::init()
{
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
}

void TTestSingleInstance::StartHolder(QProcess& AHolder, const QString& AFolder)
{
    AHolder.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--hold"), AFolder });
    QVERIFY2(AHolder.waitForStarted(), qPrintable(AHolder.errorString()));
    QVERIFY2(ReadLine(AHolder, "held\n"), AHolder.readAllStandardError().constData());
}

bool TTestSingleInstance::ReadLine(QProcess& AProcess, const QByteArray& ALine)
{
    QSignalSpy ReadyRead(&AProcess, &QProcess::readyReadStandardOutput);
    while (!AProcess.canReadLine()) {
        if (AProcess.state() == QProcess::NotRunning || !ReadyRead.wait(60000))
            return false;
    }
    return AProcess.readLine() == ALine;
}

// The program started while another holds the name of its browser profile: a
// plain start asks for the window and ends with 0, a start with an address asks
// the window to open it and says whether it did; beside a headless export, which
// has no window, and beside a walk that keeps the address from being opened, it
// ends with 4. An export ends with 4 and asks for nothing. All of them before
// they make a window or start the browser engine. A holder of another profile's
// name is no obstacle.
// The lock lies beside the profile's folder, whatever the runtime folder (a
// cron job's differs from the desktop's).
void TTestSingleInstance::SecondProgramActivatesFirst_data()
{
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<int>("Answer"); // the holder's, a TSingleInstance::TAnswer
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<QByteArray>("Output");
    QTest::addColumn<QByteArray>("Error"); // a part of what it says on stderr
    QTest::addColumn<QStringList>("Requests"); // the addresses the holder was asked for
    const int Shown = int(TSingleInstance::TAnswer::Shown);
    const int WalkUnderWay = int(TSingleInstance::TAnswer::WalkUnderWay);
    const int NoWindow = int(TSingleInstance::TAnswer::NoWindow);
    const QString Address = QStringLiteral("https://shop.test.invalid/rms/item/list?page=002");
    const QByteArray Raised = "Orvanta is running already; its window was brought to the front.\n";
    QTest::newRow("no arguments") << QStringList() << Shown << 0 << Raised << QByteArray()
                                  << QStringList { QString() };
    QTest::newRow("an address")
        << QStringList { Address } << Shown << 0
        << QByteArray("Orvanta is running already; " + Address.toUtf8() + " was opened in its window.\n")
        << QByteArray() << QStringList { Address };
    QTest::newRow("an address during a walk")
        << QStringList { Address } << WalkUnderWay << 4 << QByteArray()
        << QByteArray("a walk is under way in its window: " + Address.toUtf8() + " was not opened")
        << QStringList { Address };
    QTest::newRow("beside a headless export")
        << QStringList() << NoWindow << 4 << QByteArray()
        << QByteArray("An export is running with this browser profile, without a window.")
        << QStringList { QString() };
    // The file named on the second start's command line: not for the socket,
    // which any program of the user's may write to.
    QTest::newRow("a file address")
        << QStringList { QStringLiteral("file:///tmp/saved.html") } << Shown << 2 << QByteArray()
        << QByteArray("file:///tmp/saved.html was not opened") << QStringList();
    QTest::newRow("an export")
        << QStringList { QStringLiteral("--export"), QStringLiteral("items.csv"), QStringLiteral("--headless") }
        << Shown << 4 << QByteArray() << QByteArray("running already") << QStringList();
}

void TTestSingleInstance::SecondProgramActivatesFirst()
{
    QFETCH(QStringList, Arguments);
    QFETCH(int, Answer);
    QFETCH(int, ExitCode);
    QFETCH(QByteArray, Output);
    QFETCH(QByteArray, Error);
    QFETCH(QStringList, Requests);
    // Where the program keeps its profile with these XDG folders.
    const QString Data = FFolder->filePath(QStringLiteral("data"));
    const QString Beside = Data + QStringLiteral("/Orvanta/Orvanta");
    QVERIFY(QDir().mkpath(Beside));
    TSingleInstance Other(
        orvanta::InstanceName(FFolder->filePath(QStringLiteral("other/Orvanta/Orvanta/profile"))),
        Beside);
    QCOMPARE(Other.Claim(), TSingleInstance::TRole::First);
    TSingleInstance First(orvanta::InstanceName(Beside + QStringLiteral("/profile")), Beside);
    QCOMPARE(First.Claim(), TSingleInstance::TRole::First);
    QStringList Asked;
    First.SetRequestHandler([&](const QString& AURL) {
        Asked.append(AURL);
        return TSingleInstance::TAnswer(Answer);
    });
    QSignalSpy Activated(&First, &TSingleInstance::ActivationRequested);

    QProcess Program;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    QVERIFY(QDir().mkpath(FFolder->filePath(QStringLiteral("runtime"))));
    Environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FFolder->filePath(QStringLiteral("runtime")));
    Environment.insert(QStringLiteral("XDG_DATA_HOME"), Data);
    Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FFolder->filePath(QStringLiteral("config")));
    Environment.insert(QStringLiteral("XDG_CACHE_HOME"), FFolder->filePath(QStringLiteral("cache")));
    Environment.remove(QStringLiteral("LANGUAGE"));
    Environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    Program.setProcessEnvironment(Environment);
    Program.setWorkingDirectory(FFolder->path());
    QSignalSpy Finished(&Program, &QProcess::finished);
    Program.start(QStringLiteral(ORVANTA_PROGRAM), Arguments);
    QVERIFY(Finished.wait(120000));
    const QByteArray Err = Program.readAllStandardError();
    QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(Program.exitCode() == ExitCode, Err.constData());
    QCOMPARE(Program.readAllStandardOutput(), Output);
    if (!Error.isEmpty())
        QVERIFY2(Err.contains(Error), Err.constData());
    QCOMPARE(Asked, Requests);
    // The signal tells of every request the holder has a window for.
    QCOMPARE(Activated.count(), Answer == int(TSingleInstance::TAnswer::NoWindow) ? 0 : Requests.size());
    QVERIFY(!QFile::exists(FFolder->filePath(QStringLiteral("items.csv"))));
}

void TTestSingleInstance::LiveHolderAnswers()
{
    QProcess Holder;
    StartHolder(Holder, FFolder->path());
    if (QTest::currentTestFailed())
        return;

    TSingleInstance Second(Name, FFolder->path());
    QCOMPARE(Second.Claim(), TSingleInstance::TRole::Other);
    QVERIFY(ReadLine(Holder, "activated\n"));
    Holder.kill();
    Holder.waitForFinished();
}

// A holder that died without cleaning up leaves its lock file and socket
// file; the next start takes both over.
void TTestSingleInstance::DeadHolderIsTakenOver()
{
    QProcess Holder;
    StartHolder(Holder, FFolder->path());
    if (QTest::currentTestFailed())
        return;
    Holder.kill();
    QVERIFY(Holder.waitForFinished());
    QVERIFY(QFile::exists(FFolder->filePath(QStringLiteral("orvanta.lock"))));
    QVERIFY(QFile::exists(FFolder->filePath(QStringLiteral("orvanta.socket"))));

    TSingleInstance Next(Name, FFolder->path());
    QCOMPARE(Next.Claim(), TSingleInstance::TRole::First);
    QSignalSpy Activated(&Next, &TSingleInstance::ActivationRequested);
    QLocalSocket Client;
    Client.connectToServer(Next.SocketPath());
    QVERIFY(Client.waitForConnected(60000));
    Client.write("activate\n");
    QVERIFY(Activated.wait(60000));
}

// Anything but the one request is answered by closing the connection.
void TTestSingleInstance::ForeignPeerIsIgnored_data()
{
    QTest::addColumn<QByteArray>("Request");
    QTest::newRow("another word") << QByteArrayLiteral("quit\n");
    QTest::newRow("the request with more on its line") << QByteArrayLiteral("activate now\n");
    QTest::newRow("a long line without its end") << QByteArray(4096, 'a');
    QTest::newRow("an address longer than any") << QByteArray("open https://a.test.invalid/" + QByteArray(70000, 'a'));
    QTest::newRow("an address with a space") << QByteArrayLiteral("open https://a.test.invalid/a b\n");
    QTest::newRow("a relative address") << QByteArrayLiteral("open items.html\n");
}

void TTestSingleInstance::ForeignPeerIsIgnored()
{
    QFETCH(QByteArray, Request);
    TSingleInstance First(Name, FFolder->path());
    QCOMPARE(First.Claim(), TSingleInstance::TRole::First);
    QSignalSpy Activated(&First, &TSingleInstance::ActivationRequested);

    QLocalSocket Client;
    QSignalSpy Disconnected(&Client, &QLocalSocket::disconnected);
    Client.connectToServer(First.SocketPath());
    QVERIFY(Client.waitForConnected(60000));
    Client.write(Request);
    QVERIFY(Disconnected.wait(60000));
    QCOMPARE(Client.readAll(), QByteArray());
    QCOMPARE(Activated.count(), 0);
}

// Any program of the user's may write to the socket: what would run in the
// page shown (javascript:), show a local file or no page of the web is refused
// with its own answer, and the window is neither asked nor raised.
void TTestSingleInstance::OutsideAddressRefused_data()
{
    QTest::addColumn<QByteArray>("Address");
    QTest::addColumn<bool>("Opened");
    QTest::newRow("javascript")
        << QByteArrayLiteral("javascript:location='https://x.test.invalid/?'+document.cookie") << false;
    QTest::newRow("javascript in capitals") << QByteArrayLiteral("JavaScript:alert(1)") << false;
    QTest::newRow("file") << QByteArrayLiteral("file:///etc/hostname") << false;
    QTest::newRow("data") << QByteArrayLiteral("data:text/html,%3Cscript%3E") << false;
    QTest::newRow("about") << QByteArrayLiteral("about:blank") << false;
    QTest::newRow("the engine's own page") << QByteArrayLiteral("chrome://settings") << false;
    QTest::newRow("http without a host") << QByteArrayLiteral("http:items.html") << false;
    QTest::newRow("https") << QByteArrayLiteral("https://shop.test.invalid/rms/item/list") << true;
    QTest::newRow("http") << QByteArrayLiteral("http://127.0.0.1:8080/login") << true;
}

void TTestSingleInstance::OutsideAddressRefused()
{
    QFETCH(QByteArray, Address);
    QFETCH(bool, Opened);
    TSingleInstance First(Name, FFolder->path());
    QCOMPARE(First.Claim(), TSingleInstance::TRole::First);
    QStringList Asked;
    First.SetRequestHandler([&](const QString& AURL) {
        Asked.append(AURL);
        return TSingleInstance::TAnswer::Shown;
    });
    QSignalSpy Activated(&First, &TSingleInstance::ActivationRequested);

    QLocalSocket Client;
    QSignalSpy Disconnected(&Client, &QLocalSocket::disconnected);
    Client.connectToServer(First.SocketPath());
    QVERIFY(Client.waitForConnected(60000));
    Client.write("open " + Address + '\n');
    QVERIFY(Disconnected.wait(60000));
    QCOMPARE(Client.readAll(), Opened ? QByteArray("ok\n") : QByteArray("refused\n"));
    QCOMPARE(Asked.size(), Opened ? 1 : 0);
    QCOMPARE(Activated.count(), Opened ? 1 : 0);
}

int main(int argc, char* argv[])
{
    QCoreApplication Application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0)
        return HoldName(QString::fromLocal8Bit(argv[2]));
    TTestSingleInstance Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_singleinstance.moc"
