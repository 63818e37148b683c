#include "CrashSimulator.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <random>

using namespace orvanta::test;
using namespace Qt::Literals::StringLiterals;

// Every state a kill, a power cut or someone else's bytes can leave a walk's
// output file and journal in, picked up and run to the end.
//
// Environment: ORVANTA_CRASH_SEED replays the sampled states of one seed (the
// test prints it); ORVANTA_CRASH_SAMPLES sets how many are sampled (default
// 150); ORVANTA_CRASH_STATE runs only the state of that name.
class TestCrashStates final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void states_data();
    void states();

private:
    static int Samples();
    std::uint64_t FSeed = 0;
};

int TestCrashStates::Samples() {
    bool Ok = false;
    const int Samples = qEnvironmentVariableIntValue("ORVANTA_CRASH_SAMPLES", &Ok);
    return Ok ? Samples : 150;
}

void TestCrashStates::initTestCase() {
    bool Ok = false;
    FSeed = qEnvironmentVariable("ORVANTA_CRASH_SEED").toULongLong(&Ok);
    if (!Ok)
        FSeed = QRandomGenerator::global()->generate64();
    qInfo("seed %llu (ORVANTA_CRASH_SEED=%llu replays it)", static_cast<unsigned long long>(FSeed),
          static_cast<unsigned long long>(FSeed));
}

void TestCrashStates::states_data() {
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("listPages");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("sampled");

    using TKind = TCrashSimulator::TKind;
    // A dozen items over three list pages, every state; a larger walk, sampled.
    for (const TKind Kind : {TKind::Kill, TKind::PowerCut, TKind::Foreign})
        QTest::addRow("12 items, %s", qPrintable(KindName(Kind))) << 12 << 3 << int(Kind) << false;
    for (const TKind Kind : {TKind::Kill, TKind::PowerCut})
        QTest::addRow("40 items, %s, sampled", qPrintable(KindName(Kind)))
            << 40 << 5 << int(Kind) << true;
}

void TestCrashStates::states() {
    QFETCH(int, items);
    QFETCH(int, listPages);
    QFETCH(int, kind);
    QFETCH(bool, sampled);

    QElapsedTimer Timer;
    Timer.start();
    TCrashSimulator Simulator(items, listPages, 256);
    QVERIFY2(Simulator.Record(), qPrintable(Simulator.Error()));
    QVERIFY(Simulator.Reference().size() > 8 * 256);

    using TKind = TCrashSimulator::TKind;
    std::vector<TCrashSimulator::TState> States;
    switch (TKind(kind)) {
    case TKind::Kill:
        States = Simulator.KillStates();
        break;
    case TKind::PowerCut:
        States = Simulator.PowerCutStates(FSeed, Samples());
        break;
    case TKind::Foreign:
        States = Simulator.ForeignStates();
        break;
    }
    QVERIFY(!States.empty());
    if (sampled) {
        // The larger walk: its sampled power cuts, and as many of its other states
        // drawn with the seed.
        std::mt19937_64 Random(FSeed);
        std::shuffle(States.begin(), States.end(), Random);
        States.resize(std::min<size_t>(States.size(), size_t(Samples())));
    }

    const QString Only = qEnvironmentVariable("ORVANTA_CRASH_STATE");
    int Tried = 0;
    QStringList Failures;
    for (const TCrashSimulator::TState& State : States) {
        if (!Only.isEmpty() && State.Name != Only)
            continue;
        ++Tried;
        const QString Failure = Simulator.Check(State);
        if (!Failure.isEmpty())
            Failures.append(u"%1: %2"_s.arg(State.Name, Failure));
    }
    qInfo("%d %s states tried in %.1f s", Tried, qPrintable(KindName(TKind(kind))),
          double(Timer.elapsed()) / 1000);
    QVERIFY2(Failures.isEmpty(),
             qPrintable(u"seed %1: %2 of %3 states broke the rules; the first: %4"_s.arg(FSeed)
                            .arg(Failures.size())
                            .arg(Tried)
                            .arg(Failures.mid(0, 5).join(u"\n  "_s))));
}

QTEST_GUILESS_MAIN(TestCrashStates)

#include "tst_crashstates.moc"
