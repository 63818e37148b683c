/*
 * Derives the per-user and installation paths from Qt's standard locations and the running
 * executable, and searches translation folders in order of preference.
 */
#include "ProgramFolders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace orvanta {

void SetProgramNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));
}

QString ProfileFolder()
{
    // The location contains the organisation and application names, so SetProgramNames must run
    // first or the path points to a different folder.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/profile");
}

QString ProfileCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
           + QStringLiteral("/profile");
}

QString ProgramFolder()
{
    // Resolving the link gives the real executable, so starting through a symlink still yields the
    // folder it is installed in.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

bool LoadProgramTranslation(QTranslator& ATranslator, const QLocale& ALocale,
    const QString& AProgramFolder)
{
    return LoadTranslation(ATranslator, ALocale,
        { AProgramFolder + QStringLiteral("/../share/orvanta/translations"),
            QStringLiteral(":/orvanta/translations") });
}

bool LoadTranslation(QTranslator& ATranslator, const QLocale& ALocale, const QStringList& AFolders)
{
    // Language outranks folder: for French, both folders are tried for French before either is
    // tried for English.
    for (const QLocale& Locale : { ALocale, QLocale(QLocale::English) }) {
        for (const QString& Folder : AFolders) {
            if (ATranslator.load(Locale, QStringLiteral("orvanta"), QStringLiteral("_"), Folder))
                return true;
        }
    }
    return false;
}

} // namespace orvanta
