// A long walk on real Qt WebEngine against the fake back-office: faults on the
// way that the walk mends by itself, and a session that ends in the middle, which
// the user mends by signing in again and continuing.

#include "GuiTestSupport.h"
#include "UnitFormMain.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// The status bar texts that WaitForStatus waits for. They are compared as they stand, so they have
// to match the window's own wording exactly.
const QString Running = QStringLiteral(u"処理中");
const QString Finished = QStringLiteral(u"終了しました。");
const QString Paused = QStringLiteral(u"一時停止");

// 3 list pages of 10.
constexpr int Items = 30;
constexpr int PerPage = 10;

// A file that cannot be opened reads as empty, so an export that was never written fails the
// comparison with the expected contents.
QByteArray ReadFile(const QString& AFileName)
{
    QFile File(AFileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The expected file cut after its first ARecords records.
QByteArray ExpectedPrefix(const QByteArray& AExpected, qsizetype ARecords)
{
    // The header line is measured apart from the records, up to and including its line end. Each
    // record then adds its size and 2 for its own CR LF. With a header of 20 bytes and records of
    // 10 and 12, a cut after two records falls at 22 + 12 + 14 = 48.
    const QStringList Records = CSVRecords(AExpected);
    qsizetype Length = AExpected.indexOf("\r\n") + 2;
    // Sizes are taken in UTF-8 because the cut is made in bytes: a kana counts as one in a QString
    // but as three in the file. Asking for more records than there are gives the whole file.
    for (qsizetype I = 0; I < ARecords && I < Records.size(); ++I)
        Length += Records.at(I).toUtf8().size() + 2;
    return AExpected.left(Length);
}

// A failing QVERIFY2 returns from this helper only. The test is marked as failed, but its caller
// runs on.
void SaveShot(TFormMain& AForm, const QString& AName)
{
    QDir().mkpath(QStringLiteral(ORVANTA_ARTIFACT_DIR));
    const QString Shot = QStringLiteral(ORVANTA_ARTIFACT_DIR "/") + AName;
    QVERIFY2(AForm.grab().save(Shot), qPrintable(Shot));
    qInfo("Screenshot: %s", qPrintable(Shot));
}

} // namespace

// Each test gets its own back-office, folders and message box catcher, so faults set or a session
// ended in one test do not reach the next.
class TestLongWalk final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void faultsOnTheWay();
    void sessionEndsMidWalk();
    void japaneseMessages();

private:
    // Gives null when the sign-in page does not load or signing in fails, so a caller checks the
    // result before using it.
    std::unique_ptr<TFormMain> SignedInWindow();
    QString Path(const QString& AName) const { return FFiles->filePath(AName); }

    std::unique_ptr<QTemporaryDir> FExpected;
    std::unique_ptr<QTemporaryDir> FFiles;
    std::unique_ptr<TFakeOffice> FOffice;
    std::unique_ptr<TMessageBoxCatcher> FBoxes;
};

void TestLongWalk::initTestCase()
{
    // The messages are checked in English; japaneseMessages asks for Japanese.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
}

void TestLongWalk::init()
{
    FExpected = std::make_unique<QTemporaryDir>();
    FFiles = std::make_unique<QTemporaryDir>();
    QVERIFY(FExpected->isValid() && FFiles->isValid());
    // Started after the folders exist, because the expected files go into one of them.
    FOffice = std::make_unique<TFakeOffice>();
    TFakeOffice::TOptions Options;
    Options.Items = Items;
    Options.PerPage = PerPage;
    Options.ExpectedDir = FExpected->path();
    QVERIFY2(FOffice->Start(Options), qPrintable(FOffice->Error));
    FBoxes = std::make_unique<TMessageBoxCatcher>();
}

void TestLongWalk::cleanup()
{
    for (const TMessageBoxCatcher::TBox& Box : FBoxes->Untaken())
        qWarning("Unexpected message box: %s", qPrintable(Box.Text));
    // The verdict is taken while the catcher still exists but checked last: a failing QVERIFY
    // returns at once and would skip the resets. The back-office goes before the folder it was
    // given.
    const bool NoUnexpectedBox = FBoxes->Untaken().isEmpty();
    FBoxes.reset();
    FOffice.reset();
    FFiles.reset();
    FExpected.reset();
    QVERIFY(NoUnexpectedBox);
}

std::unique_ptr<TFormMain> TestLongWalk::SignedInWindow()
{
    auto Form = std::make_unique<TFormMain>(FOffice->LoginURL());
    Form->show();
    if (!WaitForDocument(*Form, FOffice->LoginURL()) || !SignIn(*Form, *FOffice))
        return nullptr;
    // Retries after a short pause; the time limit is long enough for any page
    // that is answered, and the page that hangs is held until the end.
    Form->RMSItemWalk()->SetRetryPauses({200, 200, 200});
    // In milliseconds; faultsOnTheWay looks for this limit as "4 seconds" in the message, so the
    // two change together.
    Form->RMSItemWalk()->SetTimeLimit(4000);
    return Form;
}

