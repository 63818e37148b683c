// The unattended export under a seeded schedule of faults and kills: each seed
// plays a few nights of `--export FILE --changes REPORT` against the fake
// back-office. Each night's runs meet faults the back-office's schedule sets
// (see /__control/schedule in tests/fakeoffice), some are killed (SIGKILL) or
// ended (SIGTERM, SIGINT, SIGHUP, now and then a second signal while ending)
// after a number of page requests the seed chooses, and the night ends with
// the first run that exits 0; a run on a healthy back-office must. After every
// run, what the README promises is checked: the exit status, FILE yesterday's
// or tonight's and whole, its mode kept, the next run going on where the last
// one stopped (no item page it wrote a line for requested again, the pending
// one aside), and the change report against what the back-office itself
// changed since the last export.
//
// The edges (the table of `edges`, and the random seeds): cuts in the finish
// (SoakCut.cpp ends the program at a named call: after the previous export's
// copy, after FILE.part's rename onto FILE, before and after the journal
// goes), FILE and FILE.part removed, replaced by a newer export or made
// read-only between two runs, signals, sign-in forms with 401 and 403, three
// and four pages in flight; `twoProfiles` runs two exports onto one FILE at
// once, the first held at a hung item page or stopped (SIGSTOP) in its finish.
//
// ORVANTA_SOAK_SEED=S runs seed S alone, with the edges as random seeds run
// (ORVANTA_SOAK_EDGES=0: without, as the fixed seeds run);
// ORVANTA_SOAK_SECONDS=N runs every fixed seed and edge, then random seeds for
// N seconds, printing each; ORVANTA_SOAK_KNOWN=1 also runs the seeds and edges
// kept aside for faults already known (none today).

#include "ExportTarget.h"
#include "GuiTestSupport.h"
#include "PreviousExport.h"
#include "ProgramFolders.h"
#include "UnitFormMain.h"
#include "browser/BrowserProfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <sys/stat.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// The exit statuses of the README, by the cause that ended an export: a fault
// that outlasted the retries and the patience, on the start page, another list
// page or an item page. A fault that a retry or the patience mends is no cause:
// 0. An item gone on every request is skipped (0, listed on stderr).
struct TCause {
    const char* Kind;
    int Start;
    int List;
    int Item;
};
constexpr TCause ExitStatuses[] = {
    {"status500", 1, 1, 1},  // an outage
    {"xml503", 1, 1, 1},     // maintenance, in XML
    {"status429", 1, 1, 1},  // refused for good
    {"hang", 1, 1, 1},       // past the time limit every time
    {"gone", 1, 1, 0},       // 404: a list page is never skipped, an item is
    {"gone410", 1, 1, 0},    // 410 likewise
    {"signin", 3, 3, 3},     // the sign-in form under the page's own address
    {"signin401", 3, 3, 3},  // the same with 401, no HTTP log-in asked for
    {"signin403", 3, 3, 3},  // the same with 403
    {"signinpage", 3, 3, 3}, // sent to the sign-in page
    {"basicauth", 3, 3, 3},  // an HTTP log-in asked for
};

// The walk's pauses, short: one retry at once, a time limit of seconds and a
// patience of seconds, so that a mended fault costs seconds and a lasting one
// ends the export within a minute.
constexpr int TimeLimit = 4;     // s
constexpr double Patience = 3.0; // s
// A run that has not ended by then hangs: a lasting fault ends one within a
// minute even on a busy machine.
constexpr int RunLimit = 150; // s

struct TFault {
    QString Page; // "list" or "item"
    int Id = 0;
    QString Kind;
    int Count = 0;
    bool Lasting = false;
};

// The moments of the finish a run can be cut at, as SoakCut.cpp names them
// (FILE is items.csv, REPORT changes.csv).
struct TCutPoint {
    const char* Name;
    const char* Call;
};
constexpr TCutPoint CutPoints[] = {
    {"cut after the copy of the previous export", "after-rename:/items.previous.csv"},
    {"cut after FILE.part's rename onto FILE", "after-rename:/items.csv"},
    {"cut before the journal goes", "before-unlink:.walk"},
    {"cut after the journal goes", "after-unlink:.walk"},
};
constexpr int CutPointCount = int(std::size(CutPoints));

// What another program does to FILE or FILE.part between two runs, while a walk
// to pick up waits.
enum class TBetween {
    None,
    FileRemoved,
    FileNewer,
    FileReadOnly,
    PartRemoved,
    PartNewer,
    PartReadOnly
};
constexpr int BetweenCount = 7;

const char* BetweenName(TBetween ABetween) {
    switch (ABetween) {
    case TBetween::None:
        break;
    case TBetween::FileRemoved:
        return "FILE removed";
    case TBetween::FileNewer:
        return "FILE replaced by a newer export";
    case TBetween::FileReadOnly:
        return "FILE made read-only";
    case TBetween::PartRemoved:
        return "FILE.part removed";
    case TBetween::PartNewer:
        return "FILE.part replaced by a newer export";
    case TBetween::PartReadOnly:
        return "FILE.part made read-only";
    }
    return "";
}

// One run and what happens to it besides the faults.
struct TRun {
    QList<TFault> Faults;
    int Signal = 0; // SIGKILL, SIGTERM, SIGINT or SIGHUP once KillAfter page requests are served
    int SecondSignal = 0; // sent once the first was taken, while the program ends
    int KillAfter = 0;
    bool StartGiven = true;
    int Cut = -1; // into CutPoints: the finish is cut there
    TBetween Between = TBetween::None;
};

struct TOutcome {
    bool Killed = false; // the signal was sent, or the cut made
    QString CutAt;       // the call the cut came at, as SoakCut.cpp marks it
    bool Crashed = false;
    int ExitCode = -1;
    QByteArray Errors;
    QStringList FaultsServed;
    QMap<int, int> ItemRequests; // item pages requested, by id
    QString Trouble;             // the driver's own, when the run could not be made
};

const char* SignalName(int ASignal) {
    switch (ASignal) {
    case SIGKILL:
        return "SIGKILL";
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    }
    return "a signal";
}

QByteArray Control(const QString& AURL, bool* AOk) {
    QNetworkAccessManager Manager;
    QNetworkRequest Request{QUrl(AURL)};
    Request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* Reply = Manager.post(Request, QByteArray());
    QEventLoop Loop;
    QObject::connect(Reply, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &Loop, &QEventLoop::quit);
    Loop.exec();
    *AOk = Reply->isFinished() && Reply->error() == QNetworkReply::NoError;
    const QByteArray Body = *AOk ? Reply->readAll() : QByteArray();
    delete Reply;
    return Body;
}

// Whether AProcess has ended within AMilliseconds. QProcess::waitForFinished
// says false for a process that has ended already: its end may have been met
// in an event loop meanwhile (each request to the fake back-office runs one).
bool HasEnded(QProcess& AProcess, int AMilliseconds) {
    return AProcess.state() == QProcess::NotRunning || AProcess.waitForFinished(AMilliseconds) ||
           AProcess.state() == QProcess::NotRunning;
}

// Whether the process APid has the signal ASignal pending, by /proc: once it
// has not, the signal was taken (its handler ran).
bool SignalPending(qint64 APid, int ASignal) {
    QFile Status(QStringLiteral("/proc/%1/status").arg(APid));
    if (!Status.open(QIODevice::ReadOnly))
        return false;
    const quint64 Bit = quint64(1) << (ASignal - 1);
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith("ShdPnd:") || Line.startsWith("SigPnd:"))
            if (Line.mid(7).trimmed().toULongLong(nullptr, 16) & Bit)
                return true;
    return false;
}

// The main thread's stack of the hung process APid, when gdb is there to show it.
QString Backtrace(qint64 APid) {
    QProcess Gdb;
    Gdb.setProcessChannelMode(QProcess::MergedChannels);
    Gdb.start(QStringLiteral("gdb"),
              {QStringLiteral("-p"), QString::number(APid), QStringLiteral("-batch"),
               QStringLiteral("-ex"), QStringLiteral("thread apply 1 bt 40")});
    if (!Gdb.waitForStarted(10000))
        return QStringLiteral("(no gdb to show where it waits)");
    if (!Gdb.waitForFinished(120000)) {
        Gdb.kill();
        Gdb.waitForFinished(10000);
    }
    QStringList Frames;
    for (const QString& Line : QString::fromLocal8Bit(Gdb.readAll()).split(QLatin1Char('\n')))
        if (Line.startsWith(QLatin1Char('#')) || Line.startsWith(u"Thread "))
            Frames << Line;
    return QStringLiteral("where it waits:\n") + Frames.join(QLatin1Char('\n'));
}

