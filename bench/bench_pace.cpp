// Whole walks of the real window on Qt WebEngine against a back-office that
// asks for fewer requests, each walk at one 同時読み込み setting beside the walk
// with one page in flight. The back-office is one of:
// - "one": it takes one item request at a time (a second one at once is
//   refused with HTTP 429); the walks are at the default setting and at 1, and
//   the goals are at most 5 refusals in a whole walk with the default, and at
//   most 1.5 x the time of the walk with 1 page in flight;
// - "slows": a shared server under load, each item request waiting the item
//   delay x 2.2^(n-1), n the item requests in progress when it comes (1 alone);
//   the walks are at 4 and 1, and the goal is at most 1.15 x the time at 1;
// - "scales": an ordinary back-office whose item pages are all as late, at 4
//   and 1 as well; the walk at 4 should keep 4 pages in flight.
// (On a healthy back-office the figures to watch are bench_gui_walk's N=2 and
// N=3, beside the same benchmark's run of the code before.) Each walk prints
// its time, refusals, the pages in flight it ended with and the fewest it held,
// and the load average before and after. Every file written must equal the
// expected one byte for byte.
//
//   bench_pace [items [rounds [item delay in ms [back-office [settings]]]]]
//
// By default 200 items, 2 rounds, 100 ms, "one"; settings is a comma-separated
// list (by default the back-office's two).

#include "GuiTestSupport.h"
#include "UnitFormMain.h"
#include "browser/WebEngineBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

using namespace orvanta;
using namespace orvanta::test;

