// Picking a walk up where it was cut off: the window on real Qt WebEngine
// against the fake back-office. A walk stopped, or cut off with its window,
// goes on with 続行 from its journal: the file ends as an uncut walk leaves it,
// and no item whose line was in the file is asked of the back-office again. A
// file that lost lines the walk recorded goes back to its last whole line; one
// changed otherwise is refused and left as it is, and so is a second walk to
// the file of one that runs.

#include "GuiTestSupport.h"
#include "UnitFormMain.h"
#include "WalkJournal.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

const QString Running = QStringLiteral(u"処理中");
const QString Finished = QStringLiteral(u"終了しました。");
const QString Stopped = QStringLiteral(u"中止します。");
const QString Paused = QStringLiteral(u"一時停止");

// 4 list pages of 10: a cut after 10 lines falls before the load of a list
// page, one after 5 lines before the load of an item page.
constexpr int Items = 40;
constexpr int PerPage = 10;
// How long a whole walk may take before it counts as stuck: on a busy shared
// machine a page load can take seconds.
constexpr int WalkLimit = 600000;

// Requests of each item page by id, as the back-office counted them.
QJsonObject ItemRequests(const TFakeOffice& AOffice)
{
    return AOffice.Stats().value(QStringLiteral("items")).toObject();
}

bool WriteFile(const QString& AFileName, const QByteArray& ABytes)
{
    QFile File(AFileName);
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate) && File.write(ABytes) == ABytes.size();
}

// The child of killedMidWalk: a window signed in to the back-office at ABaseURL
// walks to AFileName. Inside the step after its ARecords-th line it says "cut"
// and waits there, no later step running, until it is killed.
int WalkUntilKilled(const QString& ABaseURL, const QString& AFileName, int ARecords)
{
    TFakeOffice Office;
    Office.BaseURL = ABaseURL;
    auto Form = OpenWindow(Office);
    if (!Form)
        return 2;
    AfterRecords(*Form, AFileName, ARecords, [](const QByteArray&) {
        std::puts("cut");
        std::fflush(stdout);
        char Byte;
        while (::read(STDIN_FILENO, &Byte, 1) > 0) {
        }
        std::_Exit(3);
    });
    ChooseSaveFile(*Form, AFileName);
    Form->ActionPlayStart->trigger();
    WaitUntil([] { return false; }, WalkLimit);
    return 4;
}

} // namespace

class TestResume final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stopThenContinue_data();
    void stopThenContinue();
    void windowClosedMidWalk();
    void severalWalksCutOff();
    void killedMidWalk_data();
    void killedMidWalk();
    void fileChangedSince_data();
    void fileChangedSince();
    void linesAfterTheRecords_data();
    void linesAfterTheRecords();
    void oneWalkPerFile();

private:
    // A shown window signed in to FOffice, on the first list page.
    std::unique_ptr<TFormMain> SignedInWindow();
    // Starts a walk to AFileName in AForm and runs AOnCut after ARecords lines;
    // true once AForm's walk is no longer running or the window is gone.
    bool WalkUntil(std::unique_ptr<TFormMain>& AForm, const QString& AFileName, int ARecords,
                      const std::function<void()>& AOnCut);
    // 続行 in AForm picks the walk up and finishes it: the file is the expected
    // file; the AJournaled items whose lines were in the file the walk was picked
    // up from were asked for once, before the cut, and every other item at least
    // once after it.
    void CheckPickedUp(TFormMain& AForm, const QString& AFileName, qsizetype AJournaled);

    QString Path(const QString& AName) const { return FFiles->filePath(AName); }

    std::unique_ptr<TFakeOffice> FOffice;
    std::unique_ptr<QTemporaryDir> FExpected;
    std::unique_ptr<QTemporaryDir> FFiles;
    std::unique_ptr<TMessageBoxCatcher> FBoxes;
    QByteArray FExpectedCSV;
};

