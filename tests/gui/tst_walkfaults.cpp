// Faults that strike in the middle of a real walk: the window on real Qt
// WebEngine against the fake back-office, with the fault brought about from
// outside once some lines are in the file, or asked of the back-office ahead.
// The walk mends what a retry mends and pauses for the rest until the user
// continues.

#include "GuiTestSupport.h"
#include "MessageBar.h"
#include "UnitFormMain.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/mount.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

const QString Running = QStringLiteral(u"処理中");
const QString Finished = QStringLiteral(u"終了しました。");
const QString Stopped = QStringLiteral(u"中止します。");
const QString Paused = QStringLiteral(u"一時停止");
const QString ItemPage = QStringLiteral("/rms/item/edit?id=");
const QString ListPage = QStringLiteral("/rms/item/list?page=");

// 4 list pages of 10: a fault after 10 lines lands on the load of a list page,
// one after 5 lines on the load of an item page.
constexpr int Items = 40;
constexpr int PerPage = 10;
// How long a whole walk may take before it counts as stuck: on a busy shared
// machine a page load can take seconds.
constexpr int WalkLimit = 600000;

void SaveShot(TFormMain& AForm, const QString& AName)
{
    QDir().mkpath(QStringLiteral(ORVANTA_ARTIFACT_DIR));
    const QString Shot = QStringLiteral(ORVANTA_ARTIFACT_DIR "/") + AName;
    QVERIFY2(AForm.grab().save(Shot), qPrintable(Shot));
    qInfo("Screenshot: %s", qPrintable(Shot));
}

