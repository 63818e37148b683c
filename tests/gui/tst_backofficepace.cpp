// The back-office sets the pace of a real walk: the window on real Qt WebEngine
// against a fake back-office that refuses a second item request at once, loses
// an item during the walk, or answers one item page too late once. Each walk
// ends with the file the back-office's data gives, byte for byte, and without
// waiting for anybody.

#include "GuiTestSupport.h"
#include "UnitFormMain.h"
#include "browser/WebEnginePage.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

const QString Finished = QStringLiteral(u"終了しました。");
const QString Paused = QStringLiteral(u"一時停止");
constexpr int WalkLimit = 600000;

// How often the fake back-office was asked for item AId.
int ItemRequests(const TFakeOffice& AOffice, int AId)
{
    const QJsonObject Items = AOffice.Stats().value(QStringLiteral("items")).toObject();
    return Items.value(QString::number(AId)).toInt();
}

} // namespace

class TestBackOfficePace final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oneItemRequestAtATime();
    void itemDeletedMidWalk();
    void itemPageTooSlowOnce();
    void userSkipsAnItem();
    void quietDuringHostPause();

private:
    // Starts the fake back-office and a window signed in to it, on the first
    // list page; the walk's reasons are kept in FReasons.
    std::unique_ptr<TFormMain> SignedInWindow(const TFakeOffice::TOptions& AOptions);
    // Starts a walk to a new file and waits for its end; the file's contents.
    QByteArray Walk(TFormMain& AForm);

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TFakeOffice> FOffice;
    std::unique_ptr<TMessageBoxCatcher> FBoxes;
    QStringList FReasons;
    int FPauses = 0;
};

void TestBackOfficePace::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FBoxes = std::make_unique<TMessageBoxCatcher>();
    FReasons.clear();
    FPauses = 0;
}

void TestBackOfficePace::cleanup()
{
    QVERIFY(FBoxes->NoneUntaken());
    FBoxes.reset();
    FOffice.reset();
    FDir.reset();
}

std::unique_ptr<TFormMain> TestBackOfficePace::SignedInWindow(const TFakeOffice::TOptions& AOptions)
{
    TFakeOffice::TOptions Options = AOptions;
    Options.ExpectedDir = FDir->filePath(QStringLiteral("expected"));
    FOffice = std::make_unique<TFakeOffice>();
    if (!FOffice->Start(Options)) {
        qWarning("%s", qPrintable(FOffice->Error));
        return nullptr;
    }
    auto Form = OpenWindow(*FOffice);
    if (!Form)
        return nullptr;
    TRMSItemWalk* const Walk = Form->RMSItemWalk();
    connect(Walk, &TRMSItemWalk::ReasonChanged, this, [this](const QString& AReason) {
        if (!AReason.isEmpty())
            FReasons << AReason;
    });
    connect(Walk, &TRMSItemWalk::RunStateChanged, this, [this](TRMSItemWalk::TRunState AState) {
        if (AState == TRMSItemWalk::TRunState::Paused)
            ++FPauses;
    });
    return Form;
}

QByteArray TestBackOfficePace::Walk(TFormMain& AForm)
{
    const QString FileName = FDir->filePath(QStringLiteral("items.csv"));
    ChooseSaveFile(AForm, FileName);
    AForm.ActionPlayStart->trigger();
    // Nobody presses 続行: a pause is a failure.
    WaitUntil([&] { return AForm.StatusText() == Finished || AForm.StatusText() == Paused; },
              WalkLimit);
    return ReadFile(FileName);
}