void TestResume::initTestCase()
{
    // The messages are checked in English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestResume::init()
{
    // Every test begins with no walk to pick up.
    QVERIFY(QDir(TWalkJournal::DefaultFolder()).removeRecursively());
    FExpected = std::make_unique<QTemporaryDir>();
    FFiles = std::make_unique<QTemporaryDir>();
    QVERIFY(FExpected->isValid() && FFiles->isValid());
    FOffice = std::make_unique<TFakeOffice>();
    TFakeOffice::TOptions Options;
    Options.Items = Items;
    Options.PerPage = PerPage;
    Options.ExpectedDir = FExpected->path();
    QVERIFY2(FOffice->Start(Options), qPrintable(FOffice->Error));
    FExpectedCSV = ReadFile(FOffice->ExpectedCSV());
    QVERIFY(!FExpectedCSV.isEmpty());
    FBoxes = std::make_unique<TMessageBoxCatcher>();
}

void TestResume::cleanup()
{
    const bool NoUnexpectedBox = FBoxes->NoneUntaken();
    FBoxes.reset();
    FOffice.reset();
    FFiles.reset();
    FExpected.reset();
    QVERIFY(NoUnexpectedBox);
}

std::unique_ptr<TFormMain> TestResume::SignedInWindow()
{
    return OpenWindow(*FOffice);
}

bool TestResume::WalkUntil(std::unique_ptr<TFormMain>& AForm, const QString& AFileName,
                           int ARecords, const std::function<void()>& AOnCut)
{
    bool Cut = false;
    AfterRecords(*AForm, AFileName, ARecords, [&](const QByteArray&) {
        Cut = true;
        AOnCut();
    });
    ChooseSaveFile(*AForm, AFileName);
    AForm->ActionPlayStart->trigger();
    return WaitUntil([&] { return Cut; }, WalkLimit)
           && WaitUntil([&] { return !AForm || AForm->StatusText() != Running; }, 60000);
}

void TestResume::CheckPickedUp(TFormMain& AForm, const QString& AFileName, qsizetype AJournaled)
{
    // Requests asked for before the cut may still be counted after Before: only
    // an item counted before Before and never since is taken as journaled.
    const QJsonObject Before = ItemRequests(*FOffice);
    AForm.ActionPlayContinue->trigger();
    QCOMPARE(AForm.StatusText(), Running);
    QVERIFY(WaitForStatus(AForm, Finished, WalkLimit));
    QCOMPARE(ReadFile(AFileName), FExpectedCSV);

    const QJsonObject After = ItemRequests(*FOffice);
    QCOMPARE(After.size(), Items);
    qsizetype NotAskedAgain = 0;
    for (auto It = After.begin(); It != After.end(); ++It) {
        const int Total = It.value().toInt();
        if (Total == Before.value(It.key()).toInt()) {
            ++NotAskedAgain;
            QVERIFY2(Total == 1, qPrintable(It.key()));
        } else {
            // At most once before the cut (asked for, or loaded ahead), and once after.
            QVERIFY2(Total <= 2, qPrintable(It.key()));
        }
    }
    // A line not in the file needed a request after the cut; a line in it none.
    QCOMPARE(NotAskedAgain, AJournaled);
    // The walk ended with its journal: there is nothing left to pick up.
    AForm.ActionPlayContinue->trigger();
    QCOMPARE(AForm.StatusText(), Finished);
    QCOMPARE(ReadFile(AFileName), FExpectedCSV);
}

void TestResume::stopThenContinue_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("before an item page") << 5;
    QTest::newRow("before a list page") << PerPage;
}

