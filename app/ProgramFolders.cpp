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
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

bool LoadProgramTranslation(QTranslator& ATranslator, const QLocale& ALocale,
    const QString& AProgramFolder)
{
    const QStringList Folders
        = { AProgramFolder + QStringLiteral("/../share/orvanta/translations"),
              QStringLiteral(":/orvanta/translations") };
    for (const QString& Folder : Folders) {
        if (ATranslator.load(ALocale, QStringLiteral("orvanta"), QStringLiteral("_"), Folder))
            return true;
    }
    return false;
}

} // namespace orvanta