// The reason of a pause stands whole in the message bar above the page, wrapped
// to the window's width, its text selectable, beside 続行; the status line keeps
// its texts and the counts. The window is narrowed so that the addresses in the
// reason have to be broken too.
void CheckReasonShownWhole(TFormMain& AForm)
{
    const QString Reason = AForm.RMSItemWalk()->Reason();
    QVERIFY(!Reason.isEmpty());
    AForm.resize(520, AForm.height());
    TMessageBar* Bar = AForm.MessageBar1;
    QTRY_VERIFY(Bar->isVisible() && Bar->width() <= 520);
    QCOMPARE(Bar->Text(), Reason);
    auto* Text = Bar->findChild<QTextEdit*>(QStringLiteral("MessageBarText"));
    QVERIFY(Text);
    QCOMPARE(Text->toPlainText(), Reason);
    QVERIFY(Text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // Several lines, none of them out of sight or cut at the edge.
    QTRY_VERIFY(Bar->ShowsWholeText());
    QVERIFY2(Text->height() >= 3 * Text->fontMetrics().lineSpacing(),
             qPrintable(QString::number(Text->height())));
    QVERIFY(Text->geometry().right() < Bar->width());
    QVERIFY(Bar->geometry().bottom() < AForm.WebBrowser1->geometry().top());
    auto* Continue = Bar->findChild<QToolButton*>(QStringLiteral("ActionPlayContinueButton"));
    QVERIFY(Continue && Continue->isVisible());
    QCOMPARE(Continue->text(), QStringLiteral(u"続行"));
    QVERIFY(Continue->geometry().left() > Text->geometry().right());
    QVERIFY2(!AForm.WalkText().contains(Reason), qPrintable(AForm.WalkText()));
    QVERIFY2(AForm.WalkText().contains(QStringLiteral("Items written:")),
             qPrintable(AForm.WalkText()));
}

// Another process that holds an exclusive lock on a file until it is told to go.
class TLockHolder final {
public:
    bool Lock(const QString& AFileName)
    {
        const QString Script = QStringLiteral(
            "import fcntl, os, sys\n"
            "f = open(sys.argv[1], 'ab')\n"
            "fcntl.flock(f, fcntl.LOCK_EX)\n"
            "print('LOCKED', flush=True)\n"
            "os.read(0, 1)\n");
        FProcess.start(QStringLiteral(ORVANTA_PYTHON), {QStringLiteral("-c"), Script, AFileName});
        if (!FProcess.waitForStarted(10000))
            return false;
        while (!FProcess.canReadLine() && FProcess.state() == QProcess::Running)
            FProcess.waitForReadyRead(10000);
        return FProcess.readLine().trimmed() == "LOCKED";
    }
    void Unlock()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    ~TLockHolder() { Unlock(); }

private:
    QProcess FProcess;
};

// A folder on a small tmpfs of its own, which the test can really fill. A limit
// on the file size of this process would not do: the browser engine runs partly
// in this process and fails under it before the writer does.
class TSmallDisk final {
public:
    explicit TSmallDisk(const QString& APath) : FPath(APath)
    {
        if (::mount("tmpfs", QFile::encodeName(FPath).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=1m,mode=0700")
            != 0)
            FError = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TSmallDisk()
    {
        if (FError.isEmpty())
            ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    // Empty once mounted.
    QString Error() const { return FError; }

    // Takes all the room left; only the unused end of each file's last page stays.
    bool Fill()
    {
        QFile File(Filler());
        if (!File.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray Block(4096, 'x');
        while (File.write(Block) == Block.size()) {
        }
        while (File.write("x", 1) == 1) {
        }
        return true;
    }
    void Free() { QFile::remove(Filler()); }

private:
    QString Filler() const { return FPath + QStringLiteral("/filler"); }

    QString FPath;
    QString FError;
};

} // namespace

class TestWalkFaults final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileDeleted();
    void offSiteLinksTold();
    void fileFault_data();
    void fileFault();
    void backOfficeFault_data();
    void backOfficeFault();
    void faultsOnTheWay();
    void unreadablePages_data();
    void unreadablePages();
    void startFromDocumentNotHTML();
    void sessionEndsMidWalk();
    void japaneseMessages();

private:
    enum TFileFault { Locked, FolderRemoved, DiskFull };
    enum TBackOfficeFault { Gone, SessionExpired };

    // A shown window signed in to FOffice, on the first list page.
    std::unique_ptr<TFormMain> SignedInWindow();
    // Stop, then a whole walk on a fresh file gives the expected file.
    void CheckWindowWorksOn(TFormMain& AForm);

    QString Path(const QString& AName) const { return FFiles->filePath(AName); }

    std::unique_ptr<TFakeOffice> FOffice;
    std::unique_ptr<QTemporaryDir> FExpected;
    std::unique_ptr<QTemporaryDir> FFiles;
    std::unique_ptr<TMessageBoxCatcher> FBoxes;
};

void TestWalkFaults::initTestCase()
{
    // The messages are checked in English; japaneseMessages asks for Japanese.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
}

void TestWalkFaults::init()
{
    // A back-office of its own for every test: some of them stop it.
    FExpected = std::make_unique<QTemporaryDir>();
    FFiles = std::make_unique<QTemporaryDir>();
    QVERIFY(FExpected->isValid() && FFiles->isValid());
    FOffice = std::make_unique<TFakeOffice>();
    TFakeOffice::TOptions Options;
    Options.Items = Items;
    Options.PerPage = PerPage;
    Options.ExpectedDir = FExpected->path();
    QVERIFY2(FOffice->Start(Options), qPrintable(FOffice->Error));
    FBoxes = std::make_unique<TMessageBoxCatcher>();
}

void TestWalkFaults::cleanup()
{
    const bool NoUnexpectedBox = FBoxes->NoneUntaken();
    FBoxes.reset();
    FOffice.reset();
    FFiles.reset();
    FExpected.reset();
    QVERIFY(NoUnexpectedBox);
}

std::unique_ptr<TFormMain> TestWalkFaults::SignedInWindow()
{
    auto Form = OpenWindow(*FOffice);
    if (!Form)
        return nullptr;
    Form->RMSItemWalk()->SetRetryPauses({100, 100, 100});
    return Form;
}

void TestWalkFaults::CheckWindowWorksOn(TFormMain& AForm)
{
    // 停止 ends a walk under way; with none it changes nothing shown.
    const TRMSItemWalk::TRunState RunState = AForm.RMSItemWalk()->RunState();
    const bool Under = RunState == TRMSItemWalk::TRunState::Running ||
                       RunState == TRMSItemWalk::TRunState::Paused;
    const QString Before = AForm.StatusText();
    AForm.ActionPlayStop->trigger();
    QCOMPARE(AForm.StatusText(), Under ? Stopped : Before);
    // Signing in again also mends an expired session.
    QVERIFY(SignIn(AForm, *FOffice));
    // 開始 begins a walk on an item list only.
    QVERIFY(OpenPage(AForm, FOffice->FirstListURL()));
    const QString FileName = Path(QStringLiteral("afterwards.csv"));
    ChooseSaveFile(AForm, FileName);
    // The status may say 終了しました。 already, from the walk before.
    QSignalSpy RunStates(AForm.RMSItemWalk(), &TRMSItemWalk::RunStateChanged);
    AForm.ActionPlayStart->trigger();
    QVERIFY(WaitUntil(
        [&] {
            return std::any_of(RunStates.cbegin(), RunStates.cend(), [](const QList<QVariant>& AArgs) {
                return AArgs.at(0).value<TRMSItemWalk::TRunState>() == TRMSItemWalk::TRunState::Finished;
            });
        },
        WalkLimit));
    QCOMPARE(AForm.StatusText(), Finished);
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
}

void TestWalkFaults::fileDeleted()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("deleted.csv"));
    qsizetype SizeAtDeletion = -1;
    AfterRecords(*Form, FileName, 5, [&](const QByteArray& AContents) {
        SizeAtDeletion = AContents.size();
        QVERIFY(QFile::remove(FileName));
    });
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();

    // The walk writes only into the file it began: it pauses and says why, and
    // makes no file without its header under the name.
    const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox(60000);
    QCOMPARE(Box.Icon, QMessageBox::Critical);
    QVERIFY2(Box.Text.contains(QStringLiteral("\"%1\"").arg(FileName)) &&
                 Box.Text.contains(QStringLiteral("renamed, removed or replaced")),
             qPrintable(Box.Text));
    const QByteArray Expected = ReadFile(FOffice->ExpectedCSV());
    QCOMPARE(SizeAtDeletion, ExpectedPrefix(Expected, 5).size());
    QCOMPARE(Form->StatusText(), Paused);
    QVERIFY(!QFileInfo::exists(FileName));
    CheckWindowWorksOn(*Form);
}

// The first list page links to another host name of the same server, a file
// and a script: the walk loads none of them, writes the whole file, and the
// status line counts them when it ends, its tooltip listing them.
void TestWalkFaults::offSiteLinksTold()
{
    TFakeOffice Office;
    QTemporaryDir OfficeExpected;
    TFakeOffice::TOptions Options;
    Options.Items = 6;
    Options.PerPage = 3;
    Options.OffSiteLinks = true;
    Options.ExpectedDir = OfficeExpected.path();
    QVERIFY2(Office.Start(Options), qPrintable(Office.Error));
    const auto Form = OpenWindow(Office);
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("off-site.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));
    QCOMPARE(ReadFile(FileName), ReadFile(Office.ExpectedCSV()));
    QCOMPARE(Office.Stats().value(QStringLiteral("trap")).toInt(), 0);
    const QString Text = Form->WalkText();
    // The test's own process loads no translation: the source's plural form.
    QVERIFY2(Text.contains(QStringLiteral(" 3 link(s) not loaded: they lead off the back-office "
                                          "(127.0.0.1).")),
             qPrintable(Text));
    const QString Tip = Form->LabelWalk->toolTip();
    for (const QString& Link : {QStringLiteral("file:///etc/hostname"),
                                QStringLiteral("javascript:location="),
                                QStringLiteral("http://localhost:")})
        QVERIFY2(Tip.contains(Link), qPrintable(Tip));
}

void TestWalkFaults::fileFault_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("reasons");
    const QStringList LockedReasons = {QStringLiteral("another program is using it")};
    QTest::newRow("locked by another process") << int(Locked) << 5 << LockedReasons;
    QTest::newRow("locked before a list page") << int(Locked) << PerPage << LockedReasons;
    QTest::newRow("folder removed")
        << int(FolderRemoved) << 5
        << QStringList{QStringLiteral("\"%1\" does not exist"),
                       QStringLiteral("No such file or directory")};
    QTest::newRow("disk full") << int(DiskFull) << 4
                               << QStringList{QStringLiteral("No space left on device")};
}

void TestWalkFaults::fileFault()
{
    QFETCH(int, fault);
    QFETCH(int, records);
    QFETCH(QStringList, reasons);
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString Folder = Path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(Folder));
    const QString FileName = Folder + QStringLiteral("/faulty.csv");
    std::unique_ptr<TSmallDisk> Disk;
    if (fault == DiskFull) {
        Disk = std::make_unique<TSmallDisk>(Folder);
        if (!Disk->Error().isEmpty())
            QSKIP(qPrintable(QStringLiteral("A small file system cannot be mounted here (%1); "
                                            "this needs root.")
                                 .arg(Disk->Error())));
    }
    TLockHolder Lock;

    QByteArray AtFault;
    AfterRecords(*Form, FileName, records, [&](const QByteArray& AContents) {
        AtFault = AContents;
        switch (fault) {
        case Locked:
            QVERIFY(Lock.Lock(FileName));
            break;
        case FolderRemoved:
            QVERIFY(QDir(Folder).removeRecursively());
            break;
        case DiskFull:
            // The room left in the file's last page takes the start of the next
            // line, so the write stops part-way rather than failing at once; the
            // row's record count is chosen so that the next line is longer.
            QVERIFY(AContents.size() % 4096 != 0);
            QVERIFY2(ExpectedPrefix(ReadFile(FOffice->ExpectedCSV()), records + 1).size()
                         > AContents.size() + (4096 - AContents.size() % 4096),
                     "the next line fits into the file's last page: choose another record count");
            QVERIFY(Disk->Fill());
            break;
        }
    });
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();

    const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox(60000);
    const QByteArray AfterFault = ReadFile(FileName);
    if (Disk)
        Disk->Free();
    Lock.Unlock();
    QCOMPARE(Box.Title, QStringLiteral("Orvanta"));
    QCOMPARE(Box.Icon, QMessageBox::Critical);
    QVERIFY2(Box.Text.contains(QStringLiteral("\"%1\"").arg(FileName)), qPrintable(Box.Text));
    // The reason the system gave, and for a missing folder that folder (%1).
    for (const QString& Reason : reasons)
        QVERIFY2(Box.Text.contains(Reason.arg(Folder)), qPrintable(Box.Text));

    // The lines before are all there and whole; the one that failed is not
    // there at all. A removed folder is not brought back.
    if (fault == FolderRemoved) {
        QVERIFY(!QFileInfo::exists(Folder));
    } else {
        QCOMPARE(CSVRecords(AtFault).size(), records);
        QCOMPARE(AfterFault, ExpectedPrefix(ReadFile(FOffice->ExpectedCSV()), records));
    }

    // The walk rests: nothing more is written until the user acts. The wait
    // gives a step that went on the time it would need to show.
    QTest::qWait(1000);
    QCOMPARE(ReadFile(FileName), AfterFault);
    QCOMPARE(Form->StatusText(), Paused);
    QVERIFY2(Form->MessageText().contains(FileName), qPrintable(Form->MessageText()));

    // Once the file can be written again, Continue reads the item again and the
    // file ends as a walk without the fault would have left it.
    if (fault != FolderRemoved) {
        Form->ActionPlayContinue->trigger();
        QVERIFY(WaitForStatus(*Form, Finished, 120000));
        QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
    }
    CheckWindowWorksOn(*Form);
}