void TestResume::stopThenContinue()
{
    QFETCH(int, records);
    auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("stopped.csv"));
    QVERIFY(WalkUntil(Form, FileName, records, [&] { Form->ActionPlayStop->trigger(); }));
    QCOMPARE(Form->StatusText(), Stopped);
    const QByteArray AtStop = ReadFile(FileName);
    QCOMPARE(AtStop, ExpectedPrefix(FExpectedCSV, records));

    // Later: the page the walk had asked for has come and gone meanwhile, and
    // the user has browsed elsewhere.
    QVERIFY(OpenPage(*Form, FOffice->FirstListURL()));
    QCOMPARE(ReadFile(FileName), AtStop);
    CheckPickedUp(*Form, FileName, records);
}

void TestResume::windowClosedMidWalk()
{
    const int Records = 7;
    auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("closed.csv"));
    // Closed as the walk runs: no Stop, the page asked for still loading.
    QVERIFY(WalkUntil(Form, FileName, Records, [&] {
        QMetaObject::invokeMethod(
            this, [&] { Form.reset(); }, Qt::QueuedConnection);
    }));
    QVERIFY(!Form);
    const QByteArray AtClose = ReadFile(FileName);
    QCOMPARE(AtClose, ExpectedPrefix(FExpectedCSV, Records));

    // The next line, appended by another program: it looks like the walk's own,
    // but the walk never announced it, so it is not cut. The box says where the
    // walk's last line ends and what follows.
    const QByteArray Next = ExpectedPrefix(FExpectedCSV, Records + 1).mid(AtClose.size());
    QVERIFY(Next.endsWith("\r\n"));
    QVERIFY(WriteFile(FileName, AtClose + Next));

    // A new window, as at the program's next start: it signs in afresh.
    Form = SignedInWindow();
    QVERIFY(Form);
    QSignalSpy Requested(Form->RMSItemWalk(), &TRMSItemWalk::Requested);
    Form->ActionPlayContinue->trigger();
    // A whole line past the journal's records: the user is asked first, and the
    // file is left alone unless told otherwise.
    QCOMPARE(FBoxes->WaitForBox(10000).Icon, QMessageBox::Question);
    const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox(10000);
    QCOMPARE(Box.Icon, QMessageBox::Critical);
    for (const QString& Told :
         {QStringLiteral("\"%1\"").arg(FileName),
          QStringLiteral("line %1, which ends at byte %2").arg(Records).arg(AtClose.size()),
          QString::fromUtf8(Next.left(Next.indexOf(','))), QStringLiteral("power cut")})
        QVERIFY2(Box.Text.contains(Told), qPrintable(Box.Text));
    QCOMPARE(ReadFile(FileName), AtClose + Next);
    QCOMPARE(Requested.count(), 0);

    // Removed as the box says, the walk goes on.
    QVERIFY(WriteFile(FileName, AtClose));
    CheckPickedUp(*Form, FileName, Records);
}

// Two walks cut off by closing their windows: 続行 in the next window asks
// which to pick up, the one written last first, and picks up the one chosen;
// the other waits, untouched, and is then picked up without a question.
void TestResume::severalWalksCutOff()
{
    const QString Older = Path(QStringLiteral("older.csv"));
    const QString Newer = Path(QStringLiteral("newer.csv"));
    const int Records[2] = {3, 5};
    std::unique_ptr<TFormMain> Form;
    for (int Walk = 0; Walk < 2; ++Walk) {
        Form = SignedInWindow();
        QVERIFY(Form);
        QVERIFY(WalkUntil(Form, Walk == 0 ? Older : Newer, Records[Walk], [&] {
            QMetaObject::invokeMethod(
                this, [&] { Form.reset(); }, Qt::QueuedConnection);
        }));
        QVERIFY(!Form);
    }
    const QByteArray NewerAtClose = ReadFile(Newer);
    QCOMPARE(NewerAtClose, ExpectedPrefix(FExpectedCSV, Records[1]));

    Form = SignedInWindow();
    QVERIFY(Form);
    FBoxes->AnswerItem = QDir::toNativeSeparators(Older);
    Form->ActionPlayContinue->trigger();
    const TMessageBoxCatcher::TBox Choice = FBoxes->WaitForBox(10000);
    QCOMPARE(Choice.Buttons.size(), 2);
    QVERIFY2(Choice.Buttons.at(0).startsWith(QDir::toNativeSeparators(Newer)),
             qPrintable(Choice.Buttons.join(u'|')));
    QVERIFY2(Choice.Buttons.at(1).startsWith(QDir::toNativeSeparators(Older)),
             qPrintable(Choice.Buttons.join(u'|')));
    QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));
    QCOMPARE(ReadFile(Older), FExpectedCSV);
    QCOMPARE(ReadFile(Newer), NewerAtClose);

    Form->ActionPlayContinue->trigger();
    QCOMPARE(Form->StatusText(), Running);
    QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));
    QCOMPARE(ReadFile(Newer), FExpectedCSV);
    QCOMPARE(FBoxes->Untaken().size(), 0);
}

