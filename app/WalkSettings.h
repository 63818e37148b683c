#pragma once

// A walk on the embedded browser as the settings have it, the same for the
// window and for an export: the time limit, the pauses, how long a page must
// be quiet before it is read and the pages kept in flight.

#include <QString>

namespace orvanta {

class TRMSItemWalk;
class TWebEngineBrowser;

// Sets AWalk and ABrowser up from the settings, writing out the ones that show
// what can be set; the pages in flight are left to ApplyPagesInFlight.
void ApplyWalkSettings(TRMSItemWalk& AWalk, TWebEngineBrowser& ABrowser);
// The pages in flight the settings ask for, within what a walk allows.
int PagesInFlightSetting();
// Keeps APages as the pages in flight of the next walks.
void KeepPagesInFlightSetting(int APages);
// AWalk and ABrowser keep APages in flight.
void ApplyPagesInFlight(TRMSItemWalk& AWalk, TWebEngineBrowser& ABrowser, int APages);
// Whether a Start keeps the file it replaces as its .previous file.
bool KeepPreviousSetting();

// The address of the page the last walk started from (remembered at every
// Start, in the settings); empty before the first.
QString LastStartURL();
void KeepLastStartURL(const QString& AURL);

// A failure's message as the program shows it: with a full stop unless it
// already ends in one (or in anything with a code up to it).
QString WithFullStop(const QString& AMessage);

} // namespace orvanta
