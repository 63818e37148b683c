#include "WalkPace.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <deque>

using namespace orvanta;

namespace {

// A model back-office and a walk that keeps the pace's pages in flight at it,
// on a clock of its own: each answer takes Answer(n) ms, n being the item
// requests in progress when it arrives (itself included); each step takes the
// program Step ms more; item pages are listed PerPage to a list page, and none
// of a list page's items is asked for before that list page was read.
struct TModelWalk {
    enum class TOffice { Scales, SlowsWithLoad, ScalesThenSlows, SlowsThenScales };

    TOffice Office = TOffice::Scales;
    int ChangeAt = 0; // the item from which on the back-office behaves otherwise
    int Items = 200;
    int PerPage = 20;
    qint64 Delay = 100;
    qint64 Step = 30;
    qint64 ListPage = 30;

    qint64 Now = 0;
    int MostInFlight = 0;  // the most the pace ever allowed
    int AtChange = 0;      // the pages in flight when item ChangeAt was read
    int LastInFlight = 0;

    bool Slows(int AItem) const
    {
        switch (Office) {
        case TOffice::Scales:
            return false;
        case TOffice::SlowsWithLoad:
            return true;
        case TOffice::ScalesThenSlows:
            return AItem >= ChangeAt;
        case TOffice::SlowsThenScales:
            return AItem < ChangeAt;
        }
        return false;
    }

    // Runs the walk; returns its time in ms. AMeasures: false gives the pace a
    // clock that stands still, so that it goes by refusals alone.
    qint64 Run(TWalkPace& APace, bool AMeasures = true)
    {
        Now = 0;
        APace.SetClock([this, AMeasures] { return AMeasures ? Now : qint64(0); });
        APace.Begin();
        MostInFlight = LastInFlight = AtChange = APace.PagesInFlight();
        struct TRequest {
            int Item;
            qint64 Done;
        };
        std::deque<TRequest> InFlight;
        int Next = 0;
        for (int Page = 0; Page * PerPage < Items; ++Page) {
            Now += ListPage;
            APace.PageLoaded(false);
            const int End = std::min(Items, (Page + 1) * PerPage);
            for (;;) {
                while (Next < End && static_cast<int>(InFlight.size()) < APace.PagesInFlight()) {
                    const int AtOnce = 1 + static_cast<int>(std::count_if(
                        InFlight.begin(), InFlight.end(), [this](const TRequest& R) { return R.Done > Now; }));
                    const qint64 Answer = Slows(Next)
                                              ? static_cast<qint64>(std::llround(
                                                    static_cast<double>(Delay) * std::pow(2.2, AtOnce - 1)))
                                              : Delay;
                    InFlight.push_back({Next++, Now + Answer});
                }
                if (InFlight.empty())
                    break;
                const TRequest Request = InFlight.front();
                InFlight.pop_front();
                Now = std::max(Now, Request.Done) + Step;
                APace.PageLoaded(true);
                if (qEnvironmentVariableIsSet("PACE_TRACE") && LastInFlight != APace.PagesInFlight())
                    qInfo("item %d at %lld ms: %d", Request.Item, static_cast<long long>(Now), APace.PagesInFlight());
                LastInFlight = APace.PagesInFlight();
                MostInFlight = std::max(MostInFlight, LastInFlight);
                if (Request.Item == ChangeAt)
                    AtChange = LastInFlight;
            }
        }
        return Now;
    }
};

using TOffice = TModelWalk::TOffice;

} // namespace

Q_DECLARE_METATYPE(TModelWalk::TOffice)

class TestWalkPace final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheBackOffice_data();
    void followsTheBackOffice();
    void standingClockKeepsTheSetting();
};