void TestResume::killedMidWalk_data()
{
    QTest::addColumn<bool>("lastLineLost");
    QTest::newRow("the file's last line lost") << true;
    QTest::newRow("a line appended by hand") << false;
}

// The window in a process of its own, killed inside the step after the walk's
// Records-th line: as at a crash, nothing of the program's own ending runs.
void TestResume::killedMidWalk()
{
    QFETCH(bool, lastLineLost);
    const int Records = 7;
    const QString FileName = Path(QStringLiteral("killed.csv"));
    QProcess Child;
    Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--walk-until"), FOffice->BaseURL, FileName,
                 QString::number(Records)});
    QVERIFY(Child.waitForStarted());
    QVERIFY(WaitUntil([&] { return Child.canReadLine() || Child.state() != QProcess::Running; },
                      WalkLimit));
    QCOMPARE(Child.readLine().trimmed(), QByteArray("cut"));
    Child.kill();
    QVERIFY(Child.waitForFinished(60000));
    const QByteArray AtKill = ReadFile(FileName);
    QCOMPARE(AtKill, ExpectedPrefix(FExpectedCSV, Records));

    auto Form = SignedInWindow();
    QVERIFY(Form);
    if (lastLineLost) {
        // As after a power cut: the journal recorded a line that the file lost.
        // The walk goes back to the line before it.
        QVERIFY(WriteFile(FileName, ExpectedPrefix(FExpectedCSV, Records - 1)));
        CheckPickedUp(*Form, FileName, Records - 1);
        return;
    }
    const QByteArray Changed = AtKill + "a note, by hand\r\n";
    QVERIFY(WriteFile(FileName, Changed));
    QSignalSpy Requested(Form->RMSItemWalk(), &TRMSItemWalk::Requested);
    Form->ActionPlayContinue->trigger();
    QCOMPARE(FBoxes->WaitForBox(10000).Icon, QMessageBox::Question);
    const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox(10000);
    QCOMPARE(Box.Title, QStringLiteral("Orvanta"));
    QCOMPARE(Box.Icon, QMessageBox::Critical);
    for (const QString& Told :
         {QStringLiteral("\"%1\"").arg(FileName),
          QStringLiteral("line %1, which ends at byte %2").arg(Records).arg(AtKill.size()),
          QStringLiteral("(item a note)")})
        QVERIFY2(Box.Text.contains(Told), qPrintable(Box.Text));
    QCOMPARE(ReadFile(FileName), Changed);
    QCOMPARE(Requested.count(), 0);
    QCOMPARE(Form->StatusText(), QString());
}

void TestResume::fileChangedSince_data()
{
    // What the walk recorded and the file lost is read again; a file that is
    // not what the walk wrote, up to some line, is refused.
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("reason"); // empty: picked up
    QTest::newRow("a byte of the last line") << 0 << QStringLiteral("was changed since");
    QTest::newRow("shortened by a byte") << 1 << QString();
    QTest::newRow("shortened by a line") << 2 << QString();
    QTest::newRow("a part line added") << 3 << QStringLiteral("lines the walk did not record");
    // A walk whose file is gone cannot go on: its journal is moved aside, once,
    // and no longer stands in the way of another walk.
    QTest::newRow("removed") << 4 << QStringLiteral("no longer exists");
}

