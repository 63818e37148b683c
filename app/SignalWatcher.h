#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace orvanta {

// Turns SIGTERM, SIGINT and SIGHUP (logout, shutdown, systemctl stop, Ctrl+C)
// into a signal of the event loop, so that the program can end its walk as
// Stop does and leave through the loop, destroying its pages and then its
// profile, which stores the profile's cookies. The handler only writes the
// signal's number to a socket pair; a second such signal while the first is
// being handled ends the process at once, as the default would.
class TSignalWatcher final : public QObject {
    Q_OBJECT

public:
    // One per process; the handlers stay until it is destroyed.
    explicit TSignalWatcher(QObject* AParent = nullptr);
    ~TSignalWatcher() override;
    Q_DISABLE_COPY_MOVE(TSignalWatcher)

    // "SIGTERM" and so on.
    static QString SignalName(int ASignal);

Q_SIGNALS:
    void Received(int ASignal);

private:
    void Read();

    QSocketNotifier* FNotifier = nullptr;
};

} // namespace orvanta
