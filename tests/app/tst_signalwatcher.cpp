// The bounded end: a process that has finished its work but does not close
// (an engine that keeps it alive) ends by itself, with the status it was given;
// one whose tidy end after a signal is held up ends by itself once a second
// signal has come, with the first one's status.

#include "SignalWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

#include <unistd.h>

using namespace orvanta;

class TTestSignalWatcher final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endsWithinItsTime_data();
    void endsWithinItsTime();
    void secondSignalEndsIt_data();
    void secondSignalEndsIt();
};

void TTestSignalWatcher::endsWithinItsTime_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("signalled"); // a SIGTERM came before the end began
    QTest::newRow("the export's status") << 1 << false;
    QTest::newRow("finished") << 0 << false;
    QTest::newRow("after SIGTERM") << 128 + SIGTERM << true;
}

void TTestSignalWatcher::endsWithinItsTime() {
    QFETCH(int, exitCode);
    QFETCH(bool, signalled);
    QProcess Child;
    Child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--hang-at-end"), QString::number(exitCode),
                 signalled ? QStringLiteral("term") : QStringLiteral("none")});
    QVERIFY(Child.waitForStarted(30000));
    QElapsedTimer Clock;
    Clock.start();
    // Its end is set to one second: well within a minute on any machine.
    QVERIFY2(Child.waitForFinished(60000), "the process did not end by itself");
    QCOMPARE(Child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Child.exitCode(), exitCode);
    QCOMPARE(Child.readAllStandardError(), QByteArray("ended by the deadline\n"));
    QVERIFY(Clock.elapsed() >= 900);
}

void TTestSignalWatcher::secondSignalEndsIt_data() {
    QTest::addColumn<bool>("deadline"); // the export's end had set its own, far later
    QTest::newRow("no deadline yet (the window)") << false;
    QTest::newRow("after the export's deadline of 300 s") << true;
}

void TTestSignalWatcher::secondSignalEndsIt() {
    QFETCH(bool, deadline);
    QProcess Child;
    Child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--hang-after-signals"),
                 deadline ? QStringLiteral("deadline") : QStringLiteral("none")});
    QVERIFY(Child.waitForStarted(30000));
    // The grace is TSignalWatcher::GraceSeconds; nothing else would end it
    // within this wait.
    const bool Ended = Child.waitForFinished(45000);
    if (!Ended)
        Child.kill();
    QVERIFY2(Ended, "the process did not end after its second signal");
    QCOMPARE(Child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Child.exitCode(), 128 + SIGTERM);
    QCOMPARE(Child.readAllStandardError(), QByteArray());
}

int main(int argc, char* argv[]) {
    if (argc == 3 && qstrcmp(argv[1], "--hang-after-signals") == 0) {
        // SIGTERM, whose tidy end never comes, then SIGHUP (a closing terminal).
        QCoreApplication Application(argc, argv);
        TSignalWatcher Signals;
        ::raise(SIGTERM);
        QCoreApplication::processEvents();
        if (qstrcmp(argv[2], "deadline") == 0)
            TSignalWatcher::EndWithin(300, 1, "ended by the export's deadline\n");
        ::raise(SIGHUP);
        QCoreApplication::processEvents();
        for (;;)
            ::pause();
    }
    if (argc == 4 && qstrcmp(argv[1], "--hang-at-end") == 0) {
        QCoreApplication Application(argc, argv);
        TSignalWatcher Signals;
        if (qstrcmp(argv[3], "term") == 0) {
            ::raise(SIGTERM);
            QCoreApplication::processEvents();
        }
        TSignalWatcher::EndWithin(1, QByteArray(argv[2]).toInt(), "ended by the deadline\n");
        // Never returns by itself: the deadline ends it.
        for (;;)
            ::pause();
    }
    QCoreApplication Application(argc, argv);
    TTestSignalWatcher Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_signalwatcher.moc"