QString Describe(const TRun& ARun) {
    QStringList Parts;
    if (ARun.Between != TBetween::None)
        Parts << QStringLiteral("before it %1").arg(QLatin1StringView(BetweenName(ARun.Between)));
    for (const TFault& Fault : ARun.Faults)
        Parts << QStringLiteral("%1 %2 %3 x%4")
                     .arg(Fault.Kind, Fault.Page)
                     .arg(Fault.Id)
                     .arg(Fault.Lasting ? QStringLiteral("lasting") : QString::number(Fault.Count));
    if (ARun.Faults.isEmpty())
        Parts << QStringLiteral("healthy");
    if (ARun.Signal != 0)
        Parts << QStringLiteral("%1%2 after %3 page requests")
                     .arg(QLatin1StringView(SignalName(ARun.Signal)),
                          ARun.SecondSignal != 0
                              ? QStringLiteral(" then %1")
                                    .arg(QLatin1StringView(SignalName(ARun.SecondSignal)))
                              : QString())
                     .arg(ARun.KillAfter);
    if (ARun.Cut >= 0)
        Parts << QLatin1StringView(CutPoints[ARun.Cut].Name);
    if (!ARun.StartGiven)
        Parts << QStringLiteral("no --start");
    return Parts.join(QStringLiteral(", "));
}

QString ItemKey(int AId) {
    return QStringLiteral("id=%1").arg(AId, 5, 10, QLatin1Char('0'));
}

// The mng_number of each record, as the fake back-office writes them ("shop-00007").
QList<int> RecordIds(const QByteArray& AContents) {
    QList<int> Ids;
    for (const QString& Record : CSVRecords(AContents))
        Ids << Record.section(QLatin1Char(','), 0, 0).mid(5).toInt();
    return Ids;
}

// The items whose lines a cut-off walk has surely written to AContents: its
// whole lines but the last, which may be the one still pending.
QSet<int> WrittenIds(const QByteArray& AContents) {
    QList<int> Ids = RecordIds(AContents);
    if (!AContents.endsWith("\r\n") && !Ids.isEmpty())
        Ids.removeLast();
    if (!Ids.isEmpty())
        Ids.removeLast();
    return QSet<int>(Ids.begin(), Ids.end());
}

// The records by item id, as the back-office has them.
using TRecords = QMap<int, QStringList>;

TRecords ById(const QList<QStringList>& ARecords) {
    TRecords Result;
    for (const QStringList& Record : ARecords)
        Result.insert(Record.value(0).mid(5).toInt(), Record);
    return Result;
}

int Mode(const QString& AFileName) {
    struct stat Status;
    return ::stat(QFile::encodeName(AFileName).constData(), &Status) == 0
               ? int(Status.st_mode & 07777)
               : -1;
}

// Whether a FILE now of mode ANow kept the mode of the file it replaced
// (ABefore; -1: none), or, new, is for its owner's eyes alone.
bool ModeKept(int ANow, int ABefore) {
    return ABefore >= 0 ? ANow == ABefore : ANow >= 0 && (ANow & ~0600) == 0;
}

QString ModeWanted(int ABefore) {
    return ABefore >= 0 ? QStringLiteral("%1").arg(ABefore, 4, 8, QLatin1Char('0'))
                        : QStringLiteral("0600 or less");
}

// Writes AContents to AFileName under a new inode, as another program that
// saves a file whole does.
bool PutFile(const QString& AFileName, const QByteArray& AContents) {
    const QString Staged = AFileName + QStringLiteral(".staged");
    QFile Out(Staged);
    if (!Out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        Out.write(AContents) != AContents.size())
        return false;
    Out.close();
    return QFile::setPermissions(Staged, QFile::ReadOwner | QFile::WriteOwner) &&
           ::rename(QFile::encodeName(Staged).constData(),
                    QFile::encodeName(AFileName).constData()) == 0;
}

// What the change report must hold, from the back-office's records of the
// export it compares against (AOld) and of tonight's (ANew): one "number
// change field" entry per row.
QSet<QString> ExpectedChanges(const QStringList& AColumns, const TRecords& AOld,
                              const TRecords& ANew) {
    QSet<QString> Rows;
    for (auto New = ANew.begin(); New != ANew.end(); ++New) {
        const auto Old = AOld.constFind(New.key());
        if (Old == AOld.end()) {
            Rows << New->value(0) + QStringLiteral(" added ");
            continue;
        }
        for (qsizetype Column = 0; Column < AColumns.size(); ++Column)
            if (Old->value(Column) != New->value(Column))
                Rows << New->value(0) + QStringLiteral(" changed ") + AColumns.at(Column);
    }
    for (auto Old = AOld.begin(); Old != AOld.end(); ++Old)
        if (!ANew.contains(Old.key()))
            Rows << Old->value(0) + QStringLiteral(" removed ");
    return Rows;
}

// The rows of a change report, as ExpectedChanges gives them. Numbers, kinds
// and field names hold no comma or quote.
QSet<QString> ReportedChanges(const QByteArray& AReport) {
    QSet<QString> Rows;
    for (const QString& Record : CSVRecords(AReport))
        Rows << Record.section(QLatin1Char(','), 0, 0) + QLatin1Char(' ') +
                    Record.section(QLatin1Char(','), 1, 1) + QLatin1Char(' ') +
                    Record.section(QLatin1Char(','), 2, 2);
    return Rows;
}

// The program cut (SIGKILL) or stopped (SIGSTOP, AStop) at the call ACut of
// CutPoints, marking AMark first (see SoakCut.cpp).
void AddCut(QProcessEnvironment& AEnvironment, int ACut, const QString& AMark, bool AStop) {
    AEnvironment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORVANTA_SOAK_CUT_LIBRARY));
    AEnvironment.insert(QStringLiteral("ORVANTA_SOAK_CUT"),
                        QLatin1StringView(CutPoints[ACut].Call));
    AEnvironment.insert(QStringLiteral("ORVANTA_SOAK_CUT_MARK"), AMark);
    if (AStop)
        AEnvironment.insert(QStringLiteral("ORVANTA_SOAK_CUT_STOP"), QStringLiteral("1"));
    // A sanitized program wants its runtime first; the cut's library is not
    // instrumented and takes nothing from it.
    AEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                        AEnvironment.value(QStringLiteral("ASAN_OPTIONS")) +
                            QStringLiteral(":verify_asan_link_order=0"));
}

// Whether the process APid is stopped (by SIGSTOP), by /proc.
bool Stopped(qint64 APid) {
    QFile Status(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!Status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Line = Status.readAll();
    const qsizetype Close = Line.lastIndexOf(')');
    return Close > 0 && Line.mid(Close + 2, 1) == "T";
}

// A profile of its own, for a second export beside the first: settings,
// cookies and journals in folders of their own.
QProcessEnvironment ProfileEnvironment(const QString& AFolder) {
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    for (const char* Name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString Folder = AFolder + u'/' + QLatin1StringView(Name);
        QDir().mkpath(Folder);
        QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Environment.insert(QLatin1StringView(Name), Folder);
    }
    Environment.insert(QStringLiteral("ORVANTA_TEST_XDG"), AFolder);
    return Environment;
}

// What a seed carries from one run to the next.
struct TState {
    QString Folder;
    QString File;
    QString Report;
    // What FILE held at the last export that finished, as the back-office had
    // it: what the next change report compares with. Empty: no previous export.
    TRecords Reported;
    QList<QStringList> Records; // the shop tonight, in the walk's order
    QSet<int> Gone;             // items a fault answered 404 or 410 tonight
    QSet<int> SkippedSoFar;     // named skipped by an earlier run tonight
    // The cut-off walk to be picked up: the items it has written lines for,
    // and whether it had read every page (cut in its finish).
    QSet<int> Written;
    bool AllRead = false;
    // A run cut once its FILE.part had replaced FILE: what FILE held before
    // (none: there was no FILE) and its mode, which the next run that finishes
    // that walk keeps as the previous export.
    bool Replaced = false;
    std::optional<QByteArray> ReplacedFile;
    int ReplacedMode = -1;

    bool Finished = false; // tonight's export finished
    bool SayAfresh = true; // a run that must start afresh must say why
    // A run that had to start afresh ended of itself before it had looked at
    // its walk's journal (a lasting fault on the start page): the next run
    // must, and say why as that one had to.
    bool AfreshDue = false;
    bool AfreshDueSay = true;
};

} // namespace

