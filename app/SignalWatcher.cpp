#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvanta {

namespace {

constexpr int WatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};
int Sockets[2] = {-1, -1};
volatile std::sig_atomic_t First = 0;      // the first signal received, 0: none yet
volatile std::sig_atomic_t Later = 0;      // a further signal has come
volatile std::sig_atomic_t EndStatus = -1; // the status at the end's deadline, -1: none set
// Said when the end's deadline passes; written from the handler, so kept ready.
char EndMessage[512];
volatile std::sig_atomic_t EndMessageSize = 0;

extern "C" void EndAfterGrace(int) {
    // The tidy end took too long after a further signal: the journal is on disk
    // record by record, and the status is the first signal's.
    ::_exit(128 + First);
}

extern "C" void EndAtDeadline(int) {
    if (Later != 0)
        ::_exit(128 + First);
    (void)!::write(STDERR_FILENO, EndMessage, static_cast<std::size_t>(EndMessageSize));
    ::_exit(EndStatus);
}

extern "C" void HandleSignal(int ASignal) {
    const int Error = errno;
    if (First == 0) {
        First = ASignal;
    } else if (Later == 0) {
        Later = 1;
        // A closing terminal sends SIGHUP twice, a session's end SIGTERM and then
        // SIGHUP: the program goes on ending tidily, but for a bounded time.
        struct sigaction Action {};
        Action.sa_handler = EndAfterGrace;
        sigemptyset(&Action.sa_mask);
        ::sigaction(SIGALRM, &Action, nullptr);
        ::alarm(TSignalWatcher::GraceSeconds);
    }
    const char Number = static_cast<char>(ASignal);
    (void)!::write(Sockets[1], &Number, 1);
    errno = Error;
}

} // namespace

TSignalWatcher::TSignalWatcher(QObject* AParent) : QObject(AParent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Sockets) != 0)
        return;
    ::fcntl(Sockets[1], F_SETFL, O_NONBLOCK);
    FNotifier = new QSocketNotifier(Sockets[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalWatcher::Read);
    struct sigaction Action {};
    Action.sa_handler = HandleSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (const int Signal : WatchedSignals)
        ::sigaction(Signal, &Action, nullptr);
}

TSignalWatcher::~TSignalWatcher() {
    struct sigaction Action {};
    Action.sa_handler = SIG_DFL;
    sigemptyset(&Action.sa_mask);
    for (const int Signal : WatchedSignals)
        ::sigaction(Signal, &Action, nullptr);
    delete FNotifier;
    for (int& Socket : Sockets) {
        if (Socket >= 0)
            ::close(Socket);
        Socket = -1;
    }
}

QString TSignalWatcher::SignalName(int ASignal) {
    switch (ASignal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(ASignal);
    }
}

void TSignalWatcher::EndWithin(unsigned ASeconds, int AExitCode, const QByteArray& AMessage) {
    ::alarm(0);
    const auto Size = std::min<qsizetype>(AMessage.size(), qsizetype(sizeof EndMessage));
    std::memcpy(EndMessage, AMessage.constData(), static_cast<std::size_t>(Size));
    EndMessageSize = static_cast<std::sig_atomic_t>(Size);
    EndStatus = AExitCode;
    // A further signal's grace, under way already, is not lengthened.
    if (Later != 0)
        ASeconds = std::min(ASeconds, GraceSeconds);
    struct sigaction Action {};
    Action.sa_handler = EndAtDeadline;
    sigemptyset(&Action.sa_mask);
    ::sigaction(SIGALRM, &Action, nullptr);
    ::alarm(ASeconds);
}

void TSignalWatcher::Read() {
    char Number = 0;
    if (::read(Sockets[0], &Number, 1) != 1)
        return;
    if (FReceived) {
        Q_EMIT ReceivedAgain(static_cast<unsigned char>(Number));
        return;
    }
    FReceived = true;
    Q_EMIT Received(static_cast<unsigned char>(Number));
}

} // namespace orvanta
