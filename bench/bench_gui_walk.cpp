// Whole walks of the real window on Qt WebEngine against the fake back-office,
// whose item pages answer late as a real back-office does, beside
// - the floor: the same pages loaded one after another in the same engine (same
//   profile, same session) with nothing read and nothing written;
// - the peer: a crawler a technical user would write (bench/peers/walk-peer.js,
//   a headless browser driven by script) with one tab and with three, loading
//   everything, and again blocking what crawlers usually block (pictures, fonts,
//   style sheets, media).
// Every file written must equal the first walk's byte for byte. The pages are
// the bare ones, and heavy ones: item pages with a style sheet, a font, scripts
// and icons, and pictures from a second host name (see the fake back-office).
// Beside the time per item, its ratio to the back-office's limit (the item delay
// divided by the pages or tabs in flight), and the requests the back-office and
// the picture host answered per item.
//
//   bench_gui_walk [items [rounds [item delay in ms [pages in flight [peer tabs [pages]]]]]]
//
// Pages in flight and peer tabs are comma-separated lists (1,2,3,4 and 1,3 by
// default); "-" runs no peer, for a profile of our walk alone. Pages is
// "bare", "heavy" or both ("bare,heavy", the default), each a run of its own.

#include "GuiTestSupport.h"
#include "UnitFormMain.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

int Items = 500;
int Rounds = 2;
int ItemDelay = 100;

// Pages in flight for the window's walk; 1 loads nothing ahead.
std::vector<int> PagesInFlight{1, 2, 3, 4};
std::vector<int> PeerTabs{1, 3};
QStringList PageKinds{QStringLiteral("bare"), QStringLiteral("heavy")};

std::vector<int> Numbers(const char* AList)
{
    std::vector<int> Result;
    for (const QString& Part : QString::fromLocal8Bit(AList).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool Ok = false;
        const int Value = Part.toInt(&Ok);
        if (Ok && Value > 0)
            Result.push_back(Value);
    }
    return Result;
}

[[noreturn]] void Fail(const QString& AWhat)
{
    std::fprintf(stderr, "bench_gui_walk: %s\n", qPrintable(AWhat));
    std::exit(1);
}

void SetPagesInFlight(TFormMain& AForm, int APages)
{
    AForm.SpinPagesInFlight->setValue(APages);
    if (AForm.WebBrowser1->PagesInFlight() != APages)
        Fail(QStringLiteral("The window did not take %1 pages in flight.").arg(APages));
}

// Processor time used on the whole machine, split by who used it, in seconds.
struct TCpu {
    double Program = 0; // this process (the window, the browser process, the GPU thread)
    double Engine = 0;  // the engine's renderer and helper processes, running or reaped
                        // (and for the peer, its processes once they have ended)
    double Other = 0;   // the rest of the machine's busy time: the display server, the
                        // fake back-office...
    double Total() const { return Program + Engine + Other; }
    TCpu operator-(const TCpu& AOther) const
    {
        return {Program - AOther.Program, Engine - AOther.Engine, Other - AOther.Other};
    }
};

// The machine's busy time in seconds, all processors summed.
double MachineBusy(double ATick)
{
    QFile Stat(QStringLiteral("/proc/stat"));
    if (!Stat.open(QIODevice::ReadOnly))
        return 0;
    // "cpu  user nice system idle iowait irq softirq steal ..."
    const QList<QByteArray> Fields = Stat.readLine().simplified().split(' ');
    double Busy = 0;
    for (const int Field : {1, 2, 3, 6, 7, 8})
        Busy += Fields.value(Field).toDouble();
    return Busy * ATick;
}