class TTestExportSoak final : public QObject {
    Q_OBJECT

private:
    TFakeOffice FOffice;
    QTemporaryDir FExpected;
    QByteArray FHeader;    // byte-order mark and header line
    QStringList FColumns;  // the header's names
    QByteArray FYesterday; // an export of the shop as reset, for the edges' first night
    TRecords FYesterdayRecords;
    int FRuns = 0;                // export runs made, for the summary
    int FFaults = 0;              // faults served
    int FCuts = 0;                // cuts made in the finish
    QTemporaryDir FSecondProfile; // the second export's profile, signed in once
    bool FSecondSignedIn = false;

    bool SignInChild(const QProcessEnvironment& AEnvironment);
    std::optional<QList<TFault>> Schedule(int ASeed, int ARun, bool AEdges);
    bool SetFaults(const QList<TFault>& AFaults);
    bool Gate(int AAfter);
    QJsonObject Stats() const { return FOffice.Stats(); }
    QMap<int, int> ItemRequests() const;
    void StartExport(QProcess& AExport, const QString& AFile, const QString& AReport,
                     bool AStartGiven, QProcessEnvironment AEnvironment) const;
    TOutcome RunExport(const TRun& ARun, const QString& AFile, const QString& AReport);
    // A whole export of the shop as it is now, into a folder of its own: the
    // newer export another program puts in place. Empty when it failed.
    QByteArray NewerExport(const TState& AState);
    // Does to FILE or FILE.part what ARun says another program does between two
    // runs; *AAfresh: the walk cut off must not be picked up now. An edge that
    // has no walk to stand in the way of is dropped. The broken promise, or empty.
    QString Between(TState& AState, TRun& ARun, bool* AAfresh);
    // What the run's edge does between the two runs; Between adds a fresh
    // start still due.
    QString BetweenRuns(TState& AState, TRun& ARun, bool* AAfresh);
    // Runs ARun and checks it; the broken promise, or empty.
    QString PlayRun(TState& AState, const TRun& ARun, bool AAfresh, const QString& AWhat,
                    TOutcome* AOutcome = nullptr);
    QString Check(TState& AState, const TRun& ARun, const TOutcome& AOutcome, bool AAfresh,
                  const std::optional<QByteArray>& ABefore, int AModeBefore);
    QString CheckRest(TState& AState, const TRun& ARun, const TOutcome& AOutcome, bool AAfresh,
                      const std::optional<QByteArray>& ABefore, int AModeBefore);
    // REPORT against what the back-office changed since the export last
    // reported, AFile being tonight's FILE; AStatus names the run.
    QString CheckReport(TState& AState, const QByteArray& AFile, const QString& AStatus);
    // Empty when AFile holds tonight's records, less items gone (AMissing).
    QString NotNewExport(const QString& AFile, const QList<QStringList>& ARecords,
                         const QSet<int>& AGone, QSet<int>* AMissing) const;
    // Plays seed ASeed, with the edges or as the seed always played; the first
    // broken promise, or empty.
    QString Soak(int ASeed, bool AEdges);
    QString PlayEdge(const QList<TRun>& ARuns, int APagesInFlight);

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fixedSeeds_data();
    void fixedSeeds();
    void edges_data();
    void edges();
    void twoProfiles_data();
    void twoProfiles();
    void randomSeeds();
};

void TTestExportSoak::initTestCase() {
    TFakeOffice::TOptions Options;
    Options.Items = 25;
    Options.PerPage = 10;
    Options.ExpectedDir = FExpected.path();
    QVERIFY2(FOffice.Start(Options), qPrintable(FOffice.Error));
    const QByteArray Expected = ReadFile(FOffice.ExpectedCSV());
    FHeader = Expected.left(Expected.indexOf("\r\n") + 2);
    QVERIFY(FHeader.startsWith("\xEF\xBB\xBF"
                               "mng_number,"));
    FColumns = QString::fromUtf8(FHeader.mid(3).chopped(2)).split(QLatin1Char(','));
    QVERIFY(SignInChild(QProcessEnvironment::systemEnvironment()));
    QSettings Settings;
    Settings.setValue(QStringLiteral("walk/retryPauses"), QVariantList{0});
    Settings.setValue(QStringLiteral("walk/loadTimeLimit"), TimeLimit);
    Settings.setValue(QStringLiteral("walk/exportPatience"), Patience);
    Settings.setValue(QStringLiteral("walk/lastStartURL"), FOffice.FirstListURL());
    Settings.sync();
    // Yesterday's export, once: every edge begins its night with a copy.
    QTemporaryDir Files;
    const QString File = Files.filePath(QStringLiteral("items.csv"));
    QVERIFY(FOffice.ResetEdits());
    QVERIFY(Schedule(-1, 0, false));
    const TOutcome Outcome = RunExport(TRun(), File, Files.filePath(QStringLiteral("changes.csv")));
    QVERIFY2(Outcome.Trouble.isEmpty() && !Outcome.Crashed && Outcome.ExitCode == 0,
             Outcome.Errors.constData());
    FYesterday = ReadFile(File);
    FYesterdayRecords = ById(FOffice.Records());
    QCOMPARE(qsizetype(RecordIds(FYesterday).size()), qsizetype(FYesterdayRecords.size()));
}

void TTestExportSoak::cleanupTestCase() {
    qInfo("soak: %d export runs, %d faults served, %d cuts in the finish", FRuns, FFaults, FCuts);
}

// The child signs in through the program's own profile with "stay signed in",
// as a user does once in the window.
bool TTestExportSoak::SignInChild(const QProcessEnvironment& AEnvironment) {
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    Process.setProcessEnvironment(AEnvironment);
    Process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), FOffice.BaseURL});
    return Process.waitForFinished(300000) && Process.exitStatus() == QProcess::NormalExit &&
           Process.exitCode() == 0;
}

std::optional<QList<TFault>> TTestExportSoak::Schedule(int ASeed, int ARun, bool AEdges) {
    bool Ok = false;
    const QByteArray Body =
        Control(ASeed < 0 ? FOffice.URL(QStringLiteral("/__control/schedule"))
                          : FOffice.URL(QStringLiteral("/__control/schedule?seed=%1&run=%2%3")
                                            .arg(ASeed)
                                            .arg(ARun)
                                            .arg(AEdges ? QStringLiteral("&edges=1") : QString())),
                &Ok);
    if (!Ok)
        return std::nullopt;
    QList<TFault> Faults;
    for (const QJsonValue& Value :
         QJsonDocument::fromJson(Body).object().value(u"faults").toArray()) {
        const QJsonObject Fault = Value.toObject();
        Faults.append({Fault.value(u"page").toString(), Fault.value(u"id").toInt(),
                       Fault.value(u"kind").toString(), Fault.value(u"count").toInt(),
                       Fault.value(u"lasting").toBool()});
    }
    return Faults;
}

// A healthy back-office but for AFaults.
bool TTestExportSoak::SetFaults(const QList<TFault>& AFaults) {
    if (!Schedule(-1, 0, false))
        return false;
    for (const TFault& Fault : AFaults)
        if (!FOffice.Fault(Fault.Page == u"list", Fault.Id, Fault.Kind, Fault.Count))
            return false;
    return true;
}

bool TTestExportSoak::Gate(int AAfter) {
    bool Ok = false;
    Control(AAfter < 0 ? FOffice.URL(QStringLiteral("/__control/gate"))
                       : FOffice.URL(QStringLiteral("/__control/gate?after=%1").arg(AAfter)),
            &Ok);
    return Ok;
}

QMap<int, int> TTestExportSoak::ItemRequests() const {
    QMap<int, int> Requests;
    const QJsonObject Items = Stats().value(u"items").toObject();
    for (auto Item = Items.begin(); Item != Items.end(); ++Item)
        Requests.insert(Item.key().toInt(), Item.value().toInt());
    return Requests;
}

void TTestExportSoak::StartExport(QProcess& AExport, const QString& AFile, const QString& AReport,
                                  bool AStartGiven, QProcessEnvironment AEnvironment) const {
    QStringList Arguments{QStringLiteral("--export"), AFile, QStringLiteral("--changes"), AReport,
                          QStringLiteral("--headless")};
    if (AStartGiven)
        Arguments << QStringLiteral("--start") << FOffice.FirstListURL();
    AEnvironment.remove(QStringLiteral("DISPLAY"));
    AEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    AEnvironment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    AEnvironment.remove(QStringLiteral("LANGUAGE"));
    AExport.setProcessEnvironment(AEnvironment);
    AExport.start(QStringLiteral(ORVANTA_PROGRAM), Arguments);
}