void TestLongWalk::faultsOnTheWay()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    // Four faults are set before Start, and the fault count of 4 checked at the end shows that
    // they were all met.
    QVERIFY(FOffice->Fault(false, 3, QStringLiteral("status500")));
    QVERIFY(FOffice->Fault(true, 2, QStringLiteral("status500")));
    QVERIFY(FOffice->Fault(false, 5, QStringLiteral("dialogs")));
    QVERIFY(FOffice->Fault(false, 12, QStringLiteral("hang")));
    QStringList Reasons;
    // Reasons are gathered as they appear, since by the end of the walk the text shows the number
    // of lines written instead.
    connect(Form->RMSItemWalk(), &TRMSItemWalk::ReasonChanged, this, [&](const QString& AReason) {
        if (!AReason.isEmpty())
            Reasons << AReason;
    });
    // Once the last list page has been read the number of items is known.
    bool Shot = false;
    connect(Form->RMSItemWalk(), &TRMSItemWalk::ProgressChanged, this, [&] {
        // The first two list pages hold 20 items, so with 25 lines written the walk is already on
        // the third and last.
        if (!Shot && Form->ProgressBarWalk->isVisible() &&
            Form->RMSItemWalk()->Progress().LinesWritten >= 25) {
            Shot = true;
            QVERIFY2(Form->WalkText().contains(QStringLiteral("left")), qPrintable(Form->WalkText()));
            SaveShot(*Form, QStringLiteral("window-mid-walk.png"));
        }
    });

    const QString FileName = Path(QStringLiteral("faults.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Running, 10000));
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    // Released only after the walk has finished, so the walk got past the held page by its time
    // limit and not by a late answer.
    QVERIFY(FOffice->Release());

    // Equal byte for byte: the repeated requests have neither dropped, doubled nor reordered a
    // record.
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice->ExpectedCSV()));
    const QJsonObject Stats = FOffice->Stats();
    QCOMPARE(Stats.value(QStringLiteral("fault")).toInt(), 4);
    QCOMPARE(Stats.value(QStringLiteral("trap")).toInt(), 0); // confirm() was not accepted
    QVERIFY(Shot);
    const QString All = Reasons.join(u'\n');
    QVERIFY2(All.contains(QStringLiteral("did not finish loading within 4 seconds")), qPrintable(All));
    QVERIFY2(All.contains(QStringLiteral("Requesting it again")), qPrintable(All));
    QVERIFY2(Form->WalkText().startsWith(QStringLiteral("Lines written: 30.")),
             qPrintable(Form->WalkText()));
}

void TestLongWalk::sessionEndsMidWalk()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    TRMSItemWalk* const Walk = Form->RMSItemWalk();
    bool Expired = false;
    connect(Walk, &TRMSItemWalk::ProgressChanged, this, [&] {
        // Five lines are fewer than the 10 items of the first list page, so the next page due is
        // an item's. Without the flag the session would be ended again after the user continues,
        // as the count stays above 5.
        if (!Expired && Walk->Progress().LinesWritten >= 5) {
            Expired = true;
            QVERIFY(FOffice->Expire());
        }
    });
    const QString FileName = Path(QStringLiteral("session.csv"));
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();

    // The sign-in page comes in place of the next item: the walk pauses at once
    // and says why, naming both pages.
    QVERIFY(WaitForStatus(*Form, Paused, 60000));
    const QString Reason = Form->WalkText();
    QVERIFY2(Reason.contains(FOffice->LoginURL()), qPrintable(Reason));
    QVERIFY2(Reason.contains(Walk->PendingURL()), qPrintable(Reason));
    QVERIFY2(Walk->PendingURL().contains(QStringLiteral("/edit?"), Qt::CaseInsensitive),
             qPrintable(Walk->PendingURL()));
    const QByteArray Expected = ReadFile(FOffice->ExpectedCSV());
    // The header and five records, with nothing taken from the sign-in page.
    QCOMPARE(ReadFile(FileName), ExpectedPrefix(Expected, 5));
    SaveShot(*Form, QStringLiteral("window-paused.png"));

    // The user signs in again in the window: those loads are no steps.
    QVERIFY(SignIn(*Form, *FOffice));
    QCOMPARE(Form->StatusText(), Paused);
    QCOMPARE(ReadFile(FileName), ExpectedPrefix(Expected, 5));

    // The accelerator in the button's caption answers only in the active window.
    Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    QTest::keyClick(Form.get(), Qt::Key_X, Qt::AltModifier);
    QVERIFY(WaitForStatus(*Form, Running, 10000));
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    // Continuing adds to the same file: the item that was pending is there once, and the header is
    // not repeated.
    QCOMPARE(ReadFile(FileName), Expected);
}

void TestLongWalk::japaneseMessages()
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    InstallTranslations(*QCoreApplication::instance());
    // Context and source text have to match the translation's entry exactly. When none is found,
    // translate returns the English text, and the check below fails. The markers %1 and %2 stay
    // unfilled here.
    const QString Reason = QCoreApplication::translate(
        "orvanta::TRMSItemWalk", "The page %1 was shown in place of %2, which the walk asked for: "
                                 "the sign-in page, perhaps. Sign in again, then press [続行].");
    QVERIFY2(Reason.contains(QStringLiteral(u"サインインし直してから［続行］を押してください。")),
             qPrintable(Reason));
    // Qt's own buttons too.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral(u"キャンセル"));

    // The captions and status texts stay as they are.
    TFormMain Form(FOffice->LoginURL());
    QCOMPARE(Form.ActionPlayContinue->text(), QStringLiteral(u"続行(&X)"));
    Form.ActionPlayStop->trigger();
    QCOMPARE(Form.StatusText(), QStringLiteral(u"中止します。"));
    // Puts back the English state, which initTestCase sets just once for the whole class. The
    // search finds translators that are children of the application object.
    for (QTranslator* Translator : QCoreApplication::instance()->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(Translator);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

ORVANTA_GUI_TEST_MAIN(TestLongWalk)
#include "tst_longwalk.moc"