void TestResume::fileChangedSince()
{
    QFETCH(int, change);
    QFETCH(QString, reason);
    const int Records = 5;
    auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("changed.csv"));
    QVERIFY(WalkUntil(Form, FileName, Records, [&] { Form->ActionPlayStop->trigger(); }));
    QByteArray Contents = ReadFile(FileName);
    QCOMPARE(Contents, ExpectedPrefix(FExpectedCSV, Records));
    switch (change) {
    case 0:
        Contents[Contents.size() - 3] = Contents.at(Contents.size() - 3) == 'x' ? 'y' : 'x';
        break;
    case 1:
        Contents.chop(1);
        break;
    case 2:
        Contents = ExpectedPrefix(FExpectedCSV, Records - 1);
        break;
    case 3:
        Contents += "x,y";
        break;
    }
    if (change == 4) {
        QVERIFY(QFile::remove(FileName));
    } else {
        QFile File(FileName);
        QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(File.write(Contents), Contents.size());
    }
    if (reason.isEmpty()) {
        // Back to the last whole line: the lost line's item is read again.
        CheckPickedUp(*Form, FileName, Records - 1);
        return;
    }
    QSignalSpy Requested(Form->RMSItemWalk(), &TRMSItemWalk::Requested);

    // Refused with a box that names the file and says how it changed, as often
    // as it is asked; nothing is requested, the file stays as it is.
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        Form->ActionPlayContinue->trigger();
        const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox(10000);
        QCOMPARE(Box.Title, QStringLiteral("Orvanta"));
        QCOMPARE(Box.Icon, QMessageBox::Critical);
        QVERIFY2(Box.Text.contains(QStringLiteral("\"%1\"").arg(FileName)), qPrintable(Box.Text));
        QVERIFY2(Box.Text.contains(reason), qPrintable(Box.Text));
        QCOMPARE(Form->StatusText(), Stopped);
        QCOMPARE(QFile::exists(FileName), change != 4);
        if (change != 4)
            QCOMPARE(ReadFile(FileName), Contents);
    }
    QCOMPARE(Requested.count(), 0);

    // A new walk writes the file afresh.
    ChooseSaveFile(*Form, FileName);
    QVERIFY(OpenPage(*Form, FOffice->FirstListURL()));
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));
    QCOMPARE(ReadFile(FileName), FExpectedCSV);
}

void TestResume::linesAfterTheRecords_data()
{
    QTest::addColumn<bool>("cut");
    QTest::newRow("cut them and go on") << true;
    QTest::newRow("leave the file alone") << false;
}