TOutcome TTestExportSoak::RunExport(const TRun& ARun, const QString& AFile,
                                    const QString& AReport) {
    TOutcome Outcome;
    ++FRuns;
    if (ARun.Signal != 0 && !Gate(ARun.KillAfter)) {
        Outcome.Trouble = QStringLiteral("the gate could not be set");
        return Outcome;
    }
    const int HeldBefore = Stats().value(u"pages_held").toInt();
    const QMap<int, int> RequestsBefore = ItemRequests();
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    const QString Mark = QFileInfo(AFile).dir().filePath(QStringLiteral("cut.mark"));
    QFile::remove(Mark);
    if (ARun.Cut >= 0)
        AddCut(Environment, ARun.Cut, Mark, false);
    QProcess Export;
    StartExport(Export, AFile, AReport, ARun.StartGiven, Environment);
    if (!Export.waitForStarted(60000)) {
        Outcome.Trouble = QStringLiteral("the program did not start");
        return Outcome;
    }
    QElapsedTimer Clock;
    Clock.start();
    bool Ended = false;
    while (!(Ended = HasEnded(Export, 100)) && Clock.elapsed() < RunLimit * 1000) {
        if (ARun.Signal == 0 || Stats().value(u"pages_held").toInt() == HeldBefore)
            continue;
        // The program waits for a request held at the gate: the moment is the
        // same whatever the machine's speed.
        Outcome.Killed = true;
        if (ARun.Signal == SIGKILL) {
            Export.kill();
            break;
        }
        ::kill(pid_t(Export.processId()), ARun.Signal);
        if (ARun.SecondSignal != 0) {
            // Once the first was taken: the second comes while the program ends.
            QElapsedTimer Taken;
            Taken.start();
            while (SignalPending(Export.processId(), ARun.Signal) && Taken.elapsed() < 10000)
                QTest::qWait(5);
            if (Export.state() != QProcess::NotRunning)
                ::kill(pid_t(Export.processId()), ARun.SecondSignal);
        }
        // Its own walk ends as Stop does, without any more pages.
        Ended = HasEnded(Export, 60000);
        if (!Ended)
            Outcome.Trouble = QStringLiteral("it did not end within 60 s of %1")
                                  .arg(QLatin1StringView(SignalName(ARun.Signal)));
        break;
    }
    if (!Ended && !HasEnded(Export, ARun.Signal == SIGKILL ? 60000 : 0)) {
        // A hang is a fault of the program: where it waits is the finding.
        if (Outcome.Trouble.isEmpty())
            Outcome.Trouble = QStringLiteral("it did not end within %1 s").arg(RunLimit);
        Outcome.Trouble += QLatin1Char('\n') + Backtrace(Export.processId());
        Export.kill();
        Export.waitForFinished(60000);
    }
    const QJsonObject Stats = this->Stats();
    Gate(-1);
    // Hung loads of this run end, so that they cannot be met by the next one.
    FOffice.Release();
    Outcome.Crashed = Export.exitStatus() == QProcess::CrashExit;
    Outcome.ExitCode = Export.exitCode();
    Outcome.Errors = Export.readAllStandardError();
    for (const QJsonValue& Fault : Stats.value(u"faults_served").toArray())
        Outcome.FaultsServed << Fault.toString();
    FFaults += int(Outcome.FaultsServed.size());
    const QMap<int, int> RequestsAfter = ItemRequests();
    for (auto Item = RequestsAfter.begin(); Item != RequestsAfter.end(); ++Item)
        if (const int Count = Item.value() - RequestsBefore.value(Item.key()); Count > 0)
            Outcome.ItemRequests.insert(Item.key(), Count);
    if (QFileInfo::exists(Mark)) {
        Outcome.CutAt = QString::fromUtf8(ReadFile(Mark)).trimmed();
        Outcome.Killed = true;
        ++FCuts;
        QFile::remove(Mark);
    }
    return Outcome;
}

QByteArray TTestExportSoak::NewerExport(const TState& AState) {
    const QString Folder = QDir(AState.Folder).filePath(QStringLiteral("newer"));
    QDir().mkpath(Folder);
    const QString File = QDir(Folder).filePath(QStringLiteral("items.csv"));
    QFile::remove(File);
    if (!Schedule(-1, 0, false))
        return {};
    const TOutcome Outcome =
        RunExport(TRun(), File, QDir(Folder).filePath(QStringLiteral("changes.csv")));
    if (!Outcome.Trouble.isEmpty() || Outcome.Crashed || Outcome.ExitCode != 0)
        return {};
    return ReadFile(File);
}

QString TTestExportSoak::Between(TState& AState, TRun& ARun, bool* AAfresh) {
    const QString Trouble = BetweenRuns(AState, ARun, AAfresh);
    if (std::exchange(AState.AfreshDue, false) && !*AAfresh) {
        *AAfresh = true;
        AState.SayAfresh = AState.AfreshDueSay;
        AState.Written.clear();
        AState.AllRead = false;
        AState.Replaced = false;
    }
    return Trouble;
}

QString TTestExportSoak::BetweenRuns(TState& AState, TRun& ARun, bool* AAfresh) {
    *AAfresh = false;
    AState.SayAfresh = true;
    const QString Part = ExportPartFile(AState.File);
    if (ARun.Between == TBetween::None)
        return {};
    if (!QFileInfo::exists(Part)) {
        ARun.Between = TBetween::None;
        return {};
    }
    const auto Failed = [&] {
        return QStringLiteral("%1: could not be done")
            .arg(QLatin1StringView(BetweenName(ARun.Between)));
    };
    switch (ARun.Between) {
    case TBetween::None:
        break;
    case TBetween::FileRemoved:
        // A walk begun over no FILE may go on over none.
        *AAfresh = QFileInfo::exists(AState.File);
        if (*AAfresh && !QFile::remove(AState.File))
            return Failed();
        AState.Reported.clear();
        break;
    case TBetween::FileNewer:
    case TBetween::PartNewer: {
        // Newer: an item the cut-off walk wrote reads otherwise now, so that
        // its line there is not the newer file's.
        if (ARun.Between == TBetween::PartNewer) {
            const int Id = AState.Written.isEmpty()
                               ? 1
                               : *std::min_element(AState.Written.begin(), AState.Written.end());
            if (!FOffice.Change(Id, QStringLiteral("price"),
                                QStringLiteral("%1円").arg(Id * 41 + 3)))
                return Failed();
            AState.Records = FOffice.Records();
        }
        const QByteArray Newer = NewerExport(AState);
        if (Newer.isEmpty() ||
            !PutFile(ARun.Between == TBetween::FileNewer ? AState.File : Part, Newer))
            return Failed();
        *AAfresh = true;
        if (ARun.Between == TBetween::PartNewer)
            break;
        TRecords Held;
        const TRecords Now = ById(AState.Records);
        for (const int Id : RecordIds(Newer))
            Held.insert(Id, Now.value(Id));
        AState.Reported = Held;
        // And the shop changes again, on an item the cut-off walk wrote: its
        // old value over the newer file would show.
        const int Id = AState.Written.isEmpty()
                           ? 1
                           : *std::min_element(AState.Written.begin(), AState.Written.end());
        if (!FOffice.Change(Id, QStringLiteral("price"), QStringLiteral("%1円").arg(Id * 37 + 1)))
            return Failed();
        AState.Records = FOffice.Records();
        break;
    }
    case TBetween::FileReadOnly:
        if (QFileInfo::exists(AState.File) &&
            !QFile::setPermissions(AState.File, QFile::ReadOwner | QFile::ReadGroup))
            return Failed();
        break;
    case TBetween::PartRemoved:
        // A walk whose lines FILE holds whole may have been renamed onto it as
        // well: gone on with, it has nothing left to walk, and nothing to tell.
        AState.SayAfresh = ReadFile(Part) != ReadFile(AState.File);
        if (!QFile::remove(Part))
            return Failed();
        *AAfresh = true;
        break;
    case TBetween::PartReadOnly:
        if (!QFile::setPermissions(Part, QFile::ReadOwner))
            return Failed();
        // Root writes it all the same; anyone else's walk cannot go on in it.
        *AAfresh = ::geteuid() != 0;
        break;
    }
    if (*AAfresh) {
        AState.Written.clear();
        AState.AllRead = false;
        AState.Replaced = false;
    }
    return {};
}