TCpu SampleCpu()
{
    const double Tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    struct TProcess {
        qint64 Parent = 0;
        bool Engine = false;
        double Own = 0;    // its own time
        double Reaped = 0; // its ended children's, once it has waited for them
    };
    std::map<qint64, TProcess> Processes;
    const qint64 Self = ::getpid();
    const QStringList Pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& Pid : Pids) {
        bool Number = false;
        const qint64 Id = Pid.toLongLong(&Number);
        if (!Number)
            continue;
        QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
        if (!Stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray Line = Stat.readAll();
        const qsizetype NameEnd = Line.lastIndexOf(')');
        if (NameEnd < 0)
            continue;
        const QByteArray Name = Line.mid(Line.indexOf('(') + 1, NameEnd - Line.indexOf('(') - 1);
        // Fields after the name: state, then the parent (4th field); utime, stime,
        // cutime and cstime the 14th to 17th.
        const QList<QByteArray> Fields = Line.mid(NameEnd + 2).split(' ');
        if (Fields.size() < 15)
            continue;
        TProcess& Process = Processes[Id];
        Process.Parent = Fields.at(1).toLongLong();
        Process.Engine = Name.startsWith("QtWebEngine");
        Process.Own = (Fields.at(11).toDouble() + Fields.at(12).toDouble()) * Tick;
        Process.Reaped = (Fields.at(13).toDouble() + Fields.at(14).toDouble()) * Tick;
    }
    const auto Ours = [&](qint64 AId) {
        for (int Depth = 0; AId > 1 && Depth < 64; ++Depth) {
            if (AId == Self)
                return true;
            const auto Found = Processes.find(AId);
            if (Found == Processes.end())
                return false;
            AId = Found->second.Parent;
        }
        return false;
    };
    TCpu Cpu;
    for (const auto& [Id, Process] : Processes) {
        if (Id == Self) {
            Cpu.Program += Process.Own;
            // The peer, once ended, and the engine's processes it waited for.
            Cpu.Engine += Process.Reaped;
        } else if (Process.Engine && Ours(Id)) {
            // The engine's zygote reaps the renderers that end during a walk (a
            // page loaded ahead and released, say).
            Cpu.Engine += Process.Own + Process.Reaped;
        }
    }
    // Everything else, measured on the whole machine so that nothing that ends
    // between two samples is lost: the display server, the fake back-office, the
    // engine processes of an earlier run still ending...
    Cpu.Other = MachineBusy(Tick) - Cpu.Program - Cpu.Engine;
    return Cpu;
}

// One walk from the page shown; returns seconds and the addresses loaded.
double Walk(TFormMain& AForm, const QString& AFileName, QStringList* ALoaded)
{
    QStringList Loaded;
    const QMetaObject::Connection Recording = QObject::connect(
        AForm.WebBrowser1, &TWebEngineBrowser::DocumentComplete, &AForm,
        [&] { Loaded.append(GetDocumentURL(*AForm.WebBrowser1)); });
    ChooseSaveFile(AForm, AFileName);
    QElapsedTimer Timer;
    Timer.start();
    if (!StartAndWaitForFinish(AForm, [&] { AForm.ActionPlayStart->trigger(); }, 1200000))
        Fail(QStringLiteral("The walk did not finish."));
    const double Seconds = Timer.nsecsElapsed() / 1e9;
    QObject::disconnect(Recording);
    if (ALoaded)
        *ALoaded = Loaded;
    return Seconds;
}

// The floor: the same addresses, each loaded once its predecessor has finished.
double Floor(QWebEngineProfile* AProfile, const QStringList& AURLs)
{
    QWebEngineView View;
    auto* Page = new QWebEnginePage(AProfile, &View);
    View.setPage(Page);
    View.resize(774, 584);
    View.show();
    QEventLoop Loop;
    qsizetype Next = 0;
    QObject::connect(Page, &QWebEnginePage::loadFinished, &Loop, [&](bool) {
        if (Next == AURLs.size())
            Loop.quit();
        else
            Page->load(QUrl(AURLs.at(Next++)));
    });
    QElapsedTimer Timer;
    Timer.start();
    Page->load(QUrl(AURLs.at(Next++)));
    QTimer::singleShot(1200000, &Loop, [] { Fail(QStringLiteral("The floor run did not finish.")); });
    Loop.exec();
    return Timer.nsecsElapsed() / 1e9;
}

// Installs what the peer needs on first use (Debian's node, npm and chromium, and
// its locked npm packages) into the build folder; false, saying why, on failure.
bool PreparePeer()
{
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    Process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral(ORVANTA_PEER_SOURCE_DIR "/prepare.sh"),
                   QStringLiteral(ORVANTA_PEER_SOURCE_DIR), QStringLiteral(ORVANTA_PEER_DIR)});
    if (!Process.waitForFinished(1800000) || Process.exitStatus() != QProcess::NormalExit
        || Process.exitCode() != 0) {
        std::fprintf(stderr, "bench_gui_walk: the peer could not be prepared.\n");
        return false;
    }
    return true;
}