void TestWalkFaults::backOfficeFault_data()
{
    // The walk pauses and says why, naming the page asked for (and the sign-in
    // page shown in its place).
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("reasons");
    const QStringList CannotLoad = {QStringLiteral("could not be loaded"),
                                    QStringLiteral("Requests made in vain: 4.")};
    const QStringList SignInShown = {QStringLiteral("/login was shown in place of")};
    QTest::newRow("back-office gone before an item page") << int(Gone) << 5 << ItemPage << CannotLoad;
    QTest::newRow("back-office gone before a list page")
        << int(Gone) << PerPage << ListPage << CannotLoad;
    QTest::newRow("session expired before an item page")
        << int(SessionExpired) << 5 << ItemPage << SignInShown;
    QTest::newRow("session expired before a list page")
        << int(SessionExpired) << PerPage << ListPage << SignInShown;
}

void TestWalkFaults::backOfficeFault()
{
    QFETCH(int, fault);
    QFETCH(int, records);
    QFETCH(QString, page);
    QFETCH(QStringList, reasons);
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("faulty.csv"));
    const QString BaseURL = FOffice->BaseURL;
    if (page == ListPage) {
        // Before list page 2 reaches the back-office: the walk loads it ahead
        // while the last items of page 1 are still being answered.
        QVERIFY(FOffice->Fault(true, 2, fault == Gone ? QStringLiteral("down") : QStringLiteral("expire"),
                               fault == Gone ? 1000 : 1));
    } else {
        BeforeRequestAfter(*Form, records, [&] {
            if (fault == Gone)
                FOffice->Stop();
            else
                QVERIFY(FOffice->Expire());
        });
    }
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();

    // A walk that ends as finished with lines missing would report a failure as
    // success; one that goes on waiting with 処理中 would hide it.
    QVERIFY(WaitUntil([&] { return Form->StatusText() == Paused || Form->StatusText() == Finished; },
                      60000));
    QCOMPARE(Form->StatusText(), Paused);
    const QString Reason = Form->MessageText();
    // Item links may come in another letter case.
    QVERIFY2(Reason.contains(BaseURL + page, Qt::CaseInsensitive), qPrintable(Reason));
    for (const QString& Part : reasons)
        QVERIFY2(Reason.contains(Part), qPrintable(Reason));

    // The load already under way, and pages loaded ahead of it, may have been
    // answered before the fault.
    const QByteArray AfterFault = ReadFile(FileName);
    const qsizetype Written = CSVRecords(AfterFault).size();
    QVERIFY2(Written >= records
                 && Written <= records + PagesAheadFor(Form->WebBrowser1->PagesInFlight()),
             qPrintable(QString::number(Written)));
    QCOMPARE(AfterFault, ExpectedPrefix(ReadFile(FOffice->ExpectedCSV()), Written));

    if (fault == Gone) {
        // The back-office comes back (on another port, with no session).
        TFakeOffice::TOptions Options;
        Options.Items = Items;
        Options.PerPage = PerPage;
        Options.ExpectedDir = FExpected->path();
        FOffice = std::make_unique<TFakeOffice>();
        QVERIFY2(FOffice->Start(Options), qPrintable(FOffice->Error));
    }
    CheckWindowWorksOn(*Form);
}

