#pragma once

#include <QString>

class QLocale;
class QTranslator;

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

// The folder of the running program's executable; works before the application
// object exists.
QString ProgramFolder();
// Loads the program's messages for ALocale into ATranslator: a file installed
// beside the program in AProgramFolder (../share/orvanta/translations) first,
// so that a newer one can be put in place, else the one built in. False for a
// locale without them (its users read the English source texts).
bool LoadProgramTranslation(QTranslator& ATranslator, const QLocale& ALocale,
    const QString& AProgramFolder);

} // namespace orvanta
