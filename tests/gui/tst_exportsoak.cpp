// The unattended export under a seeded schedule of faults and kills: each seed
// plays a few nights of `--export FILE --changes REPORT` against the fake
// back-office. Each night's runs meet faults the back-office's schedule sets
// (see /__control/schedule in tests/fakeoffice), some are killed (SIGKILL) or
// ended (SIGTERM) after a number of page requests the seed chooses, and the
// night ends with the first run that exits 0; a run on a healthy back-office
// must. After every run, what the README promises is checked.
//
// ORVANTA_SOAK_SEED=S runs seed S alone; ORVANTA_SOAK_SECONDS=N runs every
// fixed seed, then random seeds for N seconds, printing each;
// ORVANTA_SOAK_KNOWN=1 also runs the seeds that fail on faults already known.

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
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <limits>
#include <optional>
#include <utility>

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
    {"signinpage", 3, 3, 3}, // sent to the sign-in page
    {"basicauth", 3, 3, 3},  // an HTTP log-in asked for
};
constexpr int ExitSIGTERM = 128 + SIGTERM;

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

// What happens to one run besides the faults.
enum class TKill { None, Kill, Terminate };

struct TRun {
    QList<TFault> Faults;
    TKill Kill = TKill::None;
    int KillAfter = 0; // page requests served before the kill
    bool StartGiven = true;
};

struct TOutcome {
    bool Killed = false; // the kill was sent
    bool Crashed = false;
    int ExitCode = -1;
    QByteArray Errors;
    QStringList FaultsServed;
    QString Trouble; // the driver's own, when the run could not be made
};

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
    for (const TFault& Fault : ARun.Faults)
        Parts << QStringLiteral("%1 %2 %3 x%4")
                     .arg(Fault.Kind, Fault.Page)
                     .arg(Fault.Id)
                     .arg(Fault.Lasting ? QStringLiteral("lasting") : QString::number(Fault.Count));
    if (Parts.isEmpty())
        Parts << QStringLiteral("healthy");
    if (ARun.Kill != TKill::None)
        Parts << QStringLiteral("%1 after %2 page requests")
                     .arg(ARun.Kill == TKill::Kill ? QStringLiteral("SIGKILL")
                                                   : QStringLiteral("SIGTERM"))
                     .arg(ARun.KillAfter);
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

} // namespace

class TTestExportSoak final : public QObject {
    Q_OBJECT

private:
    TFakeOffice FOffice;
    QTemporaryDir FExpected;
    QByteArray FHeader; // byte-order mark and header line
    int FRuns = 0;      // export runs made, for the summary
    int FFaults = 0;    // faults served

    bool SignInChild();
    std::optional<QList<TFault>> Schedule(int ASeed, int ARun);
    bool Gate(int AAfter);
    QJsonObject Stats() const { return FOffice.Stats(); }
    TOutcome RunExport(const TRun& ARun, const QString& AFile, const QString& AReport);
    QString Compare(const QString& AOld, const QString& ANew, const QString& AOutput);
    // Empty when AFile holds tonight's records, less items gone (AMissing).
    QString NotNewExport(const QString& AFile, const QList<QStringList>& ARecords,
                         const QSet<int>& AGone, QSet<int>* AMissing) const;
    // Plays seed ASeed; the first broken promise, or empty.
    QString Soak(int ASeed);
    // Checks one run; the broken promise, or empty. ARecords is tonight's shop.
    QString Check(const TRun& ARun, const TOutcome& AOutcome, const QString& AFile,
                  const QString& AReport, const std::optional<QByteArray>& ABefore,
                  const QList<QStringList>& ARecords, const QSet<int>& AGone, bool* AFinished,
                  QSet<int>* ASkippedSoFar);

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fixedSeeds_data();
    void fixedSeeds();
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
    QVERIFY(SignInChild());
    QSettings Settings;
    Settings.setValue(QStringLiteral("walk/retryPauses"), QVariantList{0});
    Settings.setValue(QStringLiteral("walk/loadTimeLimit"), TimeLimit);
    Settings.setValue(QStringLiteral("walk/exportPatience"), Patience);
    Settings.setValue(QStringLiteral("walk/lastStartURL"), FOffice.FirstListURL());
}

void TTestExportSoak::cleanupTestCase() {
    qInfo("soak: %d export runs, %d faults served", FRuns, FFaults);
}

