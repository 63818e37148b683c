#include "WalkPace.h"

#include "WebBrowser.h"

#include <algorithm>
#include <chrono>

namespace orvanta {

namespace {
constexpr qint64 MostRetryAfter = 86400000; // a day: anything longer is a mistake
constexpr int MostCleanRun = 1 << 20;

qint64 SteadyClock()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TWalkPace::TWalkPace()
    : FClock(SteadyClock)
{
    FRates.assign(2, 0.0);
}

void TWalkPace::SetClock(TClock AClock)
{
    FClock = AClock ? std::move(AClock) : TClock(SteadyClock);
    FHaveLast = false;
}

void TWalkPace::SetSetting(int APages)
{
    const int Setting = std::max(APages, 1);
    const int Before = FPagesInFlight;
    if (FPagesInFlight >= FSetting || FPagesInFlight > Setting)
        FPagesInFlight = Setting;
    FSetting = Setting;
    FRates.resize(static_cast<std::size_t>(Setting) + 1, 0.0);
    if (FPagesInFlight != Before)
        Hold(FPagesInFlight, TMode::Steady);
}

void TWalkPace::Begin()
{
    FPagesInFlight = FSetting;
    FCleanRun = 0;
    FCleanRunNeeded = FirstCleanRun;
    FSlowTries = 0;
    FTrying = false;
    FNextPause = FFirstPause;
    Forget();
    FLookDue = true;
    FHaveLast = false;
    Hold(FPagesInFlight, TMode::Steady);
    FSettle = 0;
}

void TWalkPace::SetRefusalPauses(int AFirst, int AMost)
{
    FFirstPause = std::max(AFirst, 0);
    FMostPause = std::max(AMost, FFirstPause);
    FNextPause = FFirstPause;
}

int TWalkPace::CleanRunNeeded() const
{
    if (FSlowTries == 0)
        return FCleanRunNeeded;
    const qint64 Doubled = static_cast<qint64>(FCleanRunNeeded) << std::min(FSlowTries, 20);
    return static_cast<int>(std::min<qint64>(Doubled, std::max(FCleanRunNeeded, MostTryRun)));
}

double TWalkPace::ItemsPerSecond(int APages) const
{
    return APages >= 1 && APages < static_cast<int>(FRates.size()) ? FRates[APages] : 0.0;
}

void TWalkPace::PageLoaded(bool AItemPage)
{
    FNextPause = FFirstPause;
    if (AItemPage)
        ItemLoaded();
    else
        FHaveLast = false; // the time of a list page is no item's
    if (++FCleanRun < CleanRunNeeded())
        return;
    FCleanRun = 0;
    // A look at fewer pages decides for itself.
    if (FMode == TMode::LookingDown)
        return;
    FTrying = FPagesInFlight < FSetting;
    if (FTrying)
        Hold(FPagesInFlight + 1, TMode::Trying);
}

void TWalkPace::ItemLoaded()
{
    const qint64 Now = FClock();
    const bool Counts = FHaveLast && FSettle == 0;
    const qint64 Interval = Now - FLast;
    FHaveLast = true;
    FLast = Now;
    if (FSettle > 0)
        --FSettle;
    if (!Counts)
        return;
    FWindowTime += std::max<qint64>(Interval, 0);
    ++FWindowItems;
    const bool Short = FMode != TMode::Steady || ItemsPerSecond(FPagesInFlight) <= 0;
    const int Length = Short ? MeasuredItems : LookEvery;
    // A window already too slow to reach what it must is decided now: the
    // pages in flight that lose are not held longer than it takes to see it.
    const double Need = Needed();
    const bool Lost = Need > 0 && FWindowTime * Need > 1000.0 * Length;
    if (FWindowItems < Length && !Lost)
        return;
    const qint64 Time = FWindowTime;
    const int Items = FWindowItems;
    FWindowItems = 0;
    FWindowTime = 0;
    // A clock that stands still measures nothing.
    if (Time > 0)
        Measured(1000.0 * Items / static_cast<double>(Time));
}

void TWalkPace::Measured(double ARate)
{
    const int Pages = FPagesInFlight;
    double& Rate = FRates[static_cast<std::size_t>(Pages)];
    switch (FMode) {
    case TMode::Steady:
        if (Rate <= 0) {
            Rate = ARate;
            if (FLookDue && Pages > 1)
                Hold(Pages - 1, TMode::LookingDown);
            FLookDue = false;
            return;
        }
        if (FSteadyRate > 0 && ARate < Near * FSteadyRate) {
            // Items come more slowly than they did: whatever was learnt is old.
            // The window held items from before the change; the look starts
            // from a fresh measure here.
            Forget();
            FLookDue = true;
            Hold(Pages, TMode::Steady);
            return;
        }
        Rate = ARate;
        FSteadyRate = ARate;
        return;
    case TMode::Trying: {
        Rate = ARate;
        const double Fewer = FRates[static_cast<std::size_t>(Pages - 1)];
        if (Fewer <= 0 || Near * ARate > Fewer) {
            FSlowTries = 0;
            Hold(Pages, TMode::Steady);
            return;
        }
        // One more brings no more: back, and the next try waits longer.
        FTrying = false;
        ++FSlowTries;
        Hold(Pages - 1, TMode::Steady);
        return;
    }
    case TMode::LookingDown: {
        Rate = ARate;
        const double Best = this->Best();
        if (ARate >= Near * Best) {
            Hold(Pages > 1 ? Pages - 1 : Pages, Pages > 1 ? TMode::LookingDown : TMode::Steady);
            return;
        }
        int Held = Pages + 1;
        while (Held < FSetting && FRates[static_cast<std::size_t>(Held)] < Near * Best)
            ++Held;
        Hold(Held, TMode::Steady);
        return;
    }
    }
}

double TWalkPace::Best() const
{
    return *std::max_element(FRates.begin(), FRates.end());
}

double TWalkPace::Needed() const
{
    switch (FMode) {
    case TMode::Steady:
        return 0;
    case TMode::Trying: {
        const double Fewer = ItemsPerSecond(FPagesInFlight - 1);
        return Fewer / Near;
    }
    case TMode::LookingDown:
        return Near * Best();
    }
    return 0;
}

void TWalkPace::Hold(int APages, TMode AMode)
{
    // The items asked for before come first: they tell nothing of the pages
    // in flight held from now on. A browser may have asked for as many as it
    // loads ahead.
    FSettle = std::max(PagesAheadFor(FPagesInFlight), 1);
    FPagesInFlight = std::clamp(APages, 1, FSetting);
    FMode = AMode;
    FWindowItems = 0;
    FWindowTime = 0;
    FSteadyRate = 0;
    FCleanRun = 0;
}

void TWalkPace::Forget()
{
    std::fill(FRates.begin(), FRates.end(), 0.0);
    FLookDue = false;
}

qint64 TWalkPace::Refused(qint64 ARetryAfter)
{
    // FTrying lasts until the next run completes, so a refusal before then doubles the run, 20 to
    // 40.
    if (FTrying)
        FCleanRunNeeded = std::min(FCleanRunNeeded * 2, MostCleanRun);
    FTrying = false;
    Halve();
    if (ARetryAfter >= 0)
        return std::min(ARetryAfter, MostRetryAfter);
    const qint64 Pause = FNextPause;
    FNextPause = std::min<qint64>(FNextPause * 2, FMostPause);
    return Pause;
}

void TWalkPace::TooSlow()
{
    Halve();
}

void TWalkPace::Halve()
{
    // What was measured before does not hold for a back-office that refuses or
    // does not answer.
    Forget();
    Hold(std::max(FPagesInFlight / 2, 1), TMode::Steady);
}

} // namespace orvanta
