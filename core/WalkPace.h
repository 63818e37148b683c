#pragma once

#include <QtGlobal>

namespace orvanta {

// How hard a walk may press the back-office: how many of its pages are in flight
// at once, never more than the user's setting, and how long it waits after the
// back-office refused a page. It learns from the answers: a refusal or a load
// past the time limit halves the pages in flight; a run of clean pages tries
// one more, and a try that is refused makes the run before the next try twice
// as long, so that a back-office that takes one request at a time is tried
// rarely.
class TWalkPace final {
public:
    static constexpr int FirstCleanRun = 20;
    static constexpr int FirstRefusalPause = 2000; // ms
    static constexpr int MostRefusalPause = 600000;

    // The user's setting: the most pages in flight. Lowering it lowers the pages
    // in flight at once; raising it raises them as well unless the walk holds
    // them lower.
    void SetSetting(int APages);
    int Setting() const { return FSetting; }
    // A new walk: as many pages as the setting, nothing learnt.
    void Begin();

    int PagesInFlight() const { return FPagesInFlight; }
    // Clean pages needed before the next try of one more page in flight.
    int CleanRunNeeded() const { return FCleanRunNeeded; }

    // A page came as asked.
    void PageLoaded();
    // The back-office refused a page; ARetryAfter is how long it asked the walk
    // to wait (ms), -1 when it did not say. Returns how long requests wait.
    qint64 Refused(qint64 ARetryAfter);
    // A page did not come within the time limit.
    void TooSlow();
    // The pause after a refusal grows from AFirst (ms), doubling up to AMost.
    void SetRefusalPauses(int AFirst, int AMost);

private:
    void Halve();

    int FSetting = 1;
    int FPagesInFlight = 1;
    int FCleanRun = 0;
    int FCleanRunNeeded = FirstCleanRun;
    bool FTrying = false; // one more page in flight is being tried
    int FFirstPause = FirstRefusalPause;
    int FMostPause = MostRefusalPause;
    qint64 FNextPause = FirstRefusalPause;
};

} // namespace orvanta
