#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace orvanta {

// Turns SIGTERM, SIGINT and SIGHUP (logout, shutdown, systemctl stop, Ctrl+C)
// into a signal of the event loop, so that the program can end its walk as
// Stop does and leave through the loop, destroying its pages and then its
// profile, which stores the profile's cookies. The handler only writes the
// signal's number to a socket pair. Further signals while the first is being
// handled are told (ReceivedAgain) and do not end the process at once; from the
// second one on, the process ends after GraceSeconds at the latest, with the
// first signal's exit status, if it has not ended by then.
class TSignalWatcher final : public QObject {
    Q_OBJECT

public:
    // One per process; the handlers stay until it is destroyed.
    explicit TSignalWatcher(QObject* AParent = nullptr);
    ~TSignalWatcher() override;
    Q_DISABLE_COPY_MOVE(TSignalWatcher)

    static constexpr unsigned GraceSeconds = 10;

    // Ends the process with AExitCode after ASeconds, saying AMessage on stderr,
    // unless it has ended by then: for the end of a program nobody watches,
    // whose engine and profile must not keep it alive for ever. A further
    // signal meanwhile shortens the time to GraceSeconds.
    static void EndWithin(unsigned ASeconds, int AExitCode, const QByteArray& AMessage);

    // "SIGTERM" and so on.
    static QString SignalName(int ASignal);

Q_SIGNALS:
    void Received(int ASignal);
    // A further signal after the first.
    void ReceivedAgain(int ASignal);

private:
    void Read();

    QSocketNotifier* FNotifier = nullptr;
    bool FReceived = false;
};

} // namespace orvanta