QString TTestExportSoak::PlayRun(TState& AState, const TRun& ARun, bool AAfresh,
                                 const QString& AWhat, TOutcome* AOutcome) {
    const std::optional<QByteArray> Before =
        QFileInfo::exists(AState.File) ? std::optional(ReadFile(AState.File)) : std::nullopt;
    const int ModeBefore = Mode(AState.File);
    for (const TFault& Fault : ARun.Faults)
        if (Fault.Page == u"item" && Fault.Kind.startsWith(u"gone"))
            AState.Gone << Fault.Id;
    const TOutcome Outcome = RunExport(ARun, AState.File, AState.Report);
    if (AOutcome)
        *AOutcome = Outcome;
    // Ended of itself before it could tell why it starts afresh (a lasting
    // fault on the start page): the next run must. One killed or cut may
    // have got further, and is judged as it stands.
    const bool SaidAfresh = Outcome.Errors.contains("afresh");
    const bool Ended = !Outcome.Crashed && Outcome.ExitCode == 0;
    const bool Due = AAfresh && !SaidAfresh && !Ended && !Outcome.Killed;
    const bool DueSay = AState.SayAfresh;
    qInfo("%s: %s%s, faults met: %s", qPrintable(AWhat),
          Outcome.Crashed ? "crashed" : qPrintable(QStringLiteral("exit %1").arg(Outcome.ExitCode)),
          Outcome.CutAt.isEmpty() ? "" : qPrintable(QStringLiteral(" (cut %1)").arg(Outcome.CutAt)),
          qPrintable(Outcome.FaultsServed.join(u' ')));
    const QString Broken = Check(AState, ARun, Outcome, AAfresh, Before, ModeBefore);
    AState.AfreshDue = Due;
    AState.AfreshDueSay = DueSay;
    if (!Broken.isEmpty())
        return QStringLiteral("%1: %2\n--- stderr:\n%3")
            .arg(AWhat, Broken, QString::fromUtf8(Outcome.Errors.right(2000)));
    for (const int Id : std::as_const(AState.Gone))
        if (Outcome.Errors.contains(ItemKey(Id).toUtf8()))
            AState.SkippedSoFar << Id;
    return {};
}

QString TTestExportSoak::Check(TState& AState, const TRun& ARun, const TOutcome& AOutcome,
                               bool AAfresh, const std::optional<QByteArray>& ABefore,
                               int AModeBefore) {
    // It went on where the last run stopped: no item page whose line that run
    // wrote is requested again (the pending one aside), and none at all once
    // every page had been read. Told after the rest, which may say why.
    QStringList Again;
    const bool AllRead = AState.AllRead;
    if (!AAfresh)
        for (auto Item = AOutcome.ItemRequests.begin(); Item != AOutcome.ItemRequests.end(); ++Item)
            if (AllRead || AState.Written.contains(Item.key()))
                Again << ItemKey(Item.key());
    QString Broken = CheckRest(AState, ARun, AOutcome, AAfresh, ABefore, AModeBefore);
    if (!Again.isEmpty())
        Broken = QStringLiteral("%1%2 requested again: %3")
                     .arg(Broken.isEmpty() ? QString() : Broken + QStringLiteral("; and "),
                          Again.size() > 3 ? QStringLiteral("%1 item pages (%2, ...)")
                                                 .arg(Again.size())
                                                 .arg(Again.first())
                                           : Again.join(QStringLiteral(", ")),
                          AllRead ? QStringLiteral("the run before had read every page")
                                  : QStringLiteral("the run before wrote their lines"));
    return Broken;
}

QString TTestExportSoak::CheckRest(TState& AState, const TRun& ARun, const TOutcome& AOutcome,
                                   bool AAfresh, const std::optional<QByteArray>& ABefore,
                                   int AModeBefore) {
    AState.Finished = false;
    if (!AOutcome.Trouble.isEmpty())
        return AOutcome.Trouble;
    const QString& File = AState.File;
    const QString Status = AOutcome.Crashed ? QStringLiteral("crashed")
                                            : QStringLiteral("exit %1").arg(AOutcome.ExitCode);

    // The status the README gives for what happened.
    int Expected = 0;
    QString Cause = QStringLiteral("no lasting fault");
    for (const QString& Served : AOutcome.FaultsServed) {
        const QStringList Parts = Served.split(QLatin1Char('/'));
        const auto Lasting =
            std::find_if(ARun.Faults.begin(), ARun.Faults.end(), [&](const TFault& F) {
                return F.Lasting && F.Page == Parts.value(0) && F.Id == Parts.value(1).toInt() &&
                       F.Kind == Parts.value(2);
            });
        if (Lasting == ARun.Faults.end())
            continue;
        for (const TCause& Row : ExitStatuses) {
            if (Lasting->Kind != QLatin1StringView(Row.Kind))
                continue;
            const bool Start = Lasting->Page == u"list" && Lasting->Id == 1;
            Expected = Start ? Row.Start : Lasting->Page == u"list" ? Row.List : Row.Item;
            Cause = QStringLiteral("lasting %1 on %2")
                        .arg(Served, Start ? QStringLiteral("the start page")
                                           : Lasting->Page + QStringLiteral(" page"));
        }
        break;
    }
    const QByteArray After = ReadFile(File);
    const bool FileThere = QFileInfo::exists(File);
    const bool Unchanged = ABefore ? FileThere && After == *ABefore : !FileThere;
    const bool Cut = !AOutcome.CutAt.isEmpty();
    if (Cut || (AOutcome.Killed && ARun.Signal == SIGKILL)) {
        if (!AOutcome.Crashed)
            return QStringLiteral("%1, but %2")
                .arg(Cut ? QStringLiteral("cut") : QStringLiteral("SIGKILL"), Status);
    } else if (AOutcome.Killed) {
        const int First = 128 + ARun.Signal;
        if (AOutcome.Crashed || AOutcome.ExitCode != First)
            return QStringLiteral("%1: %2, not %3")
                .arg(QLatin1StringView(SignalName(ARun.Signal)), Status)
                .arg(First);
        if (!AOutcome.Errors.contains(SignalName(ARun.Signal)))
            return QStringLiteral("%1: stderr does not say so")
                .arg(QLatin1StringView(SignalName(ARun.Signal)));
    } else if (AOutcome.Crashed || AOutcome.ExitCode != Expected) {
        return QStringLiteral("%1, not %2 (%3)").arg(Status).arg(Expected).arg(Cause);
    }

    const bool AllRead = AState.AllRead;

    // FILE: as before, or the complete new export.
    const bool Success = !AOutcome.Crashed && AOutcome.ExitCode == 0 && !AOutcome.Killed;
    if (!Success) {
        const QString Part = ExportPartFile(File);
        AState.Written = QFileInfo::exists(Part) ? WrittenIds(ReadFile(Part)) : QSet<int>();
        AState.AllRead = (AllRead && !AAfresh) || Cut;
        if (!Unchanged && !(AOutcome.Crashed && AOutcome.Killed))
            return QStringLiteral("%1, and FILE changed (%2 bytes, %3 records)")
                .arg(Status)
                .arg(After.size())
                .arg(CSVRecords(After).size());
        // Killed after the rename: then FILE must be the new export, with the
        // mode of the file it replaced.
        QSet<int> Missing;
        if (const QString Trouble = NotNewExport(File, AState.Records, AState.Gone, &Missing);
            !Unchanged && !Trouble.isEmpty())
            return QStringLiteral("killed, and FILE is neither the old one nor the new export: %1")
                .arg(Trouble);
        if (const int Now = Mode(File); !Unchanged && !ModeKept(Now, AModeBefore))
            return QStringLiteral("killed once FILE was replaced, and it has mode %1, not %2")
                .arg(Now, 4, 8, QLatin1Char('0'))
                .arg(ModeWanted(AModeBefore));
        if (!Unchanged && !AState.Replaced) {
            AState.Replaced = true;
            AState.ReplacedFile = ABefore;
            AState.ReplacedMode = AModeBefore;
        }
        // Cut once its journal had gone, the export had done all but its exit:
        // its report is in place, and the next run is an export of its own.
        // FILE may read as unchanged: replaced by an earlier run whose walk
        // this one finished, or by a run of the same night with the same bytes.
        if (AOutcome.CutAt.startsWith(QLatin1StringView("after unlink "))
            && AOutcome.CutAt.endsWith(QLatin1StringView(".walk"))) {
            if (const QString Trouble = NotNewExport(File, AState.Records, AState.Gone, &Missing);
                !Trouble.isEmpty())
                return QStringLiteral("cut once its journal had gone, and FILE is not the new "
                                      "export: %1")
                    .arg(Trouble);
            AState.Written.clear();
            AState.AllRead = false;
            AState.Replaced = false;
            return CheckReport(AState, After, QStringLiteral("cut once its journal had gone"));
        }
        return {};
    }
    AState.Finished = true;
    AState.Written.clear();
    AState.AllRead = false;
    // A walk cut once it had replaced FILE, finished now: the file it replaced
    // is the previous export, not tonight's FILE.
    const bool Outlived = std::exchange(AState.Replaced, false) && !AAfresh;
    const std::optional<QByteArray> Replaced = Outlived ? AState.ReplacedFile : ABefore;
    const int ReplacedMode = Outlived ? AState.ReplacedMode : AModeBefore;
    if (QFileInfo::exists(ExportPartFile(File)))
        return QStringLiteral("exit 0, and %1 is left").arg(ExportPartFile(File));
    if (AAfresh && AState.SayAfresh && !AOutcome.Errors.contains("afresh"))
        return QStringLiteral("exit 0 after %1, and stderr does not say why it started afresh")
            .arg(QLatin1StringView(BetweenName(ARun.Between)));
    // The records of tonight's shop, less the items skipped as gone, each named
    // on stderr.
    QSet<int> Missing;
    if (const QString Trouble = NotNewExport(File, AState.Records, AState.Gone, &Missing);
        !Trouble.isEmpty())
        return QStringLiteral("exit 0, and %1").arg(Trouble);
    for (const int Id : std::as_const(Missing))
        if (!AOutcome.Errors.contains(ItemKey(Id).toUtf8()))
            return QStringLiteral("exit 0, and the skipped item %1 is not listed on stderr%2")
                .arg(ItemKey(Id), AState.SkippedSoFar.contains(Id)
                                      ? QStringLiteral(" (skipped in an earlier run)")
                                      : QString());
    // A file replaced keeps its mode, and so does its copy; a new one is private.
    const QString Kept = TPreviousExport::NameFor(File);
    if (const int Now = Mode(File); !ModeKept(Now, AModeBefore))
        return QStringLiteral("exit 0, and FILE has mode %1, not %2")
            .arg(Now, 4, 8, QLatin1Char('0'))
            .arg(ModeWanted(AModeBefore));
    if (Replaced) {
        if (ReadFile(Kept) != *Replaced)
            return QStringLiteral("exit 0, and %1 is not the file replaced").arg(Kept);
        if (Mode(Kept) != ReplacedMode)
            return QStringLiteral("exit 0, and %1 has mode %2, not the replaced file's %3")
                .arg(Kept)
                .arg(Mode(Kept), 4, 8, QLatin1Char('0'))
                .arg(ReplacedMode, 4, 8, QLatin1Char('0'));
        if (!AOutcome.Errors.contains("Since the previous export:"))
            return QStringLiteral("exit 0, and no line on stderr says what changed");
    } else if (!AOutcome.Errors.contains("No previous export (")) {
        return QStringLiteral("exit 0, and no line on stderr says there was no previous export");
    }

    return CheckReport(AState, After, QStringLiteral("exit 0"));
}