// The child signs in through the program's own profile with "stay signed in",
// as a user does once in the window.
bool TTestExportSoak::SignInChild() {
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    Process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), FOffice.BaseURL});
    return Process.waitForFinished(300000) && Process.exitStatus() == QProcess::NormalExit &&
           Process.exitCode() == 0;
}

std::optional<QList<TFault>> TTestExportSoak::Schedule(int ASeed, int ARun) {
    bool Ok = false;
    const QByteArray Body = Control(
        ASeed < 0 ? FOffice.URL(QStringLiteral("/__control/schedule"))
                  : FOffice.URL(
                        QStringLiteral("/__control/schedule?seed=%1&run=%2").arg(ASeed).arg(ARun)),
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

bool TTestExportSoak::Gate(int AAfter) {
    bool Ok = false;
    Control(AAfter < 0 ? FOffice.URL(QStringLiteral("/__control/gate"))
                       : FOffice.URL(QStringLiteral("/__control/gate?after=%1").arg(AAfter)),
            &Ok);
    return Ok;
}

TOutcome TTestExportSoak::RunExport(const TRun& ARun, const QString& AFile,
                                    const QString& AReport) {
    TOutcome Outcome;
    ++FRuns;
    if (ARun.Kill != TKill::None && !Gate(ARun.KillAfter)) {
        Outcome.Trouble = QStringLiteral("the gate could not be set");
        return Outcome;
    }
    const int HeldBefore = Stats().value(u"pages_held").toInt();
    QStringList Arguments{QStringLiteral("--export"), AFile, QStringLiteral("--changes"), AReport,
                          QStringLiteral("--headless")};
    if (ARun.StartGiven)
        Arguments << QStringLiteral("--start") << FOffice.FirstListURL();
    QProcess Export;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.remove(QStringLiteral("DISPLAY"));
    Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    Environment.remove(QStringLiteral("LANGUAGE"));
    Export.setProcessEnvironment(Environment);
    Export.start(QStringLiteral(ORVANTA_PROGRAM), Arguments);
    if (!Export.waitForStarted(60000)) {
        Outcome.Trouble = QStringLiteral("the program did not start");
        return Outcome;
    }
    QElapsedTimer Clock;
    Clock.start();
    bool Ended = false;
    while (!(Ended = HasEnded(Export, 100)) && Clock.elapsed() < RunLimit * 1000) {
        if (ARun.Kill == TKill::None || Stats().value(u"pages_held").toInt() == HeldBefore)
            continue;
        // The program waits for a request held at the gate: the moment is the
        // same whatever the machine's speed.
        Outcome.Killed = true;
        if (ARun.Kill == TKill::Kill) {
            Export.kill();
        } else {
            Export.terminate();
            // Its own walk ends as Stop does, without any more pages.
            Ended = HasEnded(Export, 60000);
            if (!Ended)
                Outcome.Trouble = QStringLiteral("it did not end within 60 s of SIGTERM");
        }
        break;
    }
    if (!Ended && !HasEnded(Export, ARun.Kill == TKill::Kill ? 60000 : 0)) {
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
    return Outcome;
}

// `orvanta --compare AOld ANew --output AOutput`; empty when it worked.
QString TTestExportSoak::Compare(const QString& AOld, const QString& ANew, const QString& AOutput) {
    QProcess Process;
    Process.start(QStringLiteral(ORVANTA_PROGRAM),
                  {QStringLiteral("--compare"), AOld, ANew, QStringLiteral("--output"), AOutput});
    if (!Process.waitForFinished(120000) || Process.exitStatus() != QProcess::NormalExit ||
        Process.exitCode() > 1)
        return QStringLiteral("--compare %1 %2 failed: %3")
            .arg(AOld, ANew, QString::fromUtf8(Process.readAllStandardError()));
    return {};
}

QString TTestExportSoak::Check(const TRun& ARun, const TOutcome& AOutcome, const QString& AFile,
                               const QString& AReport, const std::optional<QByteArray>& ABefore,
                               const QList<QStringList>& ARecords, const QSet<int>& AGone,
                               bool* AFinished, QSet<int>* ASkippedSoFar) {
    *AFinished = false;
    if (!AOutcome.Trouble.isEmpty())
        return AOutcome.Trouble;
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
    const QByteArray After = ReadFile(AFile);
    const bool FileThere = QFileInfo::exists(AFile);
    const bool Unchanged = ABefore ? FileThere && After == *ABefore : !FileThere;
    if (AOutcome.Killed && ARun.Kill == TKill::Kill) {
        if (!AOutcome.Crashed)
            return QStringLiteral("SIGKILL, but %1").arg(Status);
    } else if (AOutcome.Killed) {
        if (AOutcome.Crashed || AOutcome.ExitCode != ExitSIGTERM)
            return QStringLiteral("SIGTERM: %1, not %2").arg(Status).arg(ExitSIGTERM);
        if (!AOutcome.Errors.contains("SIGTERM"))
            return QStringLiteral("SIGTERM: stderr does not say so");
    } else if (AOutcome.Crashed || AOutcome.ExitCode != Expected) {
        return QStringLiteral("%1, not %2 (%3)").arg(Status).arg(Expected).arg(Cause);
    }

    // FILE: as before, or the complete new export.
    const bool Success = !AOutcome.Crashed && AOutcome.ExitCode == 0 && !AOutcome.Killed;
    if (!Success) {
        if (!Unchanged && !(AOutcome.Crashed && AOutcome.Killed))
            return QStringLiteral("%1, and FILE changed (%2 bytes, %3 records)")
                .arg(Status)
                .arg(After.size())
                .arg(CSVRecords(After).size());
        // Killed after the rename: then FILE must be the new export.
        QSet<int> Missing;
        if (const QString Trouble = NotNewExport(AFile, ARecords, AGone, &Missing);
            !Unchanged && !Trouble.isEmpty())
            return QStringLiteral("killed, and FILE is neither the old one nor the new export: %1")
                .arg(Trouble);
        return {};
    }
    *AFinished = true;
    if (QFileInfo::exists(ExportPartFile(AFile)))
        return QStringLiteral("exit 0, and %1 is left").arg(ExportPartFile(AFile));
    // The records of tonight's shop, less the items skipped as gone, each named
    // on stderr.
    QSet<int> Missing;
    if (const QString Trouble = NotNewExport(AFile, ARecords, AGone, &Missing); !Trouble.isEmpty())
        return QStringLiteral("exit 0, and %1").arg(Trouble);
    for (const int Id : std::as_const(Missing))
        if (!AOutcome.Errors.contains(ItemKey(Id).toUtf8()))
            return QStringLiteral("exit 0, and the skipped item %1 is not listed on stderr%2")
                .arg(ItemKey(Id), ASkippedSoFar->contains(Id)
                                      ? QStringLiteral(" (skipped in an earlier run)")
                                      : QString());

    // The change report: --compare of the copy kept and FILE.
    const QString Kept = TPreviousExport::NameFor(AFile);
    QString Old = Kept;
    if (ABefore) {
        if (ReadFile(Kept) != *ABefore)
            return QStringLiteral("exit 0, and %1 is not the file replaced").arg(Kept);
        if (!AOutcome.Errors.contains("Since the previous export:"))
            return QStringLiteral("exit 0, and no line on stderr says what changed");
    } else {
        Old = QFileInfo(AFile).dir().filePath(QStringLiteral("none.csv"));
        QFile Empty(Old);
        if (!Empty.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write %1").arg(Old);
        Empty.write(FHeader);
        Empty.close();
        if (!AOutcome.Errors.contains("No previous export ("))
            return QStringLiteral(
                "exit 0, and no line on stderr says there was no previous export");
    }
    const QString Compared = QFileInfo(AFile).dir().filePath(QStringLiteral("compared.csv"));
    if (const QString Trouble = Compare(Old, AFile, Compared); !Trouble.isEmpty())
        return Trouble;
    if (!QFileInfo::exists(AReport) || ReadFile(AReport) != ReadFile(Compared))
        return QStringLiteral("exit 0, and REPORT is not --compare of %1 and FILE (%2 records, "
                              "expected %3)")
            .arg(QFileInfo(Old).fileName())
            .arg(CSVRecords(ReadFile(AReport)).size())
            .arg(CSVRecords(ReadFile(Compared)).size());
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

QString TTestExportSoak::Soak(int ASeed) {
    QRandomGenerator Random(quint32(ASeed) * 2654435761u + 1);
    QTemporaryDir Files;
    if (!FOffice.ResetEdits())
        return QStringLiteral("the shop could not be reset");
    {
        QSettings Settings;
        Settings.setValue(QStringLiteral("walk/pagesInFlight"), Random.bounded(1, 3));
        Settings.setValue(QStringLiteral("walk/lastStartURL"), FOffice.FirstListURL());
    }
    const QString File = Files.filePath(QStringLiteral("items.csv"));
    const QString Report = Files.filePath(QStringLiteral("changes.csv"));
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
        const QList<QStringList> Records = FOffice.Records();
        if (Records.isEmpty())
            return QStringLiteral("the shop's records could not be read");
        const std::optional<QByteArray> Before =
            QFileInfo::exists(File) ? std::optional(ReadFile(File)) : std::nullopt;
        QSet<int> Gone;         // items a fault answered 404 or 410 tonight
        QSet<int> SkippedSoFar; // named skipped by an earlier run tonight
        const int FaultyRuns = Random.bounded(1, 5);
        bool Finished = false;
        for (int Run = 0; !Finished && Run < FaultyRuns + 3; ++Run, ++RunNumber) {
            TRun This;
            const bool Healthy = Run >= FaultyRuns;
            const std::optional<QList<TFault>> Faults = Schedule(Healthy ? -1 : ASeed, RunNumber);
            if (!Faults)
                return QStringLiteral("the schedule could not be set");
            This.Faults = *Faults;
            // The last run is left alone: it must finish.
            if (Run < FaultyRuns + 2) {
                const int Kill = int(Random.bounded(4));
                This.Kill = Kill < 2 ? TKill::None : Kill == 2 ? TKill::Kill : TKill::Terminate;
                This.KillAfter = int(Random.bounded(0, 32));
            }
            This.StartGiven = Random.bounded(3) != 0;
            for (const TFault& Fault : This.Faults)
                if (Fault.Page == u"item" && Fault.Kind.startsWith(u"gone"))
                    Gone << Fault.Id;
            const TOutcome Outcome = RunExport(This, File, Report);
            const QString What = QStringLiteral("seed %1 night %2 run %3 [%4]")
                                     .arg(ASeed)
                                     .arg(Night)
                                     .arg(Run + 1)
                                     .arg(Describe(This));
            qInfo("%s: %s, faults met: %s", qPrintable(What),
                  Outcome.Crashed ? "crashed"
                                  : qPrintable(QStringLiteral("exit %1").arg(Outcome.ExitCode)),
                  qPrintable(Outcome.FaultsServed.join(u' ')));
            const QString Broken =
                Check(This, Outcome, File, Report, Before, Records, Gone, &Finished, &SkippedSoFar);
            if (!Broken.isEmpty())
                return QStringLiteral("%1: %2\n--- stderr:\n%3")
                    .arg(What, Broken, QString::fromUtf8(Outcome.Errors.right(2000)));
            for (const int Id : std::as_const(Gone))
                if (Outcome.Errors.contains(ItemKey(Id).toUtf8()))
                    SkippedSoFar << Id;
        }
        if (!Finished)
            return QStringLiteral("seed %1 night %2: no run finished").arg(ASeed).arg(Night);
    }
    return {};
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
    const QString Broken = Soak(seed);
    QVERIFY2(Broken.isEmpty(), qPrintable(Broken));
}

void TTestExportSoak::randomSeeds() {
    bool Given = false;
    const int Seed = qEnvironmentVariableIntValue("ORVANTA_SOAK_SEED", &Given);
    if (Given) {
        const QString Broken = Soak(Seed);
        QVERIFY2(Broken.isEmpty(), qPrintable(Broken));
        return;
    }
    const int Seconds = qEnvironmentVariableIntValue("ORVANTA_SOAK_SECONDS");
    if (Seconds <= 0)
        QSKIP("Set ORVANTA_SOAK_SECONDS to run random seeds, or ORVANTA_SOAK_SEED to run one.");
    QElapsedTimer Clock;
    Clock.start();
    QStringList Failed;
    while (Clock.elapsed() < qint64(Seconds) * 1000) {
        const int Next = int(QRandomGenerator::global()->bounded(1000, 1000000));
        qInfo("soak: seed %d", Next);
        const QString Broken = Soak(Next);
        if (!Broken.isEmpty()) {
            qWarning("soak: seed %d FAILED: %s", Next, qPrintable(Broken));
            Failed << QString::number(Next);
        }
    }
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
