#pragma once

#include <QString>

namespace orvanta {

// Where an address that the window is asked to open comes from.
enum class TAddressOrigin {
    CommandLine,  // the user's own command line
    OtherProgram, // the running window's socket: any program of the user's may write to it
};

// Whether an address from outside the program may be opened in the window:
// http and https, and a local file only from the command line. Anything else
// (a javascript: address runs in the page shown, the back-office's; data:,
// about: and the engine's own pages) never is.
bool MayOpenAddress(const QString& AURL, TAddressOrigin AOrigin);

} // namespace orvanta