QString TTestExportSoak::CheckReport(TState& AState, const QByteArray& AFile,
                                     const QString& AStatus) {
    // The change report: what the back-office changed since the export last
    // reported, as its own records tell.
    TRecords Tonight;
    const TRecords Shop = ById(AState.Records);
    for (const int Id : RecordIds(AFile))
        Tonight.insert(Id, Shop.value(Id));
    const QSet<QString> Changes = ExpectedChanges(FColumns, AState.Reported, Tonight);
    const QSet<QString> Reported = ReportedChanges(ReadFile(AState.Report));
    AState.Reported = Tonight;
    if (Reported != Changes) {
        QStringList Missed = QStringList(Changes.begin(), Changes.end());
        QStringList Extra = QStringList(Reported.begin(), Reported.end());
        Missed.removeIf([&](const QString& Row) { return Reported.contains(Row); });
        Extra.removeIf([&](const QString& Row) { return Changes.contains(Row); });
        Missed.sort();
        Extra.sort();
        return QStringLiteral("%1, and REPORT is not what the back-office changed (%2 rows, "
                              "%3 expected): missing %4; not changed %5")
            .arg(AStatus)
            .arg(Reported.size())
            .arg(Changes.size())
            .arg(Missed.mid(0, 6).join(QStringLiteral("; ")),
                 Extra.mid(0, 6).join(QStringLiteral("; ")));
    }
    return {};
}

QString TTestExportSoak::NotNewExport(const QString& AFile, const QList<QStringList>& ARecords,
                                      const QSet<int>& AGone, QSet<int>* AMissing) const {
    const QList<int> Ids = RecordIds(ReadFile(AFile));
    QJsonArray Records;
    for (const QStringList& Record : ARecords) {
        const int Id = Record.value(0).mid(5).toInt();
        if (Ids.contains(Id))
            Records.append(QJsonArray::fromStringList(Record));
        else if (AGone.contains(Id))
            *AMissing << Id;
        else
            return QStringLiteral("item %1 is missing from FILE, though never gone").arg(Id);
    }
    const QString Json = QFileInfo(AFile).dir().filePath(QStringLiteral("tonight.json"));
    QFile Out(Json);
    if (!Out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("%1 cannot be written").arg(Json);
    Out.write(QJsonDocument(Records).toJson(QJsonDocument::Compact));
    Out.close();
    QString Difference;
    if (!CheckCSV(AFile, Json, false, &Difference))
        return QStringLiteral("FILE is not the new export: %1").arg(Difference);
    return {};
}

QString TTestExportSoak::Soak(int ASeed, bool AEdges) {
    QRandomGenerator Random(quint32(ASeed) * 2654435761u + 1);
    // The edges draw from a generator of their own: a seed's faults, kills
    // and nights stay what they were without them.
    QRandomGenerator EdgeDraws(quint32(ASeed) * 2246822519u + 7);
    QTemporaryDir Files;
    if (!FOffice.ResetEdits())
        return QStringLiteral("the shop could not be reset");
    {
        QSettings Settings;
        const int InFlight = int(Random.bounded(1, 3));
        Settings.setValue(QStringLiteral("walk/pagesInFlight"),
                          AEdges ? int(EdgeDraws.bounded(1, 5)) : InFlight);
        Settings.setValue(QStringLiteral("walk/lastStartURL"), FOffice.FirstListURL());
    }
    TState State;
    State.Folder = Files.path();
    State.File = Files.filePath(QStringLiteral("items.csv"));
    State.Report = Files.filePath(QStringLiteral("changes.csv"));
    constexpr int Ending[] = {SIGTERM, SIGINT, SIGHUP};
    int RunNumber = 0;
    for (int Night = 1; Night <= 2; ++Night) {
        if (Night > 1) {
            // The shop at work during the day: a few values changed, an item
            // taken off the lists, or one brought back.
            for (int I = Random.bounded(1, 4); I > 0; --I)
                FOffice.Change(Random.bounded(1, 26), QStringLiteral("price"),
                               QStringLiteral("%1円").arg(Random.bounded(100, 10000)));
            FOffice.Hide(Random.bounded(1, 26), Random.bounded(2) == 0);
        }
        State.Records = FOffice.Records();
        if (State.Records.isEmpty())
            return QStringLiteral("the shop's records could not be read");
        State.Gone.clear();
        State.SkippedSoFar.clear();
        const int FaultyRuns = Random.bounded(1, 5);
        State.Finished = false;
        for (int Run = 0; !State.Finished && Run < FaultyRuns + 3; ++Run, ++RunNumber) {
            TRun This;
            const bool Healthy = Run >= FaultyRuns;
            // The last run is left alone: it must finish.
            if (Run < FaultyRuns + 2) {
                const int Kill = int(Random.bounded(4));
                This.Signal = Kill < 2 ? 0 : Kill == 2 ? SIGKILL : SIGTERM;
                This.KillAfter = int(Random.bounded(0, 32));
            }
            This.StartGiven = Random.bounded(3) != 0;
            if (AEdges) {
                if (This.Signal == SIGTERM)
                    This.Signal = Ending[EdgeDraws.bounded(3)];
                if (This.Signal != 0 && This.Signal != SIGKILL && EdgeDraws.bounded(3) == 0)
                    This.SecondSignal = Ending[EdgeDraws.bounded(3)];
                if (Run > 0 && EdgeDraws.bounded(4) == 0)
                    This.Between = TBetween(EdgeDraws.bounded(1, BetweenCount));
                if (This.Signal == 0 && Run < FaultyRuns + 2 && EdgeDraws.bounded(3) == 0)
                    This.Cut = int(EdgeDraws.bounded(CutPointCount));
            }
            bool Afresh = false;
            if (const QString Trouble = Between(State, This, &Afresh); !Trouble.isEmpty())
                return QStringLiteral("seed %1 night %2 run %3: %4")
                    .arg(ASeed)
                    .arg(Night)
                    .arg(Run + 1)
                    .arg(Trouble);
            const std::optional<QList<TFault>> Faults =
                Schedule(Healthy ? -1 : ASeed, RunNumber, AEdges);
            if (!Faults)
                return QStringLiteral("the schedule could not be set");
            This.Faults = *Faults;
            const QString What = QStringLiteral("seed %1%2 night %3 run %4 [%5]")
                                     .arg(ASeed)
                                     .arg(AEdges ? QStringLiteral(" (edges)") : QString())
                                     .arg(Night)
                                     .arg(Run + 1)
                                     .arg(Describe(This));
            if (const QString Broken = PlayRun(State, This, Afresh, What); !Broken.isEmpty())
                return Broken;
        }
        if (!State.Finished)
            return QStringLiteral("seed %1 night %2: no run finished").arg(ASeed).arg(Night);
    }
    return {};
}

// A night after yesterday's export: the shop changed during the day, then the
// runs of ARuns, the last of which must finish.
QString TTestExportSoak::PlayEdge(const QList<TRun>& ARuns, int APagesInFlight) {
    QTemporaryDir Files;
    if (!FOffice.ResetEdits())
        return QStringLiteral("the shop could not be reset");
    QSettings().setValue(QStringLiteral("walk/pagesInFlight"), APagesInFlight);
    TState State;
    State.Folder = Files.path();
    State.File = Files.filePath(QStringLiteral("items.csv"));
    State.Report = Files.filePath(QStringLiteral("changes.csv"));
    if (!PutFile(State.File, FYesterday))
        return QStringLiteral("yesterday's export could not be put in place");
    State.Reported = FYesterdayRecords;
    if (!FOffice.Change(3, QStringLiteral("price"), QStringLiteral("4321円")) ||
        !FOffice.Change(11, QStringLiteral("item_name"), QStringLiteral("改名 11")) ||
        !FOffice.Hide(7, true))
        return QStringLiteral("the shop could not be changed");
    State.Records = FOffice.Records();
    for (qsizetype Run = 0; Run < ARuns.size(); ++Run) {
        TRun This = ARuns.at(Run);
        bool Afresh = false;
        if (const QString Trouble = Between(State, This, &Afresh); !Trouble.isEmpty())
            return Trouble;
        if (!SetFaults(This.Faults))
            return QStringLiteral("the faults could not be set");
        const QString What = QStringLiteral("run %1 [%2, %3 in flight]")
                                 .arg(Run + 1)
                                 .arg(Describe(This))
                                 .arg(APagesInFlight);
        TOutcome Outcome;
        if (const QString Broken = PlayRun(State, This, Afresh, What, &Outcome); !Broken.isEmpty())
            return Broken;
        if (This.Cut >= 0 && Outcome.CutAt.isEmpty())
            return QStringLiteral("%1: the cut never came").arg(What);
    }
    return State.Finished ? QString() : QStringLiteral("the last run did not finish");
}

void TTestExportSoak::fixedSeeds_data() {
    QTest::addColumn<int>("seed");
    QTest::addColumn<bool>("quick");         // in the test command's three minutes
    QTest::addColumn<QString>("knownFault"); // the seed fails on it today
    // Seeds 1, 4, 6, 8 and 9 found faults of the export (the start page's
    // patience, a hang's patience, the sign-in form at a page's own address),
    // 693378 a start page moving on while the walk read its first items, 81378
    // a sign-in form on the start page taken for the start of a picked-up walk;
    // all mended now. Seed 7 once found the driver waiting on a run that had
    // ended. The long ones run with the random seeds (ORVANTA_SOAK_SECONDS), so
    // that the test command's share stays within three minutes. A seed that
    // fails on a fault still to be mended gets its fault named here and is
    // skipped unless ORVANTA_SOAK_KNOWN is set.
    const QList<int> Long{2, 3, 5, 7, 81378};
    for (const int Seed : {1, 2, 3, 4, 5, 6, 7, 8, 9, 693378, 81378})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(Seed)))
            << Seed << !Long.contains(Seed) << QString();
}

