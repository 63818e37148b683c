#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace orvanta {

// One running program per browser profile: the profile cannot be shared between
// two processes. The first start holds a lock file (in the folder it is given,
// the user's runtime folder by default) and listens on a local socket beside
// it; a later start finds the lock held, asks the first one over the socket to
// bring its window to the front (and to open an address there), hears what it
// did, and ends.
class TSingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class TRole {
        First, // this process holds the name and listens
        Other, // another process holds it and has answered the request (Answer())
        Failed, // neither: ErrorString() says why
    };
    // What the first start did with a request.
    enum class TAnswer {
        Shown,        // its window is in front, showing the address asked for if any
        WalkUnderWay, // its window is in front, but a walk runs there: the address was not opened
        NoWindow,     // it has no window to show (an unattended export without a screen)
        Refused,      // the address is none another program may have opened (not http or https)
    };
    // Decides the answer to a request for AURL (empty: the window only) and
    // acts on it. Only http and https addresses reach it: any other is refused
    // before.
    using TRequestHandler = std::function<TAnswer(const QString& AURL)>;

    // AName names the lock and the socket; AFolder is where they live (the
    // user's runtime folder when empty).
    explicit TSingleInstance(const QString& AName, const QString& AFolder = QString(),
        QObject* AParent = nullptr);
    ~TSingleInstance() override;
    Q_DISABLE_COPY_MOVE(TSingleInstance)

    // Needs an application object (the socket works on its event loop). With
    // AActivate false a running holder is not asked for its window: Other then
    // only says that one runs. AURL, if any, is the address to open there.
    TRole Claim(bool AActivate = true, const QString& AURL = QString());
    QString ErrorString() const { return FErrorString; }
    QString SocketPath() const { return FSocketPath; }
    // The holder's answer, once Claim has returned Other after asking.
    TAnswer Answer() const { return FAnswer; }
    // The holder's side; without a handler every request is answered Shown.
    void SetRequestHandler(TRequestHandler AHandler) { FRequestHandler = std::move(AHandler); }

Q_SIGNALS:
    // A later start asked for the window (and AURL), and was answered neither
    // NoWindow nor Refused.
    void ActivationRequested(const QString& AURL);

private:
    TRole AskFirst(const QString& AURL);
    void Serve(QLocalSocket* ASocket);

    QString FSocketPath;
    QLockFile FLock;
    std::unique_ptr<QLocalServer> FServer;
    QString FErrorString;
    TAnswer FAnswer = TAnswer::Shown;
    TRequestHandler FRequestHandler;
};

// The name of the lock and the socket of the program that uses the browser
// profile in AProfileFolder: one per folder, short enough for a socket's path.
QString InstanceName(const QString& AProfileFolder);

} // namespace orvanta