// One walk of the peer with ATabs tabs; seconds from its first list page to its
// last line, or a negative value (said why) when it failed.
double Peer(const TFakeOffice& AOffice, int ATabs, bool ABlock, const QString& AFileName)
{
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(QStringLiteral("node"),
                  {QStringLiteral(ORVANTA_PEER_DIR "/walk-peer.js"), QStringLiteral("--base"),
                   AOffice.BaseURL, QStringLiteral("--out"), AFileName, QStringLiteral("--tabs"),
                   QString::number(ATabs), QStringLiteral("--block"),
                   ABlock ? QStringLiteral("1") : QStringLiteral("0")});
    if (!Process.waitForFinished(1800000) || Process.exitStatus() != QProcess::NormalExit
        || Process.exitCode() != 0) {
        std::fprintf(stderr, "bench_gui_walk: the peer with %d tabs failed.\n", ATabs);
        return -1;
    }
    const QJsonObject Result = QJsonDocument::fromJson(Process.readAllStandardOutput()).object();
    if (Result.value(QStringLiteral("items")).toInt() != Items) {
        std::fprintf(stderr, "bench_gui_walk: the peer with %d tabs read %d items, not %d.\n", ATabs,
                     Result.value(QStringLiteral("items")).toInt(), Items);
        return -1;
    }
    return Result.value(QStringLiteral("seconds")).toDouble();
}

