// TURLList: n distinct URLs added in random order, then FinishFirstUrl until the
// list is empty; microseconds per operation at each n.
#include "RMSItemListPage/URLList.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

using namespace orvanta;

int main()
{
    const auto Collation = std::make_shared<const TURLCollation>(QStringLiteral("ja_JP.UTF-8"));
    std::printf("%-8s %10s %10s %10s %12s\n", "n", "add us/op", "take us/op", "total s",
                "us/op ratio");
    double Baseline = 0;
    for (const int N : {10000, 100000}) {
        // The URLs are made in the order they are added, as a walk makes them
        // from the page just read, so the input itself is read sequentially.
        std::vector<int> Ids(static_cast<size_t>(N));
        std::iota(Ids.begin(), Ids.end(), 0);
        std::shuffle(Ids.begin(), Ids.end(), std::mt19937(1));
        QStringList URLs;
        URLs.reserve(N);
        for (const int Id : Ids)
            URLs.append(QStringLiteral("https://item.shop.example/rms/mall/rsf/item/vc?__event=RI00_001_002&shop_bid=123456&item_id=%1&mng_number=sample-item-%1")
                            .arg(Id));

        double BestAdd = 1e9;
        double BestTake = 1e9;
        for (int Run = 0; Run < 9; ++Run) {
            TURLList List(Collation);
            QElapsedTimer Timer;
            Timer.start();
            for (const QString& URL : URLs)
                List.Add(URL);
            const double Add = static_cast<double>(Timer.nsecsElapsed()) / 1e3;
            Timer.restart();
            qsizetype Taken = 0;
            while (!List.IsEmpty()) {
                Taken += List.GetFirstURL().size();
                List.FinishFirstUrl();
            }
            const double Take = static_cast<double>(Timer.nsecsElapsed()) / 1e3;
            if (Taken == 0)
                return 1;
            BestAdd = std::min(BestAdd, Add);
            BestTake = std::min(BestTake, Take);
        }
        const double PerOp = (BestAdd + BestTake) / (2.0 * N);
        if (Baseline == 0)
            Baseline = PerOp;
        std::printf("%-8d %10.3f %10.3f %10.3f %12.2f\n", N, BestAdd / N, BestTake / N,
                    (BestAdd + BestTake) / 1e6, PerOp / Baseline);
    }
    return 0;
}