void TTestExportSoak::fixedSeeds() {
    QFETCH(int, seed);
    QFETCH(bool, quick);
    QFETCH(QString, knownFault);
    if (qEnvironmentVariableIsSet("ORVANTA_SOAK_SEED"))
        QSKIP("ORVANTA_SOAK_SEED replays that seed alone.");
    if (!quick && qEnvironmentVariableIntValue("ORVANTA_SOAK_SECONDS") <= 0)
        QSKIP("Runs with the random seeds (ORVANTA_SOAK_SECONDS).");
    if (!knownFault.isEmpty() && !qEnvironmentVariableIsSet("ORVANTA_SOAK_KNOWN"))
        QSKIP(qPrintable(knownFault));
    const QString Broken = Soak(seed, false);
    QVERIFY2(Broken.isEmpty(), qPrintable(Broken));
}

namespace {

TRun Killed(int ASignal, int AAfter, TBetween ABetween = TBetween::None, int ASecond = 0) {
    TRun Run;
    Run.Signal = ASignal;
    Run.SecondSignal = ASecond;
    Run.KillAfter = AAfter;
    Run.Between = ABetween;
    return Run;
}

TRun Healthy(TBetween ABetween = TBetween::None, int ACut = -1) {
    TRun Run;
    Run.Between = ABetween;
    Run.Cut = ACut;
    return Run;
}

TRun SignInForm(const QString& APage, int AId, const QString& AKind) {
    TRun Run;
    Run.Faults = {{APage, AId, AKind, 1000, true}};
    return Run;
}

// The edges' nights, by row: each begins with yesterday's export in place and
// ends with a run that must finish. Killed after 12 page requests: inside the
// second list page's items.
struct TEdge {
    const char* Name;
    int PagesInFlight;
    bool Quick; // in the test command
    QList<TRun> Runs;
};

QList<TEdge> Edges() {
    QList<TEdge> Rows;
    for (int Cut = 0; Cut < CutPointCount; ++Cut)
        Rows.append(
            {CutPoints[Cut].Name, Cut % 2 == 0 ? 3 : 4, true, {Healthy({}, Cut), Healthy()}});
    Rows.append({"FILE removed", 3, true, {Killed(SIGKILL, 12), Healthy(TBetween::FileRemoved)}});
    Rows.append({"FILE replaced by a newer export",
                 4,
                 true,
                 {Killed(SIGKILL, 12), Healthy(TBetween::FileNewer)}});
    Rows.append({"FILE made read-only, then cut after the rename",
                 3,
                 true,
                 {Killed(SIGTERM, 12), Healthy(TBetween::FileReadOnly, 1), Healthy()}});
    Rows.append(
        {"FILE.part removed", 4, true, {Killed(SIGKILL, 12), Healthy(TBetween::PartRemoved)}});
    Rows.append({"FILE.part replaced by a newer export",
                 3,
                 true,
                 {Killed(SIGINT, 12), Healthy(TBetween::PartNewer)}});
    Rows.append({"FILE.part made read-only",
                 4,
                 true,
                 {Killed(SIGHUP, 12), Healthy(TBetween::PartReadOnly)}});
    Rows.append({"SIGINT, SIGHUP, a second signal",
                 4,
                 true,
                 {Killed(SIGINT, 6), Killed(SIGHUP, 6, TBetween::None, SIGTERM),
                  Killed(SIGTERM, 6, TBetween::None, SIGINT), Healthy()}});
    Rows.append({"sign-in forms with 401 and 403",
                 3,
                 true,
                 {SignInForm(QStringLiteral("item"), 20, QStringLiteral("signin401")),
                  SignInForm(QStringLiteral("list"), 2, QStringLiteral("signin403")), Healthy()}});
    return Rows;
}

} // namespace

void TTestExportSoak::edges_data() {
    QTest::addColumn<int>("edge");
    QTest::addColumn<QString>("knownFault"); // the edge fails on it today
    const QList<TEdge> Rows = Edges();
    for (qsizetype Row = 0; Row < Rows.size(); ++Row)
        QTest::newRow(Rows.at(Row).Name) << int(Row) << QString();
}

void TTestExportSoak::edges() {
    QFETCH(int, edge);
    QFETCH(QString, knownFault);
    const TEdge Edge = Edges().at(edge);
    if (qEnvironmentVariableIsSet("ORVANTA_SOAK_SEED"))
        QSKIP("ORVANTA_SOAK_SEED replays that seed alone.");
    if (!Edge.Quick && qEnvironmentVariableIntValue("ORVANTA_SOAK_SECONDS") <= 0)
        QSKIP("Runs with the random seeds (ORVANTA_SOAK_SECONDS).");
    if (!knownFault.isEmpty() && !qEnvironmentVariableIsSet("ORVANTA_SOAK_KNOWN"))
        QSKIP(qPrintable(knownFault));
    const QString Broken = PlayEdge(Edge.Runs, Edge.PagesInFlight);
    QVERIFY2(Broken.isEmpty(), qPrintable(Broken));
}

