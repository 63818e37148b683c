#pragma once

#include <QString>

namespace orvanta {

// Names the application (organisation, name, version), which places its
// settings, data and cache under the user's XDG folders:
// $XDG_CONFIG_HOME/Orvanta/Orvanta.conf, $XDG_DATA_HOME/Orvanta/Orvanta/...
// Needs the application object; every process of the program and of its window
// tests calls it first.
void SetProgramNames();

// The persistent browser profile's folder and its cache folder.
QString ProfileFolder();
QString ProfileCacheFolder();

} // namespace orvanta
