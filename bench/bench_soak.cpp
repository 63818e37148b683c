// A long walk: 5,000 items on the fake back-office with the real window on Qt
// WebEngine. Checks the whole file and prints the memory of the program's own
// process and of the browser engine's processes as the walk goes on, and what a
// later stretch of the walk adds to what the first 500 items left.

#include "GuiTestSupport.h"
#include "UnitFormMain.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

int Items = 5000;
// With the most pages in flight the most pages live at once.
int PagesInFlight = MaxPagesInFlight;
constexpr int FirstMark = 500;
constexpr double Goal = 1.2;

[[noreturn]] void Fail(const QString& AWhat)
{
    std::fprintf(stderr, "bench_soak: %s\n", qPrintable(AWhat));
    std::exit(1);
}

// One "Name:  value kB" line of a /proc file, in kilobytes; 0 when absent.
qint64 ProcKilobytes(const QString& AFile, const QByteArray& AName)
{
    QFile File(AFile);
    if (!File.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& Line : File.readAll().split('\n')) {
        if (Line.startsWith(AName))
            return Line.mid(AName.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

struct TMemory {
    qint64 MainRSS = 0;      // kB
    qint64 EngineRSS = 0;    // kB, summed over the engine's processes
    qint64 EnginePSS = 0;    // kB, shared pages counted once
    int EngineProcesses = 0;
};

// The engine's processes are this process's descendants that run its helper
// program; the fake back-office, a child too, is left out.
TMemory MeasureMemory()
{
    TMemory Memory;
    Memory.MainRSS = ProcKilobytes(QStringLiteral("/proc/self/status"), "VmRSS:");
    QHash<qint64, qint64> Parents;
    const QStringList Pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& Pid : Pids) {
        bool Ok = false;
        const qint64 Id = Pid.toLongLong(&Ok);
        if (Ok)
            Parents.insert(Id, ProcKilobytes(QStringLiteral("/proc/%1/status").arg(Pid), "PPid:"));
    }
    const qint64 Self = ::getpid();
    for (auto It = Parents.cbegin(); It != Parents.cend(); ++It) {
        qint64 Ancestor = It.value();
        for (int Depth = 0; Ancestor > 1 && Ancestor != Self && Depth < 16; ++Depth)
            Ancestor = Parents.value(Ancestor);
        if (Ancestor != Self)
            continue;
        QFile CommandLine(QStringLiteral("/proc/%1/cmdline").arg(It.key()));
        if (!CommandLine.open(QIODevice::ReadOnly)
            || !CommandLine.readAll().contains("QtWebEngineProcess"))
            continue;
        const QString Dir = QStringLiteral("/proc/%1/").arg(It.key());
        Memory.EngineRSS += ProcKilobytes(Dir + QStringLiteral("status"), "VmRSS:");
        Memory.EnginePSS += ProcKilobytes(Dir + QStringLiteral("smaps_rollup"), "Pss:");
        ++Memory.EngineProcesses;
    }
    return Memory;
}

double MiB(qint64 AKilobytes)
{
    return AKilobytes / 1024.0;
}

} // namespace

int main(int argc, char* argv[])
{
    PrepareGuiTestProcess();
    QApplication Application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    // An item count on the command line makes a shorter run.
    if (argc > 1 && std::atoi(argv[1]) > FirstMark)
        Items = std::atoi(argv[1]);
    // And pages in flight after it.
    if (argc > 2 && std::atoi(argv[2]) >= 1 && std::atoi(argv[2]) <= MaxPagesInFlight)
        PagesInFlight = std::atoi(argv[2]);

    QTemporaryDir Dir;
    TFakeOffice Office;
    TFakeOffice::TOptions Options;
    Options.Items = Items;
    Options.ExpectedDir = Dir.path();
    if (!Dir.isValid() || !Office.Start(Options))
        Fail(Office.Error);

    TFormMain Form(Office.LoginURL());
    Form.show();
    if (!WaitForDocument(Form, Office.LoginURL()) || !SignIn(Form, Office))
        Fail(QStringLiteral("Could not sign in."));
    Form.SpinPagesInFlight->setValue(PagesInFlight);

    // A sample after every 500th item page the window has handled; its step has
    // written that item's line by then.
    struct TSample {
        int Items;
        double Seconds;
        TMemory Memory;
    };
    std::vector<TSample> Samples;
    int ItemPages = 0;
    QElapsedTimer Timer;
    QObject::connect(Form.WebBrowser1, &TWebEngineBrowser::DocumentComplete, &Form, [&] {
        const QString URL = GetDocumentURL(*Form.WebBrowser1);
        if (!URL.contains(QStringLiteral("/edit?"), Qt::CaseInsensitive))
            return;
        if (++ItemPages % FirstMark == 0)
            Samples.push_back({ItemPages, Timer.nsecsElapsed() / 1e9, MeasureMemory()});
    });

    const QString FileName = Dir.filePath(QStringLiteral("soak.csv"));
    ChooseSaveFile(Form, FileName);
    const TMemory AtStart = MeasureMemory();
    Timer.start();
    Form.ActionPlayStart->trigger();
    const QString Finished = QStringLiteral(u"終了しました。");
    if (!WaitUntil([&] { return Form.StatusText() == Finished; }, 1500000))
        Fail(QStringLiteral("The walk did not finish (%1 item pages loaded).").arg(ItemPages));
    const double Seconds = Timer.nsecsElapsed() / 1e9;

    QString Report;
    if (!CheckCSV(FileName, Office.ExpectedJSON(), false, &Report))
        Fail(QStringLiteral("The walk's file is wrong: %1").arg(Report));
    if (Samples.empty() || Samples.front().Items != FirstMark || Samples.back().Items != Items)
        Fail(QStringLiteral("Missing memory samples."));

    std::printf("bench_soak: %d items, %d pages in flight, %s\n", Items, PagesInFlight,
                qPrintable(Report));
    std::printf("  walk: %.1f s, %.1f ms per item\n", Seconds, Seconds / Items * 1000);
    std::printf("  memory in MiB (engine: %d processes, RSS summed, PSS summed)\n",
                Samples.back().Memory.EngineProcesses);
    std::printf("  %7s %8s %10s %11s %11s\n", "items", "seconds", "main RSS", "engine RSS",
                "engine PSS");
    std::printf("  %7d %8.1f %10.1f %11.1f %11.1f\n", 0, 0.0, MiB(AtStart.MainRSS),
                MiB(AtStart.EngineRSS), MiB(AtStart.EnginePSS));
    for (const TSample& Sample : Samples)
        std::printf("  %7d %8.1f %10.1f %11.1f %11.1f\n", Sample.Items, Sample.Seconds,
                    MiB(Sample.Memory.MainRSS), MiB(Sample.Memory.EngineRSS),
                    MiB(Sample.Memory.EnginePSS));
    const TMemory& First = Samples.front().Memory;
    const TMemory& Last = Samples.back().Memory;
    const double MainRatio = double(Last.MainRSS) / double(First.MainRSS);
    std::printf("  main RSS at %d / at %d items = %.3f (goal: at most %.1f)\n", Items, FirstMark,
                MainRatio, Goal);
    const double EngineRatio = double(Last.EnginePSS) / double(First.EnginePSS);
    std::printf("  engine RSS ratio = %.3f, engine PSS ratio = %.3f (goal: at most %.1f)\n",
                double(Last.EngineRSS) / double(First.EngineRSS), EngineRatio, Goal);
    std::printf("  main RSS growth from %d to %d items: %.1f KiB per item\n", FirstMark, Items,
                double(Last.MainRSS - First.MainRSS) / (Items - FirstMark));
    std::fflush(stdout);
    if (MainRatio > Goal)
        Fail(QStringLiteral("The main process grew by more than %1 times.").arg(Goal));
    if (EngineRatio > Goal)
        Fail(QStringLiteral("The engine's processes grew by more than %1 times.").arg(Goal));
    return 0;
}