void TestWalkFaults::faultsOnTheWay()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    // Long enough for any page that is answered; the one that hangs is held
    // until the end.
    Form->RMSItemWalk()->SetTimeLimit(4000);
    QVERIFY(FOffice->Fault(false, 3, QStringLiteral("status500")));
    QVERIFY(FOffice->Fault(true, 2, QStringLiteral("status500")));
    QVERIFY(FOffice->Fault(false, 5, QStringLiteral("dialogs")));
    QVERIFY(FOffice->Fault(false, 12, QStringLiteral("hang")));
    QStringList Reasons;
    connect(Form->RMSItemWalk(), &TRMSItemWalk::ReasonChanged, this, [&](const QString& AReason) {
        if (!AReason.isEmpty())
            Reasons << AReason;
    });
    // Once the last list page has been read the number of items is known.
    bool Shot = false;
    connect(Form->RMSItemWalk(), &TRMSItemWalk::ProgressChanged, this, [&] {
        if (!Shot && Form->ProgressBarWalk->isVisible() &&
            Form->RMSItemWalk()->Progress().LinesWritten >= 35) {
            Shot = true;
            QVERIFY2(Form->WalkText().contains(QStringLiteral("left")), qPrintable(Form->WalkText()));
            SaveShot(*Form, QStringLiteral("window-mid-walk.png"));
        }
    });

    const QString FileName = Path(QStringLiteral("faults.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Running, 10000));
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    QVERIFY(FOffice->Release());

    QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
    const QJsonObject Stats = FOffice->Stats();
    QCOMPARE(Stats.value(QStringLiteral("fault")).toInt(), 4);
    QCOMPARE(Stats.value(QStringLiteral("trap")).toInt(), 0); // confirm() was not accepted
    QVERIFY(Shot);
    const QString All = Reasons.join(u'\n');
    QVERIFY2(All.contains(QStringLiteral("did not finish loading within the time allowed (4 s)")),
             qPrintable(All));
    QVERIFY2(All.contains(QStringLiteral("Requesting it again")), qPrintable(All));
    QVERIFY2(Form->WalkText().startsWith(QStringLiteral("Lines written: 40.")),
             qPrintable(Form->WalkText()));
}

void TestWalkFaults::unreadablePages_data()
{
    // Each once, on its first load: a retry mends it.
    QTest::addColumn<bool>("listPage");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("fault");
    QTest::newRow("XML error document on an item page") << false << 3 << QStringLiteral("xml503");
    QTest::newRow("XML error document on a list page") << true << 2 << QStringLiteral("xml503");
    QTest::newRow("item page that navigates itself away while it is read")
        << false << 4 << QStringLiteral("replace");
    QTest::newRow("list page that navigates itself away while it is read")
        << true << 3 << QStringLiteral("replace");
}

// A document the walk cannot read as HTML, or that goes away while it is read, is
// a failed load of that page: requested again, and the file ends exactly as a
// walk without the fault writes it, with no error box on the way.
void TestWalkFaults::unreadablePages()
{
    QFETCH(bool, listPage);
    QFETCH(int, id);
    QFETCH(QString, fault);
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    // A snapshot lost with its page is given up on quickly.
    Form->RMSItemWalk()->SetTimeLimit(8000);
    QVERIFY(FOffice->Fault(listPage, id, fault));
    const QString FileName = Path(QStringLiteral("unreadable.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Running, 30000));
    QVERIFY(WaitUntil([&] { return Form->StatusText() != Running; }, WalkLimit));
    QVERIFY2(Form->StatusText() == Finished, qPrintable(Form->WalkText()));
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
    QCOMPARE(FOffice->Stats().value(QStringLiteral("fault")).toInt(), 1);
}

// Start from a page that is not an HTML document, on the file of a paused walk:
// refused with a message, and the paused walk keeps its journal and goes on.
void TestWalkFaults::startFromDocumentNotHTML()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("paused.csv"));
    BeforeRequestAfter(*Form, 5, [&] { QVERIFY(FOffice->Expire()); });
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Paused, 60000));

    QFile XML(Path(QStringLiteral("error.xml")));
    QVERIFY(XML.open(QIODevice::WriteOnly));
    XML.write("<?xml version=\"1.0\"?><error><code>503</code></error>\n");
    XML.close();
    const QString XMLURL = QUrl::fromLocalFile(XML.fileName()).toString();
    Form->WebBrowser1->Navigate(XMLURL);
    QVERIFY(WaitUntil([&] {
        const TDocumentPtr Document = Form->WebBrowser1->Document();
        return Document && !Document->isHTML && Document->URL == XMLURL;
    }, 30000));
    QTRY_COMPARE(Form->EditUrl->text(), XMLURL);
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox();
    QVERIFY2(Box.Text.contains(QStringLiteral("not an HTML document")), qPrintable(Box.Text));
    QCOMPARE(Form->StatusText(), Paused);

    // Away from the XML document first: the test's own helpers read pages as HTML.
    Form->WebBrowser1->Navigate(FOffice->LoginURL());
    QVERIFY(WaitUntil([&] {
        const TDocumentPtr Document = Form->WebBrowser1->Document();
        return Document && Document->isHTML;
    }, 30000));
    QVERIFY(SignIn(*Form, *FOffice));
    Form->ActionPlayContinue->trigger();
    QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
}

