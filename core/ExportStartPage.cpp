/*
 * Picks the page an export starts from by trying three sources in order, and remembers it under
 * one settings key that Choose reads and Keep writes.
 */
#include "ExportStartPage.h"

#include <QSettings>

namespace orvanta {

QString TExportStartPage::Key() {
    return QStringLiteral("export/startURL");
}

QString TExportStartPage::Choose(QSettings& ASettings, const QString& AStartOption,
                                 const QString& AWindowsLastStartURL) {
    if (!AStartOption.isEmpty())
        return AStartOption;
    if (const QString Own = ASettings.value(Key()).toString(); !Own.isEmpty())
        return Own;
    // Keep ignores an empty address, so with no earlier walk nothing is stored and the next call
    // looks again.
    Keep(ASettings, AWindowsLastStartURL);
    return AWindowsLastStartURL;
}

QString TExportStartPage::Choose(const QString& AStartOption, const QString& AWindowsLastStartURL) {
    QSettings Settings;
    return Choose(Settings, AStartOption, AWindowsLastStartURL);
}

void TExportStartPage::Keep(QSettings& ASettings, const QString& AStartURL) {
    if (!AStartURL.isEmpty())
        ASettings.setValue(Key(), AStartURL);
}

void TExportStartPage::Keep(const QString& AStartURL) {
    QSettings Settings;
    Keep(Settings, AStartURL);
}

} // namespace orvanta
