#include "SignalWatcher.h"

#include <QSocketNotifier>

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
volatile std::sig_atomic_t Received = 0;

extern "C" void HandleSignal(int ASignal) {
    if (Received) {
        // Asked twice: the program does not get to end tidily.
        std::signal(ASignal, SIG_DFL);
        ::raise(ASignal);
        return;
    }
    Received = 1;
    const int Error = errno;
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

void TSignalWatcher::Read() {
    char Number = 0;
    if (::read(Sockets[0], &Number, 1) == 1)
        Q_EMIT Received(static_cast<unsigned char>(Number));
}

} // namespace orvanta
