#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace orvanta {

namespace {

    const QByteArray ActivateRequest = QByteArrayLiteral("activate\n");
    const QByteArray ActivateAnswer = QByteArrayLiteral("ok\n");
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

TSingleInstance::TRole TSingleInstance::Claim(bool AActivate)
{
    if (FLock.tryLock(0)) {
        // A socket file left by a process that died belongs to no one now.
        QLocalServer::removeServer(FSocketPath);
        FServer = std::make_unique<QLocalServer>();
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        connect(FServer.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* Socket = FServer->nextPendingConnection()) {
                connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
                connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] { Answer(Socket); });
            }
        });
        if (!FServer->listen(FSocketPath)) {
            FErrorString = QStringLiteral("Orvanta cannot listen on %1: %2.")
                               .arg(QDir::toNativeSeparators(FSocketPath), FServer->errorString());
            FServer.reset();
            FLock.unlock();
            return TRole::Failed;
        }
        return TRole::First;
    }
    if (FLock.error() != QLockFile::LockFailedError) {
        FErrorString = QStringLiteral("Orvanta cannot create its lock file %1.")
                           .arg(QDir::toNativeSeparators(FLock.fileName()));
        return TRole::Failed;
    }
    return AActivate ? AskFirst() : TRole::Other;
}

TSingleInstance::TRole TSingleInstance::AskFirst()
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
            FErrorString = QStringLiteral("Orvanta is running already (process %1) but does not "
                                          "answer on %2: %3.")
                               .arg(QString::number(Pid), QDir::toNativeSeparators(FSocketPath),
                                   Socket.errorString());
            return TRole::Failed;
        }
        // The first start holds the lock but does not listen yet.
        Socket.abort();
        QThread::msleep(50);
    }
    Socket.write(ActivateRequest);
    QByteArray Reply;
    while (!Reply.endsWith('\n') && Socket.waitForReadyRead(int(Deadline.remainingTime())))
        Reply += Socket.readAll();
    if (Reply != ActivateAnswer) {
        FErrorString = QStringLiteral("Orvanta is running already (process %1) but did not "
                                      "answer on %2.")
                           .arg(QString::number(Pid), QDir::toNativeSeparators(FSocketPath));
        return TRole::Failed;
    }
    return TRole::Other;
}

void TSingleInstance::Answer(QLocalSocket* ASocket)
{
    if (!ASocket->canReadLine()) {
        // A peer that sends no line end is not one of us; it gets no buffer.
        if (ASocket->bytesAvailable() > ActivateRequest.size())
            ASocket->abort();
        return;
    }
    const QByteArray Request = ASocket->readLine(ActivateRequest.size() + 1);
    if (Request == ActivateRequest) {
        ASocket->write(ActivateAnswer);
        Q_EMIT ActivationRequested();
    }
    ASocket->disconnectFromServer();
}

} // namespace orvanta
