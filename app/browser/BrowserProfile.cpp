/*
 * Builds a web engine profile in memory or on disk and erases its stored data in two stages.
 * ForgetSignIn clears what the running engine can clear and leaves a mark file; the next
 * constructor given the same folder finds that mark and deletes the folders before the engine
 * opens them. Folders that cannot be deleted or made private, and a mark that cannot be written,
 * raise EOrvantaError.
 */
#include "BrowserProfile.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace orvanta {

namespace {

    // One name for the profile of every folder: a process holds one at most.
    const QString StorageName = QStringLiteral("orvanta");

    void RemoveFolder(const QString& AFolder)
    {
        // The empty check matters: QDir of an empty path is the working directory, which would be
        // deleted instead. A folder that does not exist counts as removed.
        if (!AFolder.isEmpty() && !QDir(AFolder).removeRecursively())
            throw EOrvantaError(QCoreApplication::translate("orvanta::TBrowserProfile",
                                                    "The browser profile's folder %1 could not be deleted.")
                                    .arg(QDir::toNativeSeparators(AFolder)));
    }

} // namespace

TBrowserProfile::TBrowserProfile(const QString& AFolder, const QString& ACacheFolder,
                                 QObject* AParent)
    : QObject(AParent)
    , FFolder(AFolder.isEmpty() ? QString() : QDir::cleanPath(QDir(AFolder).absolutePath()))
{
    if (FFolder.isEmpty()) {
        FProfile = new QWebEngineProfile(this);
        return;
    }
    const QString Mark = ForgetMark(FFolder);
    if (QFile::exists(Mark)) {
        RemoveFolder(FFolder);
        RemoveFolder(ACacheFolder);
        // The mark goes last, so a deletion that throws is tried again at the next start.
        QFile::remove(Mark);
    }
    // They hold the lasting sign-in: the user's alone, whatever the umask says.
    for (const QString& Folder : {FFolder, ACacheFolder}) {
        if (Folder.isEmpty())
            continue;
        // mkpath also succeeds for a folder that already exists, so its permissions are narrowed
        // at each start too.
        if (!QDir().mkpath(Folder)
            || !QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner))
            throw EOrvantaError(
                QCoreApplication::translate("orvanta::TBrowserProfile",
                                            "The browser profile's folder %1 could not be made "
                                            "private to its user.")
                    .arg(QDir::toNativeSeparators(Folder)));
    }
    FProfile = new QWebEngineProfile(StorageName, this);
    FProfile->setPersistentStoragePath(FFolder);
    if (!ACacheFolder.isEmpty())
        FProfile->setCachePath(ACacheFolder);
    FProfile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    // As a browser: what the site sets to last is kept, session cookies are not.
    FProfile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
}

TBrowserProfile::~TBrowserProfile() = default;

QString TBrowserProfile::ForgetMark(const QString& AFolder)
{
    // Cleaning drops a trailing slash, so "/data/web/" gives "/data/web.forget": beside the
    // folder, where deleting the folder leaves it alone.
    return QDir::cleanPath(QDir(AFolder).absolutePath()) + QStringLiteral(".forget");
}

void TBrowserProfile::ForgetSignIn()
{
    FProfile->cookieStore()->deleteAllCookies();
    FProfile->clearHttpCache();
    if (FFolder.isEmpty())
        return;
    // Only the file's existence counts; it stays empty, and a repeated call just opens it again.
    QFile Mark(ForgetMark(FFolder));
    if (!Mark.open(QIODevice::WriteOnly))
        throw EOrvantaError(
            tr("The cookies and the cache were deleted, but %1 could not be written to delete "
               "the rest of the browser profile at the next start: %2")
                .arg(QDir::toNativeSeparators(Mark.fileName()), Mark.errorString()));
}

} // namespace orvanta
