#pragma once

#include <QString>
#include <QStringList>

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
// so that a newer one can be put in place, else the one built in. A locale
// without them gets the English one, which holds the plural forms of the
// English source texts ("1 item", "2 items"). False when none is found.
bool LoadProgramTranslation(QTranslator& ATranslator, const QLocale& ALocale,
    const QString& AProgramFolder);
// The same from the first of AFolders that holds one.
bool LoadTranslation(QTranslator& ATranslator, const QLocale& ALocale, const QStringList& AFolders);

} // namespace orvanta
