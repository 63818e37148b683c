#include "SingleInstance.h"

#include "OutsideAddress.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

namespace orvanta {

namespace {

    // A request is one line: "activate", or "open" and an address, encoded as
    // a URL is on the wire (no spaces, no line ends). The answer is one line.
    const QByteArray ActivateRequest = QByteArrayLiteral("activate\n");
    const QByteArray OpenRequest = QByteArrayLiteral("open ");
    // Addresses longer than any browser takes are no request of ours.
    constexpr qint64 MaxRequestSize = 65536;
    const QByteArray ShownAnswer = QByteArrayLiteral("ok\n");
    const QByteArray WalkAnswer = QByteArrayLiteral("walking\n");
    const QByteArray NoWindowAnswer = QByteArrayLiteral("busy\n");
    const QByteArray RefusedAnswer = QByteArrayLiteral("refused\n");
    // How long a later start waits for the first one to listen and answer:
    // the first holds the lock a moment before it listens, and its window's
    // thread may be busy with a page.
    constexpr int AnswerMilliseconds = 10000;

    QString FolderOrRuntime(const QString& AFolder)
    {
        return AFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                 : AFolder;
    }

} // namespace

TSingleInstance::TSingleInstance(const QString& AName, const QString& AFolder, QObject* AParent)
    : QObject(AParent)
    , FSocketPath(QDir(FolderOrRuntime(AFolder)).filePath(AName + QStringLiteral(".socket")))
    , FLock(QDir(FolderOrRuntime(AFolder)).filePath(AName + QStringLiteral(".lock")))
{
    // A lock whose process is gone is taken over at once.
    FLock.setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

QString InstanceName(const QString& AProfileFolder)
{
    const QByteArray Hash = QCryptographicHash::hash(
        QDir::cleanPath(QDir(AProfileFolder).absolutePath()).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("orvanta-") + QString::fromLatin1(Hash.toHex().left(16));
}

TSingleInstance::TRole TSingleInstance::Claim(bool AActivate, const QString& AURL)
{
    if (FLock.tryLock(0)) {
        // A socket file left by a process that died belongs to no one now.
        QLocalServer::removeServer(FSocketPath);
        FServer = std::make_unique<QLocalServer>();
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        connect(FServer.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* Socket = FServer->nextPendingConnection()) {
                connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
                connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] { Serve(Socket); });
            }
        });
        if (!FServer->listen(FSocketPath)) {
            FErrorString = tr("Orvanta cannot listen on %1: %2.")
                               .arg(QDir::toNativeSeparators(FSocketPath), FServer->errorString());
            FServer.reset();
            FLock.unlock();
            return TRole::Failed;
        }
        return TRole::First;
    }
    if (FLock.error() != QLockFile::LockFailedError) {
        FErrorString = tr("Orvanta cannot create its lock file %1.")
                           .arg(QDir::toNativeSeparators(FLock.fileName()));
        return TRole::Failed;
    }
    return AActivate ? AskFirst(AURL) : TRole::Other;
}

TSingleInstance::TRole TSingleInstance::AskFirst(const QString& AURL)
{
    qint64 Pid = 0;
    QString Host;
    QString Application;
    FLock.getLockInfo(&Pid, &Host, &Application);
    const QDeadlineTimer Deadline(AnswerMilliseconds);
    QLocalSocket Socket;
    for (;;) {
        Socket.connectToServer(FSocketPath);
        if (Socket.waitForConnected(int(Deadline.remainingTime())))
            break;
        if (Deadline.hasExpired()) {
            FErrorString = tr("Orvanta is running already (process %1) but does not "
                              "answer on %2: %3.")
                               .arg(QString::number(Pid), QDir::toNativeSeparators(FSocketPath),
                                   Socket.errorString());
            return TRole::Failed;
        }
        // The first start holds the lock but does not listen yet.
        Socket.abort();
        QThread::msleep(50);
    }
    Socket.write(AURL.isEmpty() ? ActivateRequest : OpenRequest + AURL.toUtf8() + '\n');
    QByteArray Reply;
    while (!Reply.endsWith('\n') && Socket.waitForReadyRead(int(Deadline.remainingTime())))
        Reply += Socket.readAll();
    if (Reply == ShownAnswer) {
        FAnswer = TAnswer::Shown;
    } else if (Reply == WalkAnswer) {
        FAnswer = TAnswer::WalkUnderWay;
    } else if (Reply == NoWindowAnswer) {
        FAnswer = TAnswer::NoWindow;
    } else if (Reply == RefusedAnswer) {
        FAnswer = TAnswer::Refused;
    } else {
        FErrorString = tr("Orvanta is running already (process %1) but did not "
                          "answer on %2.")
                           .arg(QString::number(Pid), QDir::toNativeSeparators(FSocketPath));
        return TRole::Failed;
    }
    return TRole::Other;
}

void TSingleInstance::Serve(QLocalSocket* ASocket)
{
    if (!ASocket->canReadLine()) {
        // A peer that sends what begins no request of ours, or no line end, is
        // not one of us; it gets no buffer.
        const QByteArray Head = ASocket->peek(OpenRequest.size());
        if (!(ActivateRequest.startsWith(Head) || OpenRequest.startsWith(Head))
            || ASocket->bytesAvailable() > MaxRequestSize)
            ASocket->abort();
        return;
    }
    const QByteArray Request = ASocket->readLine(MaxRequestSize + 1);
    QString URL;
    if (Request.startsWith(OpenRequest) && Request.endsWith('\n')) {
        const QByteArray Encoded = Request.sliced(OpenRequest.size()).chopped(1);
        const QUrl Address = QUrl::fromEncoded(Encoded, QUrl::StrictMode);
        if (Encoded.contains(' ') || !Address.isValid() || Address.isRelative()) {
            ASocket->disconnectFromServer();
            return;
        }
        URL = Address.toString(QUrl::FullyEncoded);
    } else if (Request != ActivateRequest) {
        ASocket->disconnectFromServer();
        return;
    }
    // Whoever wrote the request, the window opens nothing a page could be
    // turned with (javascript: runs in the back-office's page) and no local
    // file: those only from the user's own command line.
    const bool Refused = !URL.isEmpty() && !MayOpenAddress(URL, TAddressOrigin::OtherProgram);
    const TAnswer Answer = Refused           ? TAnswer::Refused
                           : FRequestHandler ? FRequestHandler(URL)
                                             : TAnswer::Shown;
    switch (Answer) {
    case TAnswer::Shown:
        ASocket->write(ShownAnswer);
        break;
    case TAnswer::WalkUnderWay:
        ASocket->write(WalkAnswer);
        break;
    case TAnswer::NoWindow:
        ASocket->write(NoWindowAnswer);
        break;
    case TAnswer::Refused:
        ASocket->write(RefusedAnswer);
        break;
    }
    ASocket->disconnectFromServer();
    if (Answer != TAnswer::NoWindow && Answer != TAnswer::Refused)
        Q_EMIT ActivationRequested(URL);
}

} // namespace orvanta