namespace {

[[noreturn]] void Fail(const QString& AWhat)
{
    std::fprintf(stderr, "bench_pace: %s\n", qPrintable(AWhat));
    std::exit(1);
}

QString LoadAverage()
{
    QFile File(QStringLiteral("/proc/loadavg"));
    if (!File.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(File.readAll()).section(QLatin1Char(' '), 0, 2);
}

struct TWalks {
    std::vector<double> Seconds;
    std::vector<int> Refusals;
    std::vector<int> Fewest; // the fewest pages in flight the walk held
    std::vector<int> AtEnd;  // and the pages in flight it ended with
    double MeanSeconds() const
    {
        double Sum = 0;
        for (const double S : Seconds)
            Sum += S;
        return Seconds.empty() ? 0 : Sum / static_cast<double>(Seconds.size());
    }
    int MostRefusals() const
    {
        int Most = 0;
        for (const int R : Refusals)
            Most = std::max(Most, R);
        return Most;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    PrepareGuiTestProcess();
    QApplication Application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    int Items = 200;
    int Rounds = 2;
    int ItemDelay = 100;
    QString Kind = QStringLiteral("one");
    if (argc > 1 && std::atoi(argv[1]) > 0)
        Items = std::atoi(argv[1]);
    if (argc > 2 && std::atoi(argv[2]) > 0)
        Rounds = std::atoi(argv[2]);
    if (argc > 3 && std::atoi(argv[3]) >= 0)
        ItemDelay = std::atoi(argv[3]);
    if (argc > 4)
        Kind = QString::fromLocal8Bit(argv[4]);
    if (Kind != QStringLiteral("one") && Kind != QStringLiteral("slows") && Kind != QStringLiteral("scales"))
        Fail(QStringLiteral("The back-office is one of one, slows and scales, not %1.").arg(Kind));

    QTemporaryDir Dir;
    TFakeOffice Office;
    TFakeOffice::TOptions Options;
    Options.Items = Items;
    Options.ItemDelay = ItemDelay;
    Options.OneItemAtATime = Kind == QStringLiteral("one");
    if (Kind == QStringLiteral("slows"))
        Options.SlowWithLoad = 2.2;
    Options.ExpectedDir = Dir.path();
    if (!Dir.isValid() || !Office.Start(Options))
        Fail(Office.Error);

    const std::unique_ptr<TFormMain> Window = OpenWindow(Office);
    if (!Window)
        Fail(QStringLiteral("Could not sign in."));
    TFormMain& Form = *Window;
    const int Default = Form.SpinPagesInFlight->value();
    std::vector<int> Settings{1, Kind == QStringLiteral("one") ? Default : 4};
    if (argc > 5) {
        Settings.clear();
        for (const QString& Part : QString::fromLocal8Bit(argv[5]).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (Part.toInt() > 0)
                Settings.push_back(Part.toInt());
        if (Settings.empty())
            Fail(QStringLiteral("No setting to walk with."));
    }
    const QByteArray Expected = ReadFile(Office.ExpectedCSV());
    int Fewest = 0;
    QObject::connect(Form.RMSItemWalk(), &TRMSItemWalk::PagesInFlightChanged, &Form,
                     [&](int APages) { Fewest = std::min(Fewest, APages); });

    const QString LoadBefore = LoadAverage();
    std::map<int, TWalks> Walks;
    QStringList Problems;
    bool First = true;
    for (int Round = 1; Round <= Rounds; ++Round) {
        for (const int Pages : Settings) {
            if (!First && !OpenPage(Form, Office.FirstListURL()))
                Fail(QStringLiteral("Could not open the first list page again."));
            First = false;
            Form.SpinPagesInFlight->setValue(Pages);
            const QString File = Dir.filePath(QStringLiteral("walk-%1-%2.csv").arg(Pages).arg(Round));
            ChooseSaveFile(Form, File);
            const int RefusedBefore = Office.Stats().value(QStringLiteral("refused")).toInt();
            Fewest = Pages;
            QElapsedTimer Timer;
            Timer.start();
            if (!StartAndWaitForFinish(Form, [&] { Form.ActionPlayStart->trigger(); }, 1800000))
                Fail(QStringLiteral("The walk with %1 pages in flight did not finish: %2")
                         .arg(Pages)
                         .arg(Form.WalkText()));
            Walks[Pages].Seconds.push_back(Timer.nsecsElapsed() / 1e9);
            Walks[Pages].Refusals.push_back(Office.Stats().value(QStringLiteral("refused")).toInt() -
                                            RefusedBefore);
            Walks[Pages].Fewest.push_back(Fewest);
            Walks[Pages].AtEnd.push_back(Form.RMSItemWalk()->PagesInFlight());
            if (ReadFile(File) != Expected)
                Problems.append(QStringLiteral("The file of the walk with %1 pages in flight in round "
                                               "%2 differs from the expected CSV.")
                                    .arg(Pages)
                                    .arg(Round));
        }
    }

    const char* const Described = Kind == QStringLiteral("one")     ? "one item request at a time"
                                  : Kind == QStringLiteral("slows") ? "each item request 2.2 x slower per request at once"
                                                                    : "an ordinary back-office";
    std::printf("bench_pace: %d items, item pages %d ms late, %s, %d rounds, load average %s before, "
                "%s after\n",
                Items, ItemDelay, Described, Rounds, qPrintable(LoadBefore), qPrintable(LoadAverage()));
    for (const auto& [Pages, Runs] : Walks) {
        QString List;
        for (std::size_t I = 0; I < Runs.Seconds.size(); ++I)
            List += QStringLiteral("%1 s (%2 refused, held %3..%4, ended at %5) ")
                        .arg(Runs.Seconds[I], 0, 'f', 2)
                        .arg(Runs.Refusals[I])
                        .arg(Runs.Fewest[I])
                        .arg(Pages)
                        .arg(Runs.AtEnd[I]);
        std::printf("  N=%d%s: %s-> %.2f s\n", Pages, Pages == Default ? " (default)" : "",
                    qPrintable(List), Runs.MeanSeconds());
    }
    if (Kind == QStringLiteral("one") && Default != 1 && Walks.count(Default) && Walks.count(1)) {
        std::printf("  refusals in a walk with the default: at most %d (goal: at most 5)\n",
                    Walks[Default].MostRefusals());
        std::printf("  default / N=1 = %.3f (goal: at most 1.5)\n",
                    Walks[Default].MeanSeconds() / Walks[1].MeanSeconds());
    }
    if (Kind != QStringLiteral("one") && Walks.count(1)) {
        for (const auto& [Pages, Runs] : Walks)
            if (Pages != 1)
                std::printf("  N=%d / N=1 = %.3f%s\n", Pages, Runs.MeanSeconds() / Walks[1].MeanSeconds(),
                            Kind == QStringLiteral("slows") ? " (goal: at most 1.15)" : "");
    }
    for (const QString& Problem : Problems)
        std::fprintf(stderr, "bench_pace: %s\n", qPrintable(Problem));
    return Problems.isEmpty() ? 0 : 1;
}