void TestResume::linesAfterTheRecords()
{
    QFETCH(bool, cut);
    const int Records = 5;
    auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("added.csv"));
    QVERIFY(WalkUntil(Form, FileName, Records, [&] { Form->ActionPlayStop->trigger(); }));
    const QByteArray Contents = ReadFile(FileName);
    QCOMPARE(Contents, ExpectedPrefix(FExpectedCSV, Records));
    // Two whole lines after the journal's last record, as a power cut that lost
    // their records leaves them, or as someone adds them by hand.
    const QByteArray Changed = ExpectedPrefix(FExpectedCSV, Records + 2);
    {
        QFile File(FileName);
        QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(File.write(Changed), Changed.size());
    }
    const auto CheckAsked = [&](const TMessageBoxCatcher::TBox& ABox) {
        QCOMPARE(ABox.Icon, QMessageBox::Question);
        for (const QString& Told :
             {QStringLiteral("\"%1\"").arg(FileName), QStringLiteral("line %1 (item ").arg(Records + 1),
              QStringLiteral("line %1 (item ").arg(Records + 2)})
            QVERIFY2(ABox.Text.contains(Told), qPrintable(ABox.Text));
        QCOMPARE(ABox.Buttons.size(), 2);
    };
    FBoxes->AnswerButton = cut ? QStringLiteral("CutButton") : QStringLiteral("LeaveButton");
    if (cut) {
        CheckPickedUp(*Form, FileName, Records);
        CheckAsked(FBoxes->WaitForBox(10000));
        return;
    }
    QSignalSpy Requested(Form->RMSItemWalk(), &TRMSItemWalk::Requested);
    Form->ActionPlayContinue->trigger();
    CheckAsked(FBoxes->WaitForBox(10000));
    // Left alone: the pick-up is refused, the file stays byte for byte.
    const TMessageBoxCatcher::TBox Refusal = FBoxes->WaitForBox(10000);
    QCOMPARE(Refusal.Icon, QMessageBox::Critical);
    QVERIFY2(Refusal.Text.contains(QStringLiteral("did not record")), qPrintable(Refusal.Text));
    QCOMPARE(ReadFile(FileName), Changed);
    QCOMPARE(Form->StatusText(), Stopped);
    QCOMPARE(Requested.count(), 0);
}

void TestResume::oneWalkPerFile()
{
    const int Records = 5;
    auto First = SignedInWindow();
    QVERIFY(First);
    const QString FileName = Path(QStringLiteral("shared.csv"));
    // The session ends under the walk: it pauses, and holds its file meanwhile.
    QVERIFY(WalkUntil(First, FileName, Records, [&] { QVERIFY(FOffice->Expire()); }));
    QCOMPARE(First->StatusText(), Paused);
    const QByteArray AtPause = ReadFile(FileName);
    QVERIFY(AtPause.startsWith(ExpectedPrefix(FExpectedCSV, Records)));

    auto Second = SignedInWindow();
    QVERIFY(Second);
    // A new walk to the file, and picking up the walk that runs to it.
    ChooseSaveFile(*Second, FileName);
    Second->ActionPlayStart->trigger();
    TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox(30000);
    QVERIFY2(Box.Text.contains(QStringLiteral("Another walk is writing to the file \"%1\"")
                                   .arg(FileName)),
             qPrintable(Box.Text));
    // A walk running elsewhere is none this window can pick up: 続行 is disabled.
    QVERIFY(!Second->ActionPlayContinue->isEnabled());
    QCOMPARE(Second->StatusText(), QString());
    QCOMPARE(ReadFile(FileName), AtPause);
    QCOMPARE(First->StatusText(), Paused);

    // The walk that holds the file goes on untouched by them.
    QVERIFY(SignIn(*First, *FOffice));
    First->ActionPlayContinue->trigger();
    QVERIFY(WaitForStatus(*First, Finished, WalkLimit));
    QCOMPARE(ReadFile(FileName), FExpectedCSV);

    // Once it has ended, the file is free for a walk of the other window.
    Second->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Second, Finished, WalkLimit));
    QCOMPARE(ReadFile(FileName), FExpectedCSV);
}

int main(int argc, char* argv[])
{
    // Folders of this process alone, so that two runs at once never share a walk
    // journal, settings or a browser profile; a child walks in its parent's.
    const bool IsChild = argc == 5 && qstrcmp(argv[1], "--walk-until") == 0;
    QTemporaryDir Folders;
    if (!Folders.isValid())
        return 1;
    for (const char* Name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString Folder = Folders.filePath(QString::fromLatin1(Name));
        if (IsChild)
            break;
        if (!QDir().mkpath(Folder))
            return 1;
        qputenv(Name, QFile::encodeName(Folder));
    }
    orvanta::test::PrepareGuiTestProcess();
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    if (IsChild)
        return WalkUntilKilled(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                               QString::fromLocal8Bit(argv[4]).toInt());
    TestResume Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_resume.moc"
