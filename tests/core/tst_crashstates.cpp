#include "CrashSimulator.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <random>

using namespace orvanta::test;
using namespace Qt::Literals::StringLiterals;

// Every state a kill, a power cut (pages, sizes and names) or another program
// can leave a walk's life in, from its 開始 to the next one, and the next start
// from each.
//
// Environment: ORVANTA_CRASH_SEED replays the sampled states of one seed (the
// test prints it); ORVANTA_CRASH_SAMPLES sets how many are sampled per row
// (default 150; larger samples more); ORVANTA_CRASH_STATE runs only the state
// of that name, and fails when no row has it.
class TestCrashStates final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void states_data();
    void states();
    void cleanupTestCase();

private:
    static int Samples();
    std::uint64_t FSeed = 0;
    int FTriedNamed = 0;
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
    QTest::addColumn<int>("path");
    QTest::addColumn<unsigned>("life");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("sampled");

    using TKind = TCrashSimulator::TKind;
    using TPath = TCrashSimulator::TPath;
    const auto PathName = [](TPath APath) { return APath == TPath::Window ? "window" : "export"; };
    // A dozen items over three list pages (three pages of file), every state; a
    // walk of more than 40 KB, sampled; a dozen items with 停止 and 続行 half way
    // and a second walk beside, the names every state, the rest sampled.
    for (const TPath Path : {TPath::Window, TPath::Export}) {
        for (const bool Earlier : {false, true}) {
            for (const TKind Kind :
                 {TKind::Kill, TKind::PowerCut, TKind::NamesUndone, TKind::Foreign}) {
                if (Kind == TKind::Foreign && (Path == TPath::Export || Earlier))
                    continue;
                QTest::addRow("%s, 12 items%s, %s", PathName(Path),
                              Earlier ? ", over an earlier walk's journal" : "",
                              qPrintable(KindName(Kind)))
                    << 12 << 3 << int(Path)
                    << unsigned(Earlier ? TCrashSimulator::EarlierJournal : TCrashSimulator::Plain)
                    << int(Kind) << false;
            }
        }
        for (const TKind Kind : {TKind::Kill, TKind::PowerCut, TKind::NamesUndone})
            QTest::addRow("%s, 60 items, %s, sampled", PathName(Path), qPrintable(KindName(Kind)))
                << 60 << 5 << int(Path) << unsigned(TCrashSimulator::Plain) << int(Kind) << true;
        for (const TKind Kind :
             {TKind::Kill, TKind::PowerCut, TKind::NamesUndone, TKind::Foreign}) {
            if (Kind == TKind::Foreign && Path == TPath::Export)
                continue;
            const bool Sampled = Kind != TKind::NamesUndone;
            QTest::addRow("%s, 12 items, stopped and picked up, a walk beside, %s%s",
                          PathName(Path), qPrintable(KindName(Kind)), Sampled ? ", sampled" : "")
                << 12 << 3 << int(Path)
                << unsigned(TCrashSimulator::StoppedAndPickedUp | TCrashSimulator::WalkBeside)
                << int(Kind) << Sampled;
        }
    }
}

void TestCrashStates::states() {
    QFETCH(int, items);
    QFETCH(int, listPages);
    QFETCH(int, path);
    QFETCH(unsigned, life);
    QFETCH(int, kind);
    QFETCH(bool, sampled);

    using TKind = TCrashSimulator::TKind;
    if (sampled && Samples() <= 0)
        QFAIL("ORVANTA_CRASH_SAMPLES leaves no state to sample");
    QElapsedTimer Timer;
    Timer.start();
    TCrashSimulator Simulator(items, listPages, TCrashSimulator::TPath(path), life);
    QVERIFY2(Simulator.Record(), qPrintable(Simulator.Error()));
    QVERIFY(Simulator.Reference().size() >
            (items >= 60 ? 40 * 1024 : 2 * TCrashSimulator::PageSize));

    std::vector<TCrashSimulator::TState> States;
    switch (TKind(kind)) {
    case TKind::Kill:
        States = Simulator.KillStates();
        break;
    case TKind::PowerCut:
        States = Simulator.PowerCutStates(FSeed, Samples(), !sampled);
        break;
    case TKind::NamesUndone:
        States = Simulator.NamesUndoneStates(FSeed, Samples(), !sampled);
        break;
    case TKind::Foreign:
        States = Simulator.ForeignStates();
        break;
    }
    QVERIFY(!States.empty());
    if (sampled && (TKind(kind) == TKind::Kill || TKind(kind) == TKind::Foreign)) {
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
    FTriedNamed += Tried;
    qInfo("%d %s states tried over %zu calls in %.1f s", Tried, qPrintable(KindName(TKind(kind))),
          Simulator.Calls(), double(Timer.elapsed()) / 1000);
    QVERIFY2(Failures.isEmpty(),
             qPrintable(u"seed %1: %2 of %3 states broke the rules; the first: %4"_s.arg(FSeed)
                            .arg(Failures.size())
                            .arg(Tried)
                            .arg(Failures.mid(0, 5).join(u"\n  "_s))));
    if (Only.isEmpty())
        QVERIFY2(Tried > 0, "no state tried");
}

void TestCrashStates::cleanupTestCase() {
    // A state asked for by name that no row has is a typing error, not a pass.
    if (!qEnvironmentVariableIsEmpty("ORVANTA_CRASH_STATE") && FTriedNamed == 0)
        QFAIL("ORVANTA_CRASH_STATE names no state of any row");
}

QTEST_GUILESS_MAIN(TestCrashStates)

#include "tst_crashstates.moc"