// Two exports onto one FILE at once, from two profiles (two users' timers, or
// one started by hand beside the timer's), the second started while the first
// walks, or while the first is held (SIGSTOP) in its finish: the second ends
// with 1 naming the lock (FILE.part's while the first holds it under that
// name, FILE's while the first replaces it), or, once FILE.part has become
// FILE, may finish a walk of its own; FILE is never but yesterday's or
// tonight's, and whole.
void TTestExportSoak::twoProfiles_data() {
    QTest::addColumn<int>("heldAt");    // into CutPoints; -1: at an item page that hangs
    QTest::addColumn<bool>("lockHeld"); // the first holds FILE.part under its name then
    QTest::newRow("while the first walks") << -1 << true;
    QTest::newRow("while the first keeps the previous export") << 0 << true;
    QTest::newRow("once the first has put FILE in place") << 1 << false;
}

void TTestExportSoak::twoProfiles() {
    QFETCH(int, heldAt);
    QFETCH(bool, lockHeld);
    if (qEnvironmentVariableIsSet("ORVANTA_SOAK_SEED"))
        QSKIP("ORVANTA_SOAK_SEED replays that seed alone.");
    const QProcessEnvironment SecondProfile = ProfileEnvironment(FSecondProfile.path());
    if (!FSecondSignedIn)
        QVERIFY(FSecondSignedIn = SignInChild(SecondProfile));
    QTemporaryDir Files;
    QVERIFY(FOffice.ResetEdits());
    TState State;
    State.Folder = Files.path();
    State.File = Files.filePath(QStringLiteral("items.csv"));
    State.Report = Files.filePath(QStringLiteral("changes.csv"));
    QVERIFY(PutFile(State.File, FYesterday));
    QVERIFY(FOffice.Change(5, QStringLiteral("price"), QStringLiteral("555円")));
    State.Records = FOffice.Records();
    // The first is held at an item that hangs until released, with a time
    // limit that outlasts the second export, or at a call of its finish.
    const int Held = State.Records.value(4).value(0).mid(5).toInt();
    QVERIFY(SetFaults(
        heldAt < 0 ? QList<TFault>{{QStringLiteral("item"), Held, QStringLiteral("hang"), 1, false}}
                   : QList<TFault>()));
    {
        QSettings Settings;
        Settings.setValue(QStringLiteral("walk/pagesInFlight"), 1);
        Settings.setValue(QStringLiteral("walk/loadTimeLimit"), 600);
    }
    const auto Restore =
        qScopeGuard([] { QSettings().setValue(QStringLiteral("walk/loadTimeLimit"), TimeLimit); });
    QProcessEnvironment FirstProfile = QProcessEnvironment::systemEnvironment();
    const QString Mark = Files.filePath(QStringLiteral("held.mark"));
    if (heldAt >= 0)
        AddCut(FirstProfile, heldAt, Mark, true);
    QProcess First;
    StartExport(First, State.File, State.Report, true, FirstProfile);
    QVERIFY(First.waitForStarted(60000));
    const auto Continue = qScopeGuard([&] {
        if (First.state() != QProcess::NotRunning) {
            ::kill(pid_t(First.processId()), SIGCONT);
            FOffice.Release();
            First.waitForFinished(RunLimit * 1000);
        }
    });
    const QString HangServed = QStringLiteral("item/%1/hang").arg(Held);
    QElapsedTimer Clock;
    Clock.start();
    const auto IsHeld = [&] {
        return heldAt < 0 ? Stats().value(u"faults_served").toArray().contains(HangServed)
                          : QFileInfo::exists(Mark) && Stopped(First.processId());
    };
    while (!IsHeld() && First.state() != QProcess::NotRunning && Clock.elapsed() < RunLimit * 1000)
        QTest::qWait(20);
    QVERIFY2(First.state() == QProcess::Running && IsHeld(),
             First.readAllStandardError().constData());
    ++FRuns;
    const QByteArray FileThen = ReadFile(State.File);
    QProcess SecondExport;
    StartExport(SecondExport, State.File, State.Report, true, SecondProfile);
    QVERIFY(SecondExport.waitForFinished(RunLimit * 1000));
    ++FRuns;
    const QByteArray SecondErrors = SecondExport.readAllStandardError();
    qInfo("the second export: exit %d", SecondExport.exitCode());
    QVERIFY2(SecondExport.exitStatus() == QProcess::NormalExit &&
                 (SecondExport.exitCode() == 1 || (!lockHeld && SecondExport.exitCode() == 0)),
             SecondErrors.constData());
    QSet<int> Missing;
    if (SecondExport.exitCode() == 1) {
        // The lock it met: FILE.part's, or FILE's while the first replaces it.
        const QString Locked = lockHeld ? ExportPartFile(State.File) : State.File;
        QVERIFY2(SecondErrors.contains(QFile::encodeName(
                     QLatin1Char('"') + QDir::toNativeSeparators(Locked) + QLatin1Char('"'))),
                 SecondErrors.constData());
        QVERIFY(ReadFile(State.File) == FileThen);
    } else {
        const QString Trouble = NotNewExport(State.File, State.Records, {}, &Missing);
        QVERIFY2(Trouble.isEmpty(), qPrintable(Trouble));
    }
    QVERIFY(::kill(pid_t(First.processId()), SIGCONT) == 0);
    QVERIFY(FOffice.Release());
    QVERIFY(First.waitForFinished(RunLimit * 1000));
    const QByteArray FirstErrors = First.readAllStandardError();
    QVERIFY2(First.exitStatus() == QProcess::NormalExit && First.exitCode() == 0,
             FirstErrors.constData());
    const QString Trouble = NotNewExport(State.File, State.Records, {}, &Missing);
    QVERIFY2(Trouble.isEmpty(), qPrintable(Trouble));
    if (SecondExport.exitCode() == 1)
        QCOMPARE(ReadFile(TPreviousExport::NameFor(State.File)), FYesterday);
}

void TTestExportSoak::randomSeeds() {
    bool Given = false;
    const int Seed = qEnvironmentVariableIntValue("ORVANTA_SOAK_SEED", &Given);
    if (Given) {
        const bool Edges =
            qEnvironmentVariableIntValue("ORVANTA_SOAK_EDGES", &Given) != 0 || !Given;
        const QString Broken = Soak(Seed, Edges);
        QVERIFY2(Broken.isEmpty(), qPrintable(Broken));
        return;
    }
    const int Seconds = qEnvironmentVariableIntValue("ORVANTA_SOAK_SECONDS");
    if (Seconds <= 0)
        QSKIP("Set ORVANTA_SOAK_SECONDS to run random seeds, or ORVANTA_SOAK_SEED to run one.");
    QElapsedTimer Clock;
    Clock.start();
    QStringList Failed;
    int Seeds = 0;
    while (Clock.elapsed() < qint64(Seconds) * 1000) {
        const int Next = int(QRandomGenerator::global()->bounded(1000, 1000000));
        qInfo("soak: seed %d", Next);
        ++Seeds;
        const QString Broken = Soak(Next, true);
        if (!Broken.isEmpty()) {
            qWarning("soak: seed %d FAILED: %s", Next, qPrintable(Broken));
            Failed << QString::number(Next);
        }
    }
    qInfo("soak: %d random seeds in %lld s", Seeds, Clock.elapsed() / 1000);
    QVERIFY2(Failed.isEmpty(), qPrintable(QStringLiteral("failing seeds: ") + Failed.join(u' ')));
}

int main(int argc, char* argv[]) {
    orvanta::test::PrepareGuiTestProcess();
    QApplication Application(argc, argv);
    orvanta::SetProgramNames();
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        // Signs in through the program's profile with "stay signed in".
        TBrowserProfile Profile(ProfileFolder(), ProfileCacheFolder());
        TFakeOffice Office;
        Office.BaseURL = QString::fromLocal8Bit(argv[2]);
        TFormMain Form(Office.LoginURL(), nullptr, &Profile);
        Form.show();
        if (!WaitForDocument(Form, Office.LoginURL()))
            return 2;
        return SignIn(Form, Office, QStringLiteral("shop"), QStringLiteral("secret"), true) ? 0 : 3;
    }
    // Random seeds run in one test function for as long as asked: the test
    // library's watchdog, five minutes by default, would abort it midway.
    if (const int Seconds = qEnvironmentVariableIntValue("ORVANTA_SOAK_SECONDS"); Seconds > 0) {
        // The last seed begun may take several runs' limits beyond the time.
        const qint64 Needed = (qint64(Seconds) + 20 * RunLimit) * 1000;
        if (qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT") < Needed)
            qputenv("QTEST_FUNCTION_TIMEOUT",
                    QByteArray::number(std::min<qint64>(Needed, std::numeric_limits<int>::max())));
    }
    TTestExportSoak Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_exportsoak.moc"
