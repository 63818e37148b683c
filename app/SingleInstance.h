#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace orvanta {

// One running program per browser profile: the profile cannot be shared between
// two processes. The first start holds a lock file (in the folder it is given,
// the user's runtime folder by default) and listens on a local socket beside
// it; a later start finds the lock held, asks the first one over the socket to
// bring its window to the front, and ends.
class TSingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class TRole {
        First, // this process holds the name and listens
        Other, // another process holds it and has answered the request
        Failed, // neither: ErrorString() says why
    };

    // AName names the lock and the socket; AFolder is where they live (the
    // user's runtime folder when empty).
    explicit TSingleInstance(const QString& AName, const QString& AFolder = QString(),
        QObject* AParent = nullptr);
    ~TSingleInstance() override;
    Q_DISABLE_COPY_MOVE(TSingleInstance)

    // Needs an application object (the socket works on its event loop). With
    // AActivate false a running holder is not asked for its window: Other then
    // only says that one runs.
    TRole Claim(bool AActivate = true);
    QString ErrorString() const { return FErrorString; }
    QString SocketPath() const { return FSocketPath; }

Q_SIGNALS:
    // A later start asked for the window.
    void ActivationRequested();

private:
    TRole AskFirst();
    void Answer(QLocalSocket* ASocket);

    QString FSocketPath;
    QLockFile FLock;
    std::unique_ptr<QLocalServer> FServer;
    QString FErrorString;
};

// The name of the lock and the socket of the program that uses the browser
// profile in AProfileFolder: one per folder, short enough for a socket's path.
QString InstanceName(const QString& AProfileFolder);

} // namespace orvanta