void TestWalkPace::followsTheBackOffice_data()
{
    QTest::addColumn<TOffice>("office");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("changeAt");
    QTest::addColumn<int>("leastAtEnd"); // the pages in flight it ends with
    QTest::addColumn<int>("mostAtEnd");
    // The most the walk may take, against the same walk at the fixed pages in
    // flight given (its own at the setting when 0).
    QTest::addColumn<double>("mostRatio");
    QTest::addColumn<int>("against");

    // A shared server that slows down with the requests it serves at once: a
    // walk at 4 pages in flight must take little more than one at 1.
    QTest::newRow("slows with load, setting 4") << TOffice::SlowsWithLoad << 4 << 80 << 0 << 1 << 2 << 1.15 << 1;
    QTest::newRow("slows with load, setting 4, long walk") << TOffice::SlowsWithLoad << 4 << 1000 << 0 << 1 << 2 << 1.05 << 1;
    QTest::newRow("slows with load, setting 2") << TOffice::SlowsWithLoad << 2 << 200 << 0 << 1 << 2 << 1.05 << 1;
    // A back-office that scales: the walk keeps the setting, and its looks at
    // fewer pages cost next to nothing.
    QTest::newRow("scales, setting 2") << TOffice::Scales << 2 << 200 << 0 << 2 << 2 << 1.03 << 0;
    QTest::newRow("scales, setting 3") << TOffice::Scales << 3 << 200 << 0 << 3 << 3 << 1.03 << 0;
    QTest::newRow("scales, setting 4") << TOffice::Scales << 4 << 500 << 0 << 4 << 4 << 1.03 << 0;
    // Its load changes through the walk: the walk looks again.
    QTest::newRow("scales, then slows with load") << TOffice::ScalesThenSlows << 4 << 600 << 200 << 1 << 2 << 0.0 << 0;
    QTest::newRow("slows with load, then scales") << TOffice::SlowsThenScales << 4 << 800 << 200 << 4 << 4 << 0.0 << 0;
}

void TestWalkPace::followsTheBackOffice()
{
    QFETCH(TOffice, office);
    QFETCH(int, setting);
    QFETCH(int, items);
    QFETCH(int, changeAt);
    QFETCH(int, leastAtEnd);
    QFETCH(int, mostAtEnd);
    QFETCH(double, mostRatio);
    QFETCH(int, against);

    TModelWalk Walk;
    Walk.Office = office;
    Walk.Items = items;
    Walk.ChangeAt = changeAt;
    TWalkPace Pace;
    Pace.SetSetting(setting);
    const qint64 Time = Walk.Run(Pace);
    QVERIFY2(Walk.MostInFlight <= setting, qPrintable(QString::number(Walk.MostInFlight)));
    QVERIFY2(Walk.LastInFlight >= leastAtEnd && Walk.LastInFlight <= mostAtEnd,
             qPrintable(QString::number(Walk.LastInFlight)));
    if (office == TOffice::ScalesThenSlows)
        QCOMPARE(Walk.AtChange, setting); // it held the setting until the change
    if (mostRatio > 0) {
        TWalkPace Fixed;
        Fixed.SetSetting(against > 0 ? against : setting);
        TModelWalk Reference = Walk;
        const qint64 FixedTime = Reference.Run(Fixed, false);
        QCOMPARE(Reference.LastInFlight, against > 0 ? against : setting);
        const double Ratio = static_cast<double>(Time) / static_cast<double>(FixedTime);
        qInfo("%lld ms against %lld ms: %.3f", static_cast<long long>(Time),
              static_cast<long long>(FixedTime), Ratio);
        QVERIFY2(Ratio <= mostRatio, qPrintable(QString::number(Ratio)));
    }
}

// Without time to go by, nothing but refusals and clean runs move the pace:
// it keeps the setting on a back-office that slows down.
void TestWalkPace::standingClockKeepsTheSetting()
{
    TModelWalk Walk;
    Walk.Office = TOffice::SlowsWithLoad;
    TWalkPace Pace;
    Pace.SetSetting(3);
    Walk.Run(Pace, false);
    QCOMPARE(Walk.MostInFlight, 3);
    QCOMPARE(Walk.LastInFlight, 3);
    QCOMPARE(Pace.ItemsPerSecond(3), 0.0);
}

QTEST_GUILESS_MAIN(TestWalkPace)
#include "tst_walkpace.moc"