QByteArray Contents(const QString& AFileName)
{
    QFile File(AFileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The requests the fake back-office (and its picture host) has answered so far,
// its own control requests and the sign-in (its page and picture check, the
// form sent) left out: the peer signs in for each walk. The request gate's
// counters ("pages_served", "pages_held") count the same page requests again,
// and the counts in flight and the highest values kept ("…_max": the longest
// wait in ms, the most in flight) are no requests at all.
qint64 Requests(const TFakeOffice& AOffice)
{
    const QJsonObject Stats = AOffice.Stats();
    qint64 Count = 0;
    for (auto Stat = Stats.begin(); Stat != Stats.end(); ++Stat) {
        const QString Key = Stat.key();
        if (Key == QLatin1StringView("control") || Key == QLatin1StringView("login")
            || Key == QLatin1StringView("heavy_check")
            || Key.startsWith(QLatin1StringView("pages_"))
            || Key.startsWith(QLatin1StringView("item_in_flight"))
            || Key.startsWith(QLatin1StringView("document_in_flight"))
            || Key.endsWith(QLatin1StringView("_max")) || !Stat.value().isDouble())
            continue;
        Count += Stat.value().toInteger();
    }
    return Count;
}

// Seconds and processor time per run of one contender, and its name.
struct TRuns {
    QString Name;
    std::vector<double> Seconds;
    qint64 Requests = 0; // summed over the runs
    TCpu Cpu; // summed over the runs
    double Mean() const
    {
        double Sum = 0;
        for (const double S : Seconds)
            Sum += S;
        return Seconds.empty() ? 0 : Sum / static_cast<double>(Seconds.size());
    }
    double PerItem() const { return Mean() / Items * 1000; }
    double CpuPerItem(double ASeconds) const
    {
        return Seconds.empty() ? 0 : ASeconds / static_cast<double>(Seconds.size()) / Items * 1000;
    }
    double RequestsPerItem() const
    {
        return Seconds.empty() ? 0 : static_cast<double>(Requests) / static_cast<double>(Seconds.size()) / Items;
    }
    void Add(double ASeconds, const TCpu& ACpu, qint64 ARequests)
    {
        Seconds.push_back(ASeconds);
        Requests += ARequests;
        Cpu.Program += ACpu.Program;
        Cpu.Engine += ACpu.Engine;
        Cpu.Other += ACpu.Other;
    }
};

// AInFlight: the item pages the contender keeps at the back-office at once,
// whose limit is then the item delay divided by them.
void Print(const TRuns& ARuns, const TRuns& AFloor, int AInFlight)
{
    QString List;
    for (const double S : ARuns.Seconds)
        List += QStringLiteral("%1 s ").arg(S, 0, 'f', 2);
    const double Limit = static_cast<double>(ItemDelay) / AInFlight;
    const QString ToLimit = Limit > 0 ? QStringLiteral(" (%1 x the limit of %2 ms)")
                                            .arg(ARuns.PerItem() / Limit, 0, 'f', 3)
                                            .arg(Limit, 0, 'f', 1)
                                      : QString();
    std::printf("  %-22s: %s-> %7.2f ms per item%s, %.3f x the floor, %.2f requests per item\n",
                qPrintable(ARuns.Name), qPrintable(List), ARuns.PerItem(), qPrintable(ToLimit),
                ARuns.Mean() / AFloor.Mean(), ARuns.RequestsPerItem());
}

// Where the machine's processors went, per item.
void PrintCpu(const TRuns& ARuns)
{
    std::printf("  %-22s: %7.2f ms processor time per item (program %.2f, engine %.2f, other %.2f)\n",
                qPrintable(ARuns.Name), ARuns.CpuPerItem(ARuns.Cpu.Total()),
                ARuns.CpuPerItem(ARuns.Cpu.Program), ARuns.CpuPerItem(ARuns.Cpu.Engine),
                ARuns.CpuPerItem(ARuns.Cpu.Other));
}

// What one kind of pages gave.
struct TKindResult {
    std::map<int, TRuns> Ours;
    std::map<std::pair<int, bool>, TRuns> Peers; // by tabs and blocking
    TRuns Floor;
};

// All rounds on one kind of pages, printed; problems are added to AProblems.
TKindResult RunKind(bool AHeavy, bool AHavePeer, QStringList& AProblems)
{
    QTemporaryDir Dir;
    TFakeOffice Office;
    TFakeOffice::TOptions Options;
    Options.Items = Items;
    Options.ItemDelay = ItemDelay;
    Options.HeavyPages = AHeavy;
    Options.ExpectedDir = Dir.path();
    if (!Dir.isValid() || !Office.Start(Options))
        Fail(Office.Error);

    TFormMain Form(Office.LoginURL());
    Form.show();
    if (!WaitForDocument(Form, Office.LoginURL()) || !SignIn(Form, Office))
        Fail(QStringLiteral("Could not sign in."));
    QWebEngineProfile* Profile = Form.WebBrowser1->Page()->profile();

    const QString Kind = AHeavy ? QStringLiteral("heavy") : QStringLiteral("bare");
    TKindResult Result;
    Result.Floor.Name = QStringLiteral("floor");
    QStringList Loaded;
    QString FirstFile;
    QByteArray FirstContents;
    const auto Check = [&](const QString& AWhat, const QString& AFileName) {
        if (Contents(AFileName) != FirstContents)
            AProblems.append(QStringLiteral("The file of %1 on %2 pages differs from the first walk's (%3).")
                                 .arg(AWhat, Kind, AFileName));
    };

    // Every contender runs once a round, so that none gains from its place.
    for (int Round = 1; Round <= Rounds; ++Round) {
        for (const int Pages : PagesInFlight) {
            const QString File = Dir.filePath(QStringLiteral("walk-%1-%2.csv").arg(Pages).arg(Round));
            if (!FirstFile.isEmpty() && !OpenPage(Form, Office.FirstListURL()))
                Fail(QStringLiteral("Could not open the first list page again."));
            SetPagesInFlight(Form, Pages);
            Result.Ours[Pages].Name = QStringLiteral("ours N=%1").arg(Pages);
            const qint64 RequestsBefore = Requests(Office);
            const TCpu Before = SampleCpu();
            const double Seconds = Walk(Form, File, FirstFile.isEmpty() ? &Loaded : nullptr);
            Result.Ours[Pages].Add(Seconds, SampleCpu() - Before, Requests(Office) - RequestsBefore);
            if (FirstFile.isEmpty()) {
                FirstFile = File;
                FirstContents = Contents(File);
                if (FirstContents != Contents(Office.ExpectedCSV()))
                    AProblems.append(
                        QStringLiteral("The first walk's file on %1 pages differs from the expected CSV.").arg(Kind));
                // The walk starts on the page already shown; the floor loads it too.
                Loaded.prepend(Office.FirstListURL());
            } else {
                Check(QStringLiteral("the walk with N=%1 in round %2").arg(Pages).arg(Round), File);
            }
        }
        const qint64 RequestsBefore = Requests(Office);
        const TCpu Before = SampleCpu();
        const double Seconds = Floor(Profile, Loaded);
        Result.Floor.Add(Seconds, SampleCpu() - Before, Requests(Office) - RequestsBefore);
        for (const int Tabs : PeerTabs) {
            for (const bool Block : {false, true}) {
                if (!AHavePeer)
                    break;
                const QString File = Dir.filePath(
                    QStringLiteral("peer-%1-%2-%3.csv").arg(Tabs).arg(Block).arg(Round));
                const qint64 RequestsBefore = Requests(Office);
                const TCpu Before = SampleCpu();
                const double Seconds = Peer(Office, Tabs, Block, File);
                const TCpu Cpu = SampleCpu() - Before;
                if (Seconds < 0) {
                    AProblems.append(QStringLiteral("The peer with %1 tabs failed.").arg(Tabs));
                    continue;
                }
                TRuns& Runs = Result.Peers[{Tabs, Block}];
                Runs.Name = Block ? QStringLiteral("peer %1 tabs, blocking").arg(Tabs)
                                  : QStringLiteral("peer %1 tabs").arg(Tabs);
                Runs.Add(Seconds, Cpu, Requests(Office) - RequestsBefore);
                Check(QStringLiteral("the peer with %1 tabs in round %2").arg(Tabs).arg(Round), File);
            }
        }
    }

    std::printf("bench_gui_walk: %s pages, %d items, item pages %d ms late, %d rounds, %lld page "
                "loads per walk\n",
                qPrintable(Kind), Items, ItemDelay, Rounds, static_cast<long long>(Loaded.size()));
    Print(Result.Floor, Result.Floor, 1);
    for (const auto& [Pages, Runs] : Result.Ours)
        Print(Runs, Result.Floor, Pages);
    for (const auto& [Key, Runs] : Result.Peers)
        Print(Runs, Result.Floor, Key.first);
    PrintCpu(Result.Floor);
    for (const auto& [Pages, Runs] : Result.Ours)
        PrintCpu(Runs);
    for (const auto& [Key, Runs] : Result.Peers)
        PrintCpu(Runs);
    if (Result.Ours.count(1))
        std::printf("  ours N=1 / floor = %.3f (goal on bare pages: at most 1.15)\n",
                    Result.Ours.at(1).Mean() / Result.Floor.Mean());
    if (Result.Ours.count(3)) {
        std::printf("  ours N=3 / floor = %.3f (goal on bare pages: at most 0.45)\n",
                    Result.Ours.at(3).Mean() / Result.Floor.Mean());
        if (Result.Peers.count({3, false})) {
            const TRuns& Peer3 = Result.Peers.at({3, false});
            std::printf("  ours N=3 / peer 3 tabs = %.3f (goal on bare pages: at most 0.8)\n",
                        Result.Ours.at(3).Mean() / Peer3.Mean());
            std::printf("  ours N=3 / peer 3 tabs, processor time per item = %.3f (goal on bare "
                        "pages: at most 0.75)\n",
                        Result.Ours.at(3).Cpu.Total() / Peer3.Cpu.Total()
                            * static_cast<double>(Peer3.Seconds.size())
                            / static_cast<double>(Result.Ours.at(3).Seconds.size()));
        }
    }
    for (const auto& [Pages, Runs] : Result.Ours) {
        for (const auto& [Key, Peers] : Result.Peers) {
            if (Pages == Key.first)
                std::printf("  ours N=%d / %s = %.3f%s\n", Pages, qPrintable(Peers.Name),
                            Runs.Mean() / Peers.Mean(),
                            AHeavy && Key.second && Pages == 2 ? " (goal: at most 0.7)" : "");
        }
    }
    std::fflush(stdout);
    return Result;
}

} // namespace

int main(int argc, char* argv[])
{
    PrepareGuiTestProcess();
    QApplication Application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    if (argc > 1 && std::atoi(argv[1]) > 0)
        Items = std::atoi(argv[1]);
    if (argc > 2 && std::atoi(argv[2]) > 0)
        Rounds = std::atoi(argv[2]);
    if (argc > 3 && std::atoi(argv[3]) >= 0)
        ItemDelay = std::atoi(argv[3]);
    if (argc > 4 && !Numbers(argv[4]).empty())
        PagesInFlight = Numbers(argv[4]);
    if (argc > 5)
        PeerTabs = Numbers(argv[5]);
    if (argc > 6) {
        PageKinds = QString::fromLocal8Bit(argv[6]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& Kind : PageKinds) {
            if (Kind != QLatin1StringView("bare") && Kind != QLatin1StringView("heavy"))
                Fail(QStringLiteral("Pages are \"bare\", \"heavy\" or both, not \"%1\".").arg(Kind));
        }
    }
    const bool HavePeer = !PeerTabs.empty() && PreparePeer();

    QStringList Problems;
    std::map<QString, TKindResult> Results;
    for (const QString& Kind : PageKinds)
        Results[Kind] = RunKind(Kind == QLatin1StringView("heavy"), HavePeer, Problems);
    if (Results.count(QStringLiteral("bare")) && Results.count(QStringLiteral("heavy"))) {
        const TKindResult& Bare = Results.at(QStringLiteral("bare"));
        for (const auto& [Pages, Heavy] : Results.at(QStringLiteral("heavy")).Ours) {
            if (Bare.Ours.count(Pages))
                std::printf("bench_gui_walk: ours N=%d, heavy / bare pages = %.3f%s\n", Pages,
                            Heavy.Mean() / Bare.Ours.at(Pages).Mean(),
                            Pages == 2 ? " (goal: at most 1.15)" : "");
        }
    }
    for (const QString& Problem : Problems)
        std::fprintf(stderr, "bench_gui_walk: %s\n", qPrintable(Problem));
    return Problems.isEmpty() ? 0 : 1;
}
