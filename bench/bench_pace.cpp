// Whole walks of the real window on Qt WebEngine against a back-office that
// takes one item request at a time (a second one at once is refused with HTTP
// 429): the walk with the default 同時読み込み beside the walk with one page in
// flight. Prints each walk's time and refusals and the goals: at most 5
// refusals in a whole walk with the default, and at most 1.5 x the time of the
// walk with 1 page in flight. (On a healthy back-office the figures to watch are
// bench_gui_walk's N=2 and N=3, beside the same benchmark's run of the code
// before.) Every file written must equal the expected one byte for byte.
//
//   bench_pace [items [rounds [item delay in ms]]]     (200, 2, 100 by default)

#include "GuiTestSupport.h"
#include "UnitFormMain.h"
#include "browser/WebEngineBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSpinBox>
#include <QTemporaryDir>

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

struct TWalks {
    std::vector<double> Seconds;
    std::vector<int> Refusals;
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
    if (argc > 1 && std::atoi(argv[1]) > 0)
        Items = std::atoi(argv[1]);
    if (argc > 2 && std::atoi(argv[2]) > 0)
        Rounds = std::atoi(argv[2]);
    if (argc > 3 && std::atoi(argv[3]) >= 0)
        ItemDelay = std::atoi(argv[3]);

    QTemporaryDir Dir;
    TFakeOffice Office;
    TFakeOffice::TOptions Options;
    Options.Items = Items;
    Options.ItemDelay = ItemDelay;
    Options.OneItemAtATime = true;
    Options.ExpectedDir = Dir.path();
    if (!Dir.isValid() || !Office.Start(Options))
        Fail(Office.Error);

    const std::unique_ptr<TFormMain> Window = OpenWindow(Office);
    if (!Window)
        Fail(QStringLiteral("Could not sign in."));
    TFormMain& Form = *Window;
    const int Default = Form.SpinPagesInFlight->value();
    const QByteArray Expected = ReadFile(Office.ExpectedCSV());
    const QString Finished = QStringLiteral(u"終了しました。");

    std::map<int, TWalks> Walks;
    QStringList Problems;
    bool First = true;
    for (int Round = 1; Round <= Rounds; ++Round) {
        for (const int Pages : {1, Default}) {
            if (!First && !OpenPage(Form, Office.FirstListURL()))
                Fail(QStringLiteral("Could not open the first list page again."));
            First = false;
            Form.SpinPagesInFlight->setValue(Pages);
            const QString File = Dir.filePath(QStringLiteral("walk-%1-%2.csv").arg(Pages).arg(Round));
            ChooseSaveFile(Form, File);
            Form.ActionPlayStop->trigger();
            const int RefusedBefore = Office.Stats().value(QStringLiteral("refused")).toInt();
            QElapsedTimer Timer;
            Timer.start();
            Form.ActionPlayStart->trigger();
            if (!WaitUntil([&] { return Form.StatusText() == Finished; }, 1800000))
                Fail(QStringLiteral("The walk with %1 pages in flight did not finish: %2")
                         .arg(Pages)
                         .arg(Form.WalkText()));
            Walks[Pages].Seconds.push_back(Timer.nsecsElapsed() / 1e9);
            Walks[Pages].Refusals.push_back(Office.Stats().value(QStringLiteral("refused")).toInt() -
                                            RefusedBefore);
            if (ReadFile(File) != Expected)
                Problems.append(QStringLiteral("The file of the walk with %1 pages in flight in round "
                                               "%2 differs from the expected CSV.")
                                    .arg(Pages)
                                    .arg(Round));
        }
    }

    std::printf("bench_pace: %d items, item pages %d ms late, one item request at a time, %d rounds\n",
                Items, ItemDelay, Rounds);
    for (const auto& [Pages, Runs] : Walks) {
        QString List;
        for (std::size_t I = 0; I < Runs.Seconds.size(); ++I)
            List += QStringLiteral("%1 s (%2 refused) ").arg(Runs.Seconds[I], 0, 'f', 2).arg(Runs.Refusals[I]);
        std::printf("  N=%d%s: %s-> %.2f s\n", Pages, Pages == Default ? " (default)" : "",
                    qPrintable(List), Runs.MeanSeconds());
    }
    if (Default != 1) {
        std::printf("  refusals in a walk with the default: at most %d (goal: at most 5)\n",
                    Walks[Default].MostRefusals());
        std::printf("  default / N=1 = %.3f (goal: at most 1.5)\n",
                    Walks[Default].MeanSeconds() / Walks[1].MeanSeconds());
    }
    for (const QString& Problem : Problems)
        std::fprintf(stderr, "bench_pace: %s\n", qPrintable(Problem));
    return Problems.isEmpty() ? 0 : 1;
}