void TestBackOfficePace::oneItemRequestAtATime()
{
    TFakeOffice::TOptions Options;
    Options.Items = 23;
    Options.PerPage = 10;
    Options.ItemDelay = 300;
    Options.OneItemAtATime = true;
    const auto Form = SignedInWindow(Options);
    QVERIFY(Form);
    QCOMPARE(Form->SpinPagesInFlight->value(), 2);
    // The window says so while the walk holds fewer pages than the setting.
    QAction* LimitPlace = nullptr; // a tool bar shows and hides its widgets through actions
    for (QAction* Action : Form->ActionToolBar1->actions())
        if (Form->ActionToolBar1->widgetForAction(Action) == Form->LabelPagesLimited)
            LimitPlace = Action;
    QVERIFY(LimitPlace);
    bool LimitShown = false;
    connect(Form->RMSItemWalk(), &TRMSItemWalk::PagesInFlightChanged, this, [&](int APages) {
        if (APages == 1)
            LimitShown = LimitPlace->isVisible() && Form->LabelPagesLimited->text() ==
                                                        QStringLiteral("limited to 1 automatically");
    });
    const QByteArray Written = Walk(*Form);
    QCOMPARE(Form->StatusText(), Finished);
    QCOMPARE(Written, ReadFile(FOffice->ExpectedCSV()));
    QVERIFY(LimitShown);
    QVERIFY(!LimitPlace->isVisible());

    // One refusal when the walk tries two pages at the start, one when it tries
    // again after its first clean run, and at each of them at most one more: a
    // refusal's answer frees its place before the load has ended and told its
    // status, and one more request may have left by then. No more.
    const QJsonObject Stats = FOffice->Stats();
    const int Refused = Stats.value(QStringLiteral("refused")).toInt();
    qInfo("429 answers: %d", Refused);
    QVERIFY2(Refused >= 1 && Refused <= 4, qPrintable(QString::number(Refused)));
    QCOMPARE(FPauses, 0);
    const QString All = FReasons.join(u'\n');
    QVERIFY2(All.contains(QStringLiteral("HTTP status 429")), qPrintable(All));
    QVERIFY2(All.contains(QStringLiteral("wait until")), qPrintable(All));
}

void TestBackOfficePace::itemDeletedMidWalk()
{
    TFakeOffice::TOptions Options;
    Options.Items = 22;
    Options.PerPage = 10;
    const auto Form = SignedInWindow(Options);
    QVERIFY(Form);
    Form->RMSItemWalk()->SetRetryPauses({100, 100, 100});
    // Deleted once 6 lines are written, before the walk asks for the 9th item:
    // not even loaded ahead yet.
    const int Deleted = ExpectedOrder(FOffice->ExpectedJSON()).at(8);
    BeforeRequestAfter(*Form, 6, [&] {
        QVERIFY(FOffice->Fault(false, Deleted, QStringLiteral("gone"), 100));
    });
    const QByteArray Written = Walk(*Form);
    QCOMPARE(Form->StatusText(), Finished);
    QCOMPARE(Written, ExpectedWithout(ReadFile(FOffice->ExpectedCSV()), Deleted));
    QCOMPARE(FPauses, 0);
    // Asked for once and retried three times; then skipped, in the open.
    QCOMPARE(ItemRequests(*FOffice, Deleted), 4);
    const QString Id = QStringLiteral("id=%1").arg(Deleted, 5, 10, QLatin1Char('0'));
    QCOMPARE(Form->RMSItemWalk()->SkippedURLs().size(), 1);
    QVERIFY(Form->RMSItemWalk()->SkippedURLs().first().contains(Id, Qt::CaseInsensitive));
    QVERIFY2(Form->WalkText().contains(QStringLiteral("Lines written: 21.")) &&
                 Form->WalkText().contains(QStringLiteral("Items skipped: 1.")),
             qPrintable(Form->WalkText()));
    auto* Box = Form->findChild<QMessageBox*>(QStringLiteral("SkippedBox"));
    QVERIFY(Box && Box->isVisible());
    QVERIFY2(Box->detailedText().contains(Id, Qt::CaseInsensitive),
             qPrintable(Box->detailedText()));
    Box->close();
}

void TestBackOfficePace::itemPageTooSlowOnce()
{
    TFakeOffice::TOptions Options;
    Options.Items = 20;
    Options.PerPage = 10;
    const auto Form = SignedInWindow(Options);
    QVERIFY(Form);
    TRMSItemWalk* const WalkUnderTest = Form->RMSItemWalk();
    WalkUnderTest->SetTimeLimit(3000);
    WalkUnderTest->SetRetryPauses({200, 200, 200});
    // Held until the end: certainly past the limit.
    const int Slow = ExpectedOrder(FOffice->ExpectedJSON()).at(4);
    QVERIFY(FOffice->Fault(false, Slow, QStringLiteral("hang")));
    const QByteArray Written = Walk(*Form);
    QVERIFY(FOffice->Release());
    QCOMPARE(Form->StatusText(), Finished);
    QCOMPARE(Written, ReadFile(FOffice->ExpectedCSV()));
    // Stopped at the limit and asked for once more: the stopped load counts as
    // nothing, and the retry is not taken for it.
    QCOMPARE(FPauses, 0);
    QCOMPARE(ItemRequests(*FOffice, Slow), 2);
    QCOMPARE(FReasons.size(), 1);
    QVERIFY2(FReasons.first().contains(QStringLiteral("did not finish loading within the time allowed (3 s)")),
             qPrintable(FReasons.first()));
}

