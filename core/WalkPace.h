#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

namespace orvanta {

// How hard a walk may press the back-office: how many of its pages are in flight
// at once, never more than the user's setting, and how long it waits after the
// back-office refused a page. It learns from the answers:
// - a refusal or a load past the time limit halves the pages in flight;
// - a run of clean pages tries one more, and a try that is refused makes the run
//   before the next try twice as long, so that a back-office that takes one
//   request at a time is tried rarely;
// - it measures items per second at the pages in flight it holds. A try of one
//   more is kept only when it brings more items per second; otherwise it goes
//   back, and the run before the next try doubles (up to MostTryRun). Since the
//   walk keeps its pages in flight full, an item's answer takes pages in flight
//   x time per item, so "no more items per second" and "answers slower in
//   proportion to the pages" are the same test. At the start of a walk, and
//   whenever the items come more slowly than before (checked every LookEvery
//   items), it looks at fewer pages one by one, and holds the smallest number
//   within 5 % of the best items per second it has seen in that look.
// Time comes from a clock that can be replaced, so that the measures can be
// driven without waiting; a clock that stands still measures nothing.
class TWalkPace final {
public:
    // Milliseconds from any fixed moment, never going back.
    using TClock = std::function<qint64()>;

    static constexpr int FirstCleanRun = 20;
    static constexpr int FirstRefusalPause = 2000; // ms
    static constexpr int MostRefusalPause = 600000;
    // Item pages between two of which the time is measured, at one number of
    // pages in flight, for a look or a try.
    static constexpr int MeasuredItems = 3;
    // Items between two checks of how fast they come.
    static constexpr int LookEvery = 50;
    // The longest run before a try of one more that a slower answer (not a
    // refusal) makes.
    static constexpr int MostTryRun = 160;
    // Fewer pages in flight are held when they bring this share of the best.
    static constexpr double Near = 0.95;

    TWalkPace();

    void SetClock(TClock AClock);

    // The user's setting: the most pages in flight. Lowering it lowers the pages
    // in flight at once; raising it raises them as well unless the walk holds
    // them lower.
    void SetSetting(int APages);
    int Setting() const { return FSetting; }
    // A new walk: as many pages as the setting, nothing learnt.
    void Begin();

    int PagesInFlight() const { return FPagesInFlight; }
    // Clean pages needed before the next try of one more page in flight.
    int CleanRunNeeded() const;
    // Items per second last measured at APages in flight since the walk last
    // looked; 0 when not measured.
    double ItemsPerSecond(int APages) const;

    // A page came as asked; AItemPage: it was an item page, whose step wrote an
    // item (only those are timed).
    void PageLoaded(bool AItemPage = true);
    // The back-office refused a page; ARetryAfter is how long it asked the walk
    // to wait (ms), -1 when it did not say. Returns how long requests wait.
    qint64 Refused(qint64 ARetryAfter);
    // A page did not come within the time limit.
    void TooSlow();
    // The pause after a refusal grows from AFirst (ms), doubling up to AMost.
    void SetRefusalPauses(int AFirst, int AMost);

private:
    enum class TMode {
        Steady,      // holding the pages in flight, checking every LookEvery items
        Trying,      // one more than before, kept only if it brings more
        LookingDown, // one fewer than before, kept if as good
    };

    void Halve();
    void ItemLoaded();
    void Measured(double ARate);
    // Holds APages from the next item on, measuring them in AMode.
    void Hold(int APages, TMode AMode);
    // Forgets every rate: the back-office is not what it was.
    void Forget();
    double Best() const;
    // The items per second the window under way must reach; 0: none.
    double Needed() const;

    TClock FClock;
    int FSetting = 1;
    int FPagesInFlight = 1;
    int FCleanRun = 0;
    int FCleanRunNeeded = FirstCleanRun;
    int FSlowTries = 0; // tries in a row that brought no more items per second
    bool FTrying = false; // one more page in flight is being tried
    int FFirstPause = FirstRefusalPause;
    int FMostPause = MostRefusalPause;
    qint64 FNextPause = FirstRefusalPause;

    TMode FMode = TMode::Steady;
    std::vector<double> FRates; // by pages in flight; 0: not measured
    bool FHaveLast = false;     // FLast is an item page's time, and the interval counts
    qint64 FLast = 0;
    int FSettle = 0;         // items still to come before the pages in flight are held
    int FWindowItems = 0;    // intervals measured in the window under way
    qint64 FWindowTime = 0;  // and their time, ms
    double FSteadyRate = 0;  // items per second over the last check, 0: none yet
    bool FLookDue = false;   // a look at fewer pages follows the first measure
};

} // namespace orvanta
