#pragma once

#include <QObject>
#include <QString>

class QWebEngineProfile;

namespace orvanta {

// The browser's profile: cookies, cache and site storage of every page the
// window shows.
//
// Persistent, it keeps them in AFolder and its HTTP cache in ACacheFolder from
// one run of the program to the next, as any browser does: cookies the site
// sets to last (a "remember me" sign-in) survive a restart, cookies meant to end
// with the browser do not. Off the record (no folder), everything lives only as
// long as this object. Only one persistent profile per folder may live in a
// process, and one process per folder (see TSingleInstance).
class TBrowserProfile final : public QObject {
    Q_OBJECT

public:
    // Off the record when AFolder is empty. A folder marked by ForgetSignIn is
    // deleted first.
    explicit TBrowserProfile(const QString& AFolder = QString(),
                             const QString& ACacheFolder = QString(), QObject* AParent = nullptr);
    ~TBrowserProfile() override;
    Q_DISABLE_COPY_MOVE(TBrowserProfile)

    QWebEngineProfile* Profile() const { return FProfile; }
    // Empty for an off-the-record profile.
    QString Folder() const { return FFolder; }

    // Deletes every cookie and the cache at once. Site storage cannot be
    // cleared while the engine runs, so a persistent profile's folders are also
    // marked to be deleted at the next start.
    void ForgetSignIn();
    // The mark ForgetSignIn leaves beside a persistent profile's folder.
    static QString ForgetMark(const QString& AFolder);

private:
    QString FFolder;
    QWebEngineProfile* FProfile = nullptr;
};

} // namespace orvanta