void TestWalkFaults::sessionEndsMidWalk()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    TRMSItemWalk* const Walk = Form->RMSItemWalk();
    bool Expired = false;
    connect(Walk, &TRMSItemWalk::ProgressChanged, this, [&] {
        if (!Expired && Walk->Progress().LinesWritten >= 5) {
            Expired = true;
            QVERIFY(FOffice->Expire());
        }
    });
    const QString FileName = Path(QStringLiteral("session.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();

    // The sign-in page comes in place of the next item: the walk pauses at once
    // and says why, naming both pages.
    QVERIFY(WaitForStatus(*Form, Paused, 60000));
    const QString Reason = Form->MessageText();
    QCOMPARE(Reason, Walk->Reason());
    QVERIFY2(Reason.contains(FOffice->LoginURL()), qPrintable(Reason));
    QVERIFY2(Reason.contains(Walk->PendingURL()), qPrintable(Reason));
    QVERIFY2(Walk->PendingURL().contains(QStringLiteral("/edit?"), Qt::CaseInsensitive),
             qPrintable(Walk->PendingURL()));
    // Item pages loaded ahead before the session ended are read as well.
    const QByteArray Expected = ReadFile(FOffice->ExpectedCSV());
    const qsizetype Written = CSVRecords(ReadFile(FileName)).size();
    QVERIFY2(Written >= 5 && Written <= 5 + PagesAheadFor(Form->WebBrowser1->PagesInFlight()),
             qPrintable(QString::number(Written)));
    QCOMPARE(ReadFile(FileName), ExpectedPrefix(Expected, Written));
    CheckReasonShownWhole(*Form);
    if (QTest::currentTestFailed())
        return;
    SaveShot(*Form, QStringLiteral("window-paused.png"));

    // The user signs in again in the window: those loads are no steps.
    QVERIFY(SignIn(*Form, *FOffice));
    QCOMPARE(Form->StatusText(), Paused);
    QCOMPARE(ReadFile(FileName), ExpectedPrefix(Expected, Written));

    Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    QTest::keyClick(Form.get(), Qt::Key_X, Qt::AltModifier);
    QVERIFY(WaitForStatus(*Form, Running, 10000));
    // The bar goes as the walk goes on.
    QVERIFY(Form->MessageBar1->isHidden());
    QCOMPARE(Form->MessageText(), QString());
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    QCOMPARE(ReadFile(FileName), Expected);
}

void TestWalkFaults::japaneseMessages()
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    InstallTranslations(*QCoreApplication::instance());
    const QString Reason = QCoreApplication::translate(
        "orvanta::TRMSItemWalk", "The page %1 was shown in place of %2, which the walk asked for: "
                                 "the sign-in page, perhaps. Sign in again, then press [続行].");
    QVERIFY2(Reason.contains(QStringLiteral(u"サインインし直してから［続行］を押してください。")),
             qPrintable(Reason));
    // Qt's own buttons too.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral(u"キャンセル"));

    // The captions and status texts stay as they are.
    TFormMain Form(FOffice->LoginURL());
    QCOMPARE(Form.ActionPlayContinue->text(), QStringLiteral(u"続行(&X)"));
    // 停止 with no walk changes nothing shown; with one it says 中止します。
    // (TestFormMain::stopDuringWalk).
    Form.ActionPlayStop->trigger();
    QCOMPARE(Form.StatusText(), QString());
    for (QTranslator* Translator : QCoreApplication::instance()->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(Translator);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

ORVANTA_GUI_TEST_MAIN(TestWalkFaults)
#include "tst_walkfaults.moc"
