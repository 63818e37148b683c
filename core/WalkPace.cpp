/*
 * Keeps the pages in flight between 1 and the setting: PageLoaded adds one after a full clean run,
 * while Refused and TooSlow both go through Halve, which also restarts the run.
 */
#include "WalkPace.h"

#include <algorithm>

namespace orvanta {

namespace {
constexpr qint64 MostRetryAfter = 86400000; // a day: anything longer is a mistake
constexpr int MostCleanRun = 1 << 20;
} // namespace

void TWalkPace::SetSetting(int APages)
{
    const int Setting = std::max(APages, 1);
    // With 4 of 4 in flight, a setting of 6 gives 6 at once; with 2 of 4, the 2 stay and clean
    // runs climb.
    if (FPagesInFlight >= FSetting || FPagesInFlight > Setting)
        FPagesInFlight = Setting;
    FSetting = Setting;
}

void TWalkPace::Begin()
{
    FPagesInFlight = FSetting;
    FCleanRun = 0;
    FCleanRunNeeded = FirstCleanRun;
    FTrying = false;
    FNextPause = FFirstPause;
}

void TWalkPace::SetRefusalPauses(int AFirst, int AMost)
{
    FFirstPause = std::max(AFirst, 0);
    FMostPause = std::max(AMost, FFirstPause);
    FNextPause = FFirstPause;
}

void TWalkPace::PageLoaded()
{
    FNextPause = FFirstPause;
    if (++FCleanRun < FCleanRunNeeded)
        return;
    FCleanRun = 0;
    FTrying = FPagesInFlight < FSetting;
    if (FTrying)
        ++FPagesInFlight;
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
    FPagesInFlight = std::max(FPagesInFlight / 2, 1);
    FCleanRun = 0;
}

} // namespace orvanta
