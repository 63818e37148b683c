#pragma once

#include <QString>

class QSettings;

namespace orvanta {

// The page an unattended export starts from. The export keeps one of its own,
// so that what the next night exports does not change with every walk begun in
// the window (a walk from a filtered list would shrink the next export).
//
// The first export without --start takes the window's last walk's start page
// and keeps it; --start replaces it once an export has walked from it.
class TExportStartPage final {
public:
    // Where the export's own start page is kept.
    static QString Key();

    // The page an export starts from: AStartOption when given (kept only by Keep,
    // once a walk went on from it); else the export's own; else
    // AWindowsLastStartURL, which becomes the export's own at once. Empty when
    // there is none of them.
    static QString Choose(QSettings& ASettings, const QString& AStartOption,
                          const QString& AWindowsLastStartURL);
    // As above, in the application's settings.
    static QString Choose(const QString& AStartOption, const QString& AWindowsLastStartURL);

    // An export walked from AStartURL: the next export without --start starts
    // there.
    static void Keep(QSettings& ASettings, const QString& AStartURL);
    static void Keep(const QString& AStartURL);
};

} // namespace orvanta