void TestBackOfficePace::userSkipsAnItem()
{
    TFakeOffice::TOptions Options;
    Options.Items = 12;
    Options.PerPage = 10;
    const auto Form = SignedInWindow(Options);
    QVERIFY(Form);
    Form->RMSItemWalk()->SetRetryPauses({100, 100, 100});
    const int Broken = ExpectedOrder(FOffice->ExpectedJSON()).at(3);
    QVERIFY(FOffice->Fault(false, Broken, QStringLiteral("status500"), 100));
    QVERIFY(!Form->ActionSkipItem->isEnabled());
    Walk(*Form);
    // The retries are spent on an item page that is not gone: the walk pauses,
    // and the user may skip it.
    QCOMPARE(Form->StatusText(), Paused);
    QCOMPARE(FPauses, 1);
    QVERIFY(Form->ActionSkipItem->isEnabled());
    QVERIFY2(Form->MessageText().contains(QStringLiteral("[この商品を飛ばす]")),
             qPrintable(Form->MessageText()));
    // The skip command stands in the message bar beside 続行, and answers there.
    auto* SkipButton = Form->findChild<QToolButton*>(QStringLiteral("ActionSkipItemButton"));
    QVERIFY(SkipButton && SkipButton->isVisible());
    SkipButton->click();
    QVERIFY(!Form->ActionSkipItem->isEnabled());
    QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));
    QCOMPARE(ReadFile(FDir->filePath(QStringLiteral("items.csv"))),
             ExpectedWithout(ReadFile(FOffice->ExpectedCSV()), Broken));
    QCOMPARE(FPauses, 1);
    auto* Box = Form->findChild<QMessageBox*>(QStringLiteral("SkippedBox"));
    QVERIFY(Box && Box->isVisible());
    Box->close();
}

ORVANTA_GUI_TEST_MAIN(TestBackOfficePace)
void TestBackOfficePace::quietDuringHostPause()
{
    // A 503 page that refreshes itself every second and asks the back-office
    // every 500 ms, shown while the walk waits out the pause it began: nothing
    // reaches the back-office until the pause ends, and then the page waiting
    // is loaded again.
    TFakeOffice::TOptions Options;
    Options.Items = 6;
    Options.PerPage = 10;
    const auto Form = SignedInWindow(Options);
    QVERIFY(Form);
    Form->SpinPagesInFlight->setValue(1);
    TRMSItemWalk* const Walk = Form->RMSItemWalk();
    Walk->SetRefusalPauses(3600000, 3600000);
    QVERIFY(FOffice->Fault(false, 2, QStringLiteral("busy503")));
    const auto Requests = [&] {
        const QJsonObject Stats = FOffice->Stats();
        int Count = 0;
        for (const char* Kind : {"login", "list", "item", "first", "other", "trap"})
            Count += Stats.value(QLatin1StringView(Kind)).toInt();
        return Count;
    };
    const QString FileName = FDir->filePath(QStringLiteral("items.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return Walk->InHostPause(); }, WalkLimit));
    auto* const Shown = qobject_cast<TWebEnginePage*>(Form->WebBrowser1->Page());
    QVERIFY(Shown);
    // The pause begins as the page has loaded; its first request comes 500 ms on.
    const int AtPause = Requests();
    const quint64 Before = Shown->RequestsBlockedByHold();
    const quint64 LoadsBefore = Shown->LoadsStarted();
    // A refresh each second and a request each 500 ms: a minute is plenty for
    // the page to have tried both (the refresh, blocked, leaves the engine's
    // error page in its place, whose load is no step).
    constexpr int Plenty = 60000;
    QVERIFY(WaitUntil([&] { return Shown->LoadsStarted() > LoadsBefore; }, Plenty));
    QCOMPARE(Requests(), AtPause);
    QVERIFY(WaitUntil([&] { return Shown->RequestsBlockedByHold() >= Before + 2; }, Plenty));
    QCOMPARE(Requests(), AtPause);
    QVERIFY(Walk->InHostPause());
    // The back-office's own wish cannot be read here: the message says what the pause follows.
    QVERIFY2(Walk->Reason().contains(QStringLiteral("walk/refusalPauses")), qPrintable(Walk->Reason()));

    Walk->EndHostPause();
    QVERIFY(WaitForStatus(*Form, Finished, WalkLimit));
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
    QCOMPARE(FPauses, 0);
}

#include "tst_backofficepace.moc"
