// The main window on real Qt WebEngine against the fake back-office.

#include "GuiTestSupport.h"
#include "MessageBar.h"
#include "UnitFormMain.h"
#include "WalkJournal.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QWebEngineScript>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>

#include <functional>
#include <memory>
#include <optional>

using namespace orvanta;
using namespace orvanta::test;

namespace {

const QString Running = QStringLiteral(u"処理中");
const QString Finished = QStringLiteral(u"終了しました。");
const QString Stopped = QStringLiteral(u"中止します。");
const QString Paused = QStringLiteral(u"一時停止");

// Calls AOnStep after every document-complete notification the window has
// handled, with the number of notifications so far.
void AfterEachNotification(TFormMain& AForm, std::function<void(int)> AOnStep)
{
    auto Count = std::make_shared<int>(0);
    QObject::connect(AForm.WebBrowser1, &TWebEngineBrowser::DocumentComplete, &AForm,
                     [Count, OnStep = std::move(AOnStep)] { OnStep(++*Count); });
}

} // namespace

class TestFormMain final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUp();
    void controls();
    void saveDialog();
    void saveDialogFolder();
    void openAddressFromAnotherStart();
    void wholeExport();
    void stopDuringWalk();
    void stopBeforeFirstStep();
    void startCancelled_data();
    void startCancelled();
    void startDuringWalk();
    void fileCannotBeCreated_data();
    void fileCannotBeCreated();
    void addressBox_data();
    void addressBox();
    void addressBoxRejectsWhatCannotLoad_data();
    void addressBoxRejectsWhatCannotLoad();
    void typedAddressStays_data();
    void typedAddressStays();
    void startWithoutWalkLinks_data();
    void startWithoutWalkLinks();
    void startOverPausedWalk_data();
    void startOverPausedWalk();
    void hostPauseOutlivesStop();
    void addressTypedDuringWalk();
    void ownNavigationDuringWalk_data();
    void ownNavigationDuringWalk();
    void linkClickedDuringWalk();
    void browserGoesWithTheWindow();
    void linkFollowedWhilePaused();
    void closedDuringWalk();
    void messageBarButtonsKeepTheirPlaces();

private:
    // A shown window on the sign-in page, signed in when ASignIn.
    std::unique_ptr<TFormMain> SignedInWindow(bool ASignIn = true);
    // Makes AForm's next walk stop on list page 2 until FOffice.Release(): one
    // page in flight, so that nothing is loaded ahead, and the first item of
    // that page held by the back-office, so that the page shown stays list page
    // 2 after its step. Until the returned guard goes: it puts the pages in
    // flight back and lets the item go.
    auto HoldOnSecondListPage(TFormMain& AForm);
    // Starts a walk into AFileName and ends the back-office's session once three
    // lines are written: the walk pauses. Signed in again, on the first list page.
    bool PausedWalk(TFormMain& AForm, const QString& AFileName);
    QString Path(const QString& AName) const { return FFiles.filePath(AName); }

    TFakeOffice FOffice;
    QTemporaryDir FExpected;
    QTemporaryDir FFiles;
    std::unique_ptr<TMessageBoxCatcher> FBoxes;
};

void TestFormMain::initTestCase()
{
    QVERIFY(FExpected.isValid());
    TFakeOffice::TOptions Options;
    Options.ExpectedDir = FExpected.path();
    QVERIFY2(FOffice.Start(Options), qPrintable(FOffice.Error));
}

void TestFormMain::init()
{
    QVERIFY(FFiles.isValid());
    FBoxes = std::make_unique<TMessageBoxCatcher>();
}

void TestFormMain::cleanup()
{
    const bool NoUnexpectedBox = FBoxes->NoneUntaken();
    FBoxes.reset();
    QVERIFY(NoUnexpectedBox);
}

std::unique_ptr<TFormMain> TestFormMain::SignedInWindow(bool ASignIn)
{
    return OpenWindow(FOffice, ASignIn);
}

auto TestFormMain::HoldOnSecondListPage(TFormMain& AForm)
{
    const int PagesInFlight = AForm.SpinPagesInFlight->value();
    AForm.SpinPagesInFlight->setValue(1);
    constexpr int PerPage = 20; // the fake back-office's default
    const bool Held =
        FOffice.Fault(false, ExpectedOrder(FOffice.ExpectedJSON()).at(PerPage), QStringLiteral("hang"));
    if (!Held)
        qWarning("The first item of list page 2 could not be held.");
    return qScopeGuard([this, &AForm, PagesInFlight] {
        FOffice.Release();
        AForm.SpinPagesInFlight->setValue(PagesInFlight);
    });
}

bool TestFormMain::PausedWalk(TFormMain& AForm, const QString& AFileName)
{
    ChooseSaveFile(AForm, AFileName);
    auto Expired = std::make_shared<bool>(false);
    AfterEachNotification(AForm, [this, Expired, AFileName](int) {
        if (!*Expired && CSVRecords(ReadFile(AFileName)).size() >= 3)
            *Expired = FOffice.Expire();
    });
    AForm.ActionPlayStart->trigger();
    return WaitForStatus(AForm, Paused, 120000) && SignIn(AForm, FOffice)
           && OpenPage(AForm, FOffice.FirstListURL());
}

void TestFormMain::startUp()
{
    const int LoginsBefore = FOffice.Stats().value(QStringLiteral("login")).toInt();
    TFormMain Form(FOffice.LoginURL());
    QSignalSpy Completed(Form.WebBrowser1, &TWebEngineBrowser::DocumentComplete);

    QCOMPARE(Form.windowTitle(), QStringLiteral("Orvanta"));
    QCOMPARE(Form.EditUrl->text(), FOffice.LoginURL());
    QCOMPARE(Form.StatusText(), QString());

    // Nothing is requested before the window is shown.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(FOffice.Stats().value(QStringLiteral("login")).toInt(), LoginsBefore);
    QVERIFY(Completed.isEmpty());

    Form.show();
    QVERIFY(WaitForDocument(Form, FOffice.LoginURL()));
    QCOMPARE(Completed.size(), 1);
    QCOMPARE(FOffice.Stats().value(QStringLiteral("login")).toInt(), LoginsBefore + 1);
    QCOMPARE(Form.EditUrl->text(), FOffice.LoginURL());

    // Showing the window again requests nothing more. The wait gives a second
    // request the time it would need to show up.
    Form.hide();
    Form.show();
    QTest::qWait(500);
    QCOMPARE(Completed.size(), 1);
    QCOMPARE(FOffice.Stats().value(QStringLiteral("login")).toInt(), LoginsBefore + 1);
    QCOMPARE(Form.StatusText(), QString());
}

void TestFormMain::controls()
{
    TFormMain Form(FOffice.LoginURL());
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));

    QCOMPARE(Form.size(), QSize(774, 666));
    QCOMPARE(Form.ActionToolBar1->height(), 42);
    QCOMPARE(Form.PanelUrl->height(), 21);
    QCOMPARE(Form.StatusBar1->height(), 19);
    QCOMPARE(Form.WebBrowser1->size(), QSize(774, 584));
    QCOMPARE(Form.ActionToolBar1->iconSize(), QSize(32, 32));
    QVERIFY(!Form.windowIcon().isNull());
    QVERIFY(!Form.EditUrlRightButton->icon().isNull());

    // The accelerator letter is marked in the button's caption; no shortcut of
    // the actions' own.
    const struct {
        QAction* Action;
        QString Caption;
    } Commands[] = {{Form.ActionPlayStart, QStringLiteral(u"開始(&Z)")},
                    {Form.ActionPlayStop, QStringLiteral(u"停止(&Y)")},
                    {Form.ActionPlayContinue, QStringLiteral(u"続行(&X)")}};
    for (const auto& Command : Commands) {
        QCOMPARE(Command.Action->text(), Command.Caption);
        QVERIFY(Command.Action->shortcuts().isEmpty());
        // 続行 with nothing to continue or pick up is disabled.
        QCOMPARE(Command.Action->isEnabled(), Command.Action != Form.ActionPlayContinue);
        QVERIFY(!Command.Action->icon().isNull());
        auto* Button = qobject_cast<QToolButton*>(Form.ActionToolBar1->widgetForAction(Command.Action));
        QVERIFY(Button);
        QCOMPARE(Button->text(), Command.Caption);
    }

    QCOMPARE(Form.SaveDialogCSV->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(Form.SaveDialogCSV->defaultSuffix(), QStringLiteral("CSV"));
    QVERIFY(Form.SaveDialogCSV->testOption(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(Form.SaveDialogCSV->nameFilters(),
             QStringList({QStringLiteral(u"CSVファイル(*.CSV)"), QStringLiteral(u"すべてのファイル(*.*)")}));

    // Alt+Z gives Start, Alt+Y gives Stop.
    int Dialogs = 0;
    Form.SetSaveDialogExecute([&Dialogs](QFileDialog&) {
        ++Dialogs;
        return false;
    });
    Form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Form));
    QTest::keyClick(&Form, Qt::Key_Z, Qt::AltModifier);
    QTRY_COMPARE(Dialogs, 1);
    QCOMPARE(Form.StatusText(), QString());
    // 停止 with no walk changes nothing shown.
    QSignalSpy StopTriggered(Form.ActionPlayStop, &QAction::triggered);
    QTest::keyClick(&Form, Qt::Key_Y, Qt::AltModifier);
    QTRY_COMPARE(StopTriggered.size(), 1);
    QCOMPARE(Form.StatusText(), QString());
    QCOMPARE(Dialogs, 1);
    // Alt+X would give Continue, disabled with nothing to continue or pick up.
    QSignalSpy ContinueTriggered(Form.ActionPlayContinue, &QAction::triggered);
    QTest::keyClick(&Form, Qt::Key_X, Qt::AltModifier);
    QCoreApplication::processEvents();
    QCOMPARE(ContinueTriggered.size(), 0);
    QCOMPARE(Form.StatusText(), QString());
    QCOMPARE(Form.RMSItemWalk()->RunState(), TRMSItemWalk::TRunState::None);
    // The commands in this order, Continue after Stop.
    const QList<QAction*> Actions = Form.ActionToolBar1->actions();
    QCOMPARE(Actions.indexOf(Form.ActionPlayContinue), Actions.indexOf(Form.ActionPlayStop) + 1);
}

void TestFormMain::saveDialog()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    for (const char* Name : {"lower.csv", "upper.CSV", "other.txt"}) {
        QFile File(Dir.filePath(QString::fromLatin1(Name)));
        QVERIFY(File.open(QIODevice::WriteOnly));
    }
    TFormMain Form(FOffice.LoginURL());

    // Both letter cases of the extension show under the first filter.
    Form.SaveDialogCSV->setDirectory(Dir.path());
    auto* Model = Form.SaveDialogCSV->findChild<QFileSystemModel*>();
    QVERIFY(Model);
    QStringList Shown;
    QVERIFY(WaitUntil(
        [&] {
            const QModelIndex Root = Model->index(Dir.path());
            Shown.clear();
            for (int Row = 0; Row < Model->rowCount(Root); ++Row) {
                const QModelIndex Index = Model->index(Row, 0, Root);
                if (Model->flags(Index).testFlag(Qt::ItemIsEnabled))
                    Shown.append(Model->fileName(Index));
            }
            Shown.sort();
            return Shown.size() >= 2;
        },
        10000));
    QCOMPARE(Shown, QStringList({QStringLiteral("lower.csv"), QStringLiteral("upper.CSV")}));

    // The next Start offers the name and the filter chosen the time before.
    const QString FileName = Dir.filePath(QStringLiteral("chosen.csv"));
    QStringList Offered;
    Form.SetSaveDialogExecute([&](QFileDialog& ADialog) {
        Offered << ADialog.selectedFiles().value(0) << ADialog.selectedNameFilter();
        if (Offered.size() == 2) {
            ADialog.selectNameFilter(ADialog.nameFilters().at(1));
            ADialog.selectFile(FileName);
        }
        return false;
    });
    Form.ActionPlayStart->trigger();
    Form.ActionPlayStart->trigger();
    QCOMPARE(Offered.size(), 4);
    QCOMPARE(Offered.at(1), QStringLiteral(u"CSVファイル(*.CSV)"));
    QCOMPARE(Offered.at(2), FileName);
    QCOMPARE(Offered.at(3), QStringLiteral(u"すべてのファイル(*.*)"));
}

// The save dialog opens first in the user's documents folder, then, also in a
// window of a later start, in the folder of the file chosen last.
void TestFormMain::saveDialogFolder()
{
    QSettings().remove(QStringLiteral("saveDialog/lastFolder"));
    const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(QDir().mkpath(Documents));
    const QString Chosen = Path(QStringLiteral("chosen folder"));
    QVERIFY(QDir().mkpath(Chosen));
    const auto OpensIn = [](TFormMain& AForm, const QString& AChoice) {
        QString Folder;
        AForm.SetSaveDialogExecute([&](QFileDialog& ADialog) {
            Folder = ADialog.directory().canonicalPath();
            if (AChoice.isEmpty())
                return false;
            ADialog.selectFile(AChoice);
            return true;
        });
        AForm.ActionPlayStart->trigger();
        // The Start taken back before it reads the page: only the choice counts.
        AForm.ActionPlayStop->trigger();
        return Folder;
    };
    {
        TFormMain Form(FOffice.LoginURL());
        QCOMPARE(OpensIn(Form, QString()), QDir(Documents).canonicalPath());
        OpensIn(Form, QDir(Chosen).filePath(QStringLiteral("items.csv")));
    }
    TFormMain Restarted(FOffice.LoginURL());
    QCOMPARE(OpensIn(Restarted, QString()), QDir(Chosen).canonicalPath());
    // A folder that has gone since is not offered.
    QVERIFY(QDir(Chosen).removeRecursively());
    TFormMain Again(FOffice.LoginURL());
    QCOMPARE(OpensIn(Again, QString()), QDir(Documents).canonicalPath());
}

// Another start of the program asks the window to open an address: it does so
// between walks, and during one says in the message bar why it does not.
void TestFormMain::openAddressFromAnotherStart()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString SecondPage = FOffice.URL(QStringLiteral("/rms/item/list?page=002&sort=asc"));
    QVERIFY(Form->OpenAddress(SecondPage));
    QVERIFY(WaitForDocument(*Form, SecondPage));
    QCOMPARE(Form->EditUrl->text(), GetDocumentURL(*Form->WebBrowser1));
    QCOMPARE(Form->MessageText(), QString());

    QVERIFY(OpenPage(*Form, FOffice.FirstListURL()));
    ChooseSaveFile(*Form, Path(QStringLiteral("opened.csv")));
    bool Tried = false;
    bool Opened = true;
    QString Notice;
    QString AfterClose;
    AfterEachNotification(*Form, [&](int) {
        if (Tried || Form->RMSItemWalk()->RunState() != TRMSItemWalk::TRunState::Running)
            return;
        Tried = true;
        Form->OpenAddress(FOffice.LoginURL());
        // The notice can be closed; a second request shows it again.
        auto* Close = Form->MessageBar1->findChild<QToolButton*>(QStringLiteral("MessageBarClose"));
        QVERIFY(Close && Close->isVisibleTo(Form.get()));
        Close->click();
        AfterClose = Form->MessageText();
        Opened = Form->OpenAddress(FOffice.LoginURL());
        Notice = Form->MessageText();
        Form->ActionPlayStop->trigger();
    });
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return Tried; }, 60000));
    QVERIFY(!Opened);
    QCOMPARE(AfterClose, QString());
    QVERIFY2(Notice.contains(FOffice.LoginURL()), qPrintable(Notice));
    QVERIFY2(Notice.contains(QStringLiteral("walk is under way")), qPrintable(Notice));
    // Once the walk has ended the notice has no more to say.
    QCOMPARE(Form->StatusText(), Stopped);
    QCOMPARE(Form->MessageText(), QString());
    QVERIFY(Form->EditUrl->text() != FOffice.LoginURL());
}

void TestFormMain::wholeExport()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QJsonObject Before = FOffice.Stats();
    const QString FileName = Path(QStringLiteral("whole.csv"));
    ChooseSaveFile(*Form, FileName);

    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Running, 10000));
    QVERIFY(WaitForStatus(*Form, Finished, 180000));

    QCOMPARE(ReadFile(FileName), ReadFile(FOffice.ExpectedCSV()));
    QString Report;
    QVERIFY2(CheckCSV(FileName, FOffice.ExpectedJSON(), false, &Report), qPrintable(Report));

    // Each item page once, each list page once (the one shown is not loaded again).
    const QJsonObject After = FOffice.Stats();
    QCOMPARE(After.value(QStringLiteral("item")).toInt() - Before.value(QStringLiteral("item")).toInt(), 60);
    QCOMPARE(After.value(QStringLiteral("list")).toInt() - Before.value(QStringLiteral("list")).toInt(), 2);

    // For a person to look at.
    QDir().mkpath(QStringLiteral(ORVANTA_ARTIFACT_DIR));
    const QString Shot = QStringLiteral(ORVANTA_ARTIFACT_DIR "/window-after-walk.png");
    QVERIFY2(Form->grab().save(Shot), qPrintable(Shot));
    qInfo("Screenshot: %s", qPrintable(Shot));
}

void TestFormMain::stopDuringWalk()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("stopped.csv"));
    ChooseSaveFile(*Form, FileName);
    // One page in flight: a page loaded ahead and read already would complete
    // at once after Stop, before this test could count it. The setting is
    // kept, so it goes back as it was.
    const int PagesInFlight = Form->SpinPagesInFlight->value();
    Form->SpinPagesInFlight->setValue(1);
    const auto RestorePagesInFlight =
        qScopeGuard([&] { Form->SpinPagesInFlight->setValue(PagesInFlight); });

    // Stop right after a step has asked for its next page, so that a load is
    // under way when the walk ends.
    QByteArray AtStop;
    bool Running = false;
    AfterEachNotification(*Form, [&](int) {
        if (!Running || !AtStop.isNull())
            return;
        const QByteArray Contents = ReadFile(FileName);
        if (CSVRecords(Contents).size() >= 5) {
            Form->ActionPlayStop->trigger();
            AtStop = Contents;
        }
    });
    QSignalSpy Completed(Form->WebBrowser1, &TWebEngineBrowser::DocumentComplete);
    Running = true;
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return !AtStop.isNull(); }, 60000));
    QCOMPARE(Form->StatusText(), Stopped);

    // The load under way completes and only updates the address box.
    const qsizetype AtStopNotifications = Completed.size();
    QVERIFY(WaitUntil([&] { return Completed.size() > AtStopNotifications; }, 30000));
    QCOMPARE(Form->EditUrl->text(), GetDocumentURL(*Form->WebBrowser1));
    QVERIFY(Form->EditUrl->text().contains(QStringLiteral("/edit?"), Qt::CaseInsensitive));
    QCOMPARE(ReadFile(FileName), AtStop);
    QCOMPARE(Form->StatusText(), Stopped);

    QVERIFY(OpenPage(*Form, FOffice.FirstListURL()));
    QCOMPARE(ReadFile(FileName), AtStop);
    QCOMPARE(Form->StatusText(), Stopped);

    QString Report;
    QVERIFY2(CheckCSV(FileName, FOffice.ExpectedJSON(), true, &Report), qPrintable(Report));
    QCOMPARE(CSVRecords(AtStop).size(), 5);
}

void TestFormMain::stopBeforeFirstStep()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("never.csv"));
    QFile::remove(FileName);
    ChooseSaveFile(*Form, FileName);

    // Start reads the page shown afresh before its first step; Stop comes in
    // between, before that reading is back.
    Form->ActionPlayStart->trigger();
    Form->ActionPlayStop->trigger();
    bool Read = false;
    QObject Context;
    Form->WebBrowser1->RefreshDocument(&Context, [&] { Read = true; });
    QVERIFY(WaitUntil([&] { return Read; }, 30000));

    // No walk had begun: 停止 changed nothing shown.
    QCOMPARE(Form->StatusText(), QString());
    QCOMPARE(Form->RMSItemWalk()->RunState(), TRMSItemWalk::TRunState::None);
    QVERIFY(!QFile::exists(FileName));
    const QJsonObject Before = FOffice.Stats();
    QVERIFY(OpenPage(*Form, FOffice.FirstListURL()));
    QCOMPARE(FOffice.Stats().value(QStringLiteral("item")), Before.value(QStringLiteral("item")));
}

void TestFormMain::startCancelled_data()
{
    QTest::addColumn<bool>("duringWalk");
    QTest::newRow("no walk") << false;
    QTest::newRow("during a walk") << true;
}

void TestFormMain::startCancelled()
{
    QFETCH(bool, duringWalk);
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("cancelled.csv"));
    QFile::remove(FileName);

    if (!duringWalk) {
        ChooseSaveFile(*Form, QString());
        Form->ActionPlayStart->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(Form->StatusText(), QString());
        QCOMPARE(GetDocumentURL(*Form->WebBrowser1), FOffice.FirstListURL());
        return;
    }

    ChooseSaveFile(*Form, FileName);
    int Cancelled = 0;
    AfterEachNotification(*Form, [&](int ACount) {
        if (ACount == 3) {
            ChooseSaveFile(*Form, QString());
            Form->ActionPlayStart->trigger();
            ++Cancelled;
        }
    });
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    QCOMPARE(Cancelled, 1);
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice.ExpectedCSV()));
}

void TestFormMain::startDuringWalk()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString First = Path(QStringLiteral("first-walk.csv"));
    const QString Second = Path(QStringLiteral("second-walk.csv"));
    ChooseSaveFile(*Form, First);
    // Asked first, naming the walk it would end: the answer ends it.
    FBoxes->AnswerButton = QStringLiteral("EndButton");
    const auto Hold = HoldOnSecondListPage(*Form);

    // The new walk starts on the second list page, when the old one reaches it.
    QByteArray FirstAtRestart;
    AfterEachNotification(*Form, [&](int) {
        if (!FirstAtRestart.isNull()
            || !GetDocumentURL(*Form->WebBrowser1).contains(QStringLiteral("page=002"), Qt::CaseInsensitive))
            return;
        FirstAtRestart = ReadFile(First);
        ChooseSaveFile(*Form, Second);
        Form->ActionPlayStart->trigger();
    });
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return !FirstAtRestart.isNull(); }, 120000));
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    const TMessageBoxCatcher::TBox Asked = FBoxes->WaitForBox();
    QVERIFY2(Asked.Text.contains(QDir::toNativeSeparators(First)), qPrintable(Asked.Text));

    // The old walk wrote nothing more; the new one emptied the lists first, so it
    // visits every item again, the first page's too.
    QCOMPARE(ReadFile(First), FirstAtRestart);
    QString Report;
    QVERIFY2(CheckCSV(First, FOffice.ExpectedJSON(), true, &Report), qPrintable(Report));
    QStringList Expected = CSVRecords(ReadFile(FOffice.ExpectedCSV()));
    QStringList Written = CSVRecords(ReadFile(Second));
    QCOMPARE(Written.size(), Expected.size());
    QVERIFY(Written != Expected); // the order follows the page it started on
    Expected.sort();
    Written.sort();
    QCOMPARE(Written, Expected);
}

void TestFormMain::fileCannotBeCreated_data()
{
    QTest::addColumn<bool>("duringWalk");
    QTest::newRow("no walk") << false;
    QTest::newRow("during a walk") << true;
}

void TestFormMain::fileCannotBeCreated()
{
    QFETCH(bool, duringWalk);
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString Missing = Path(QStringLiteral("no-such-folder/out.csv"));
    const QString Good = Path(QStringLiteral("good.csv"));

    std::optional<decltype(HoldOnSecondListPage(*Form))> Hold;
    if (duringWalk) {
        Hold.emplace(HoldOnSecondListPage(*Form));
        // A failing Start leaves the walk under way going, though the user
        // said to end it for the new one.
        FBoxes->AnswerButton = QStringLiteral("EndButton");
        ChooseSaveFile(*Form, Good);
        // On a list page: 開始 on an item page begins nothing.
        bool Started = false;
        AfterEachNotification(*Form, [&](int) {
            if (!Started && GetDocumentURL(*Form->WebBrowser1)
                                .contains(QStringLiteral("page=002"), Qt::CaseInsensitive)) {
                Started = true;
                ChooseSaveFile(*Form, Missing);
                Form->ActionPlayStart->trigger();
            }
        });
        Form->ActionPlayStart->trigger();
    } else {
        ChooseSaveFile(*Form, Missing);
        Form->ActionPlayStart->trigger();
    }

    if (duringWalk)
        QCOMPARE(FBoxes->WaitForBox().Buttons.size(), 2); // end the walk under way?
    const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox();
    QCOMPARE(Box.Title, QStringLiteral("Orvanta"));
    QCOMPARE(Box.Icon, QMessageBox::Critical);
    QCOMPARE(Box.Buttons.size(), 1);
    QVERIFY2(Box.Text.contains(Missing), qPrintable(Box.Text));
    QVERIFY2(Box.Text.contains(QStringLiteral("No such file or directory")), qPrintable(Box.Text));
    QVERIFY(Box.Text.endsWith(u'.'));
    QVERIFY(!QFile::exists(Missing));

    if (duringWalk) {
        QVERIFY(FOffice.Release());
        QVERIFY(WaitForStatus(*Form, Finished, 180000));
        QCOMPARE(ReadFile(Good), ReadFile(FOffice.ExpectedCSV()));
        return;
    }

    // The window goes on: a Start on the sign-in page, which links nowhere,
    // says so and writes nothing.
    QCOMPARE(Form->StatusText(), QString());
    QVERIFY(OpenPage(*Form, FOffice.LoginURL()));
    ChooseSaveFile(*Form, Good);
    QFile::remove(Good);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return Form->MessageText().contains(QStringLiteral("not an item list")); },
                      30000));
    QVERIFY(!QFile::exists(Good));
}

void TestFormMain::addressBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("button");
    QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false;
    QTest::newRow("button") << 0 << Qt::KeyboardModifiers() << true;
}

void TestFormMain::addressBox()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, button);
    const auto Form = SignedInWindow(false);
    QVERIFY(Form);

    // Sent as typed: the letter case of the path stays as it is.
    const QString Typed = FOffice.URL(QStringLiteral("/LOGIN?from=%1").arg(QString::fromLatin1(QTest::currentDataTag())))
                              .replace(u' ', u'-');
    QSignalSpy Completed(Form->WebBrowser1, &TWebEngineBrowser::DocumentComplete);
    Form->EditUrl->setText(Typed);
    if (button)
        Form->EditUrlRightButton->trigger();
    else
        QTest::keyClick(Form->EditUrl, Qt::Key(key), modifiers);
    QVERIFY(WaitUntil([&] { return !Completed.isEmpty(); }, 30000));
    QCOMPARE(GetDocumentURL(*Form->WebBrowser1), Typed);
    QCOMPARE(Form->EditUrl->text(), Typed);
    QCOMPARE(Form->StatusText(), QString());
}

void TestFormMain::addressBoxRejectsWhatCannotLoad_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1/login");
    QTest::newRow("not an address") << QStringLiteral("http://[nonsense");
}

void TestFormMain::addressBoxRejectsWhatCannotLoad()
{
    QFETCH(QString, typed);
    const auto Form = SignedInWindow(false);
    QVERIFY(Form);
    Form->EditUrl->setText(typed);
    QTest::keyClick(Form->EditUrl, Qt::Key_Return);
    const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox();
    QCOMPARE(Box.Text, QStringLiteral("The address \"%1\" cannot be loaded.").arg(typed));
    QCOMPARE(Box.Title, QStringLiteral("Orvanta"));
    // The box stays until it is accepted, and the window then works on.
    QCOMPARE(Form->EditUrl->text(), typed);
    QVERIFY(OpenPage(*Form, FOffice.LoginURL()));
}

void TestFormMain::typedAddressStays_data()
{
    QTest::addColumn<QString>("end"); // how the editing ends
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("focus leaves") << QStringLiteral("focus");
}

// The first load is held, and fails once the user's own address has loaded: what
// the user types meanwhile stays, and Start walks the page shown.
void TestFormMain::typedAddressStays()
{
    QFETCH(QString, end);
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Route(QStringLiteral("/first"), {500, "<html><body>down</body></html>", {}, true});
    Server.Route(QStringLiteral("/page"), "<html><body>no links here</body></html>");
    Server.Route(QStringLiteral("/other"), "<html><body>other</body></html>");
    const QString Page = Server.URL(QStringLiteral("/page"));

    TFormMain Form(Server.URL(QStringLiteral("/first")));
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Form));
    QTRY_VERIFY(Server.Requests.contains(QStringLiteral("/first")));
    Form.EditUrl->setFocus();
    Form.EditUrl->selectAll();
    QTest::keyClicks(Form.EditUrl, Page);
    QTest::keyClick(Form.EditUrl, Qt::Key_Return);
    QVERIFY(WaitForDocument(Form, Page));
    QCOMPARE(Form.EditUrl->text(), Page);

    // Typing; meanwhile the first load ends, and the page loads anew.
    const QString Typed = QStringLiteral("http://typed.example/half");
    Form.EditUrl->selectAll();
    QTest::keyClicks(Form.EditUrl, Typed);
    Server.Release(QStringLiteral("/first"));
    QSignalSpy Completed(Form.WebBrowser1, &TWebEngineBrowser::DocumentComplete);
    QVERIFY(RunPageScript(Form, QStringLiteral("location.reload(); true")).toBool());
    QVERIFY(Completed.wait(30000));
    QCOMPARE(Form.EditUrl->text(), Typed);
    QVERIFY(Form.EditUrl->hasFocus());

    if (end == QStringLiteral("escape"))
        QTest::keyClick(Form.EditUrl, Qt::Key_Escape);
    else
        Form.WebBrowser1->setFocus();
    QCOMPARE(Form.EditUrl->text(), Page);
    // Not edited any more: the next page shows its address again.
    if (end == QStringLiteral("escape")) {
        QVERIFY(RunPageScript(Form, QStringLiteral("location.href = '/other'; true")).toBool());
        QVERIFY(WaitForDocument(Form, Server.URL(QStringLiteral("/other"))));
        QTRY_COMPARE(Form.EditUrl->text(), Server.URL(QStringLiteral("/other")));
        QVERIFY(RunPageScript(Form, QStringLiteral("history.back(); true")).toBool());
        QVERIFY(WaitForDocument(Form, Page));
    }

    // Start reads the page shown, which links nowhere.
    const QString FileName = FFiles.filePath(QStringLiteral("typed.csv"));
    ChooseSaveFile(Form, FileName);
    Form.ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return Form.MessageText().contains(QStringLiteral("not an item list")); },
                      30000));
    QVERIFY(FBoxes->Boxes.isEmpty());
}

void TestFormMain::startWithoutWalkLinks_data()
{
    QTest::addColumn<bool>("signedIn"); // on an item page, else on the sign-in page
    QTest::newRow("item page") << true;
    QTest::newRow("sign-in page") << false;
}

// 開始 on a page that leads to no item, over yesterday's good export: the file
// stays as it is, no copy is made, and the message bar says what to open.
void TestFormMain::startWithoutWalkLinks()
{
    QFETCH(bool, signedIn);
    const auto Form = SignedInWindow(signedIn);
    QVERIFY(Form);
    if (signedIn)
        QVERIFY(OpenPage(*Form, FOffice.URL(QStringLiteral("/rms/item/edit?id=00002&mode=edit"))));
    const QString FileName = Path(QStringLiteral("good-export.csv"));
    const QByteArray Good = ReadFile(FOffice.ExpectedCSV());
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(File.write(Good), Good.size());
    File.close();
    ChooseSaveFile(*Form, FileName);

    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return Form->MessageText().contains(QStringLiteral("not an item list")); },
                      30000));
    QCOMPARE(Form->RMSItemWalk()->RunState(), TRMSItemWalk::TRunState::None);
    QCOMPARE(ReadFile(FileName), Good);
    QVERIFY(!QFile::exists(Path(QStringLiteral("good-export.previous.csv"))));
    QCOMPARE(Form->StatusText(), QString());
}

void TestFormMain::startOverPausedWalk_data()
{
    QTest::addColumn<bool>("end");
    QTest::newRow("kept") << false;
    QTest::newRow("ended") << true;
}

// The session ends under a walk; signed in again, the user starts over the
// same file. Asked first: kept, nothing changes; ended, its lines are kept
// beside the file and the new walk writes the whole export.
void TestFormMain::startOverPausedWalk()
{
    QFETCH(bool, end);
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString Name = end ? QStringLiteral("paused-ended") : QStringLiteral("paused-kept");
    const QString FileName = Path(Name + QStringLiteral(".csv"));
    const QString Unfinished = Path(Name + QStringLiteral(".unfinished.csv"));
    QFile::remove(Unfinished);
    QVERIFY(PausedWalk(*Form, FileName));
    const QByteArray AtPause = ReadFile(FileName);

    FBoxes->AnswerButton = end ? QStringLiteral("EndButton") : QStringLiteral("KeepButton");
    ChooseSaveFile(*Form, FileName);
    Form->ActionPlayStart->trigger();
    const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox();
    QVERIFY2(Box.Text.contains(QDir::toNativeSeparators(FileName)), qPrintable(Box.Text));
    QVERIFY2(Box.Text.contains(FOffice.FirstListURL(), Qt::CaseInsensitive), qPrintable(Box.Text));
    if (!end) {
        QCoreApplication::processEvents();
        QCOMPARE(Form->StatusText(), Paused);
        QCOMPARE(ReadFile(FileName), AtPause);
        QVERIFY(!QFile::exists(Unfinished));
        Form->ActionPlayStop->trigger();
        return;
    }
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    QCOMPARE(ReadFile(Unfinished), AtPause);
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice.ExpectedCSV()));
    QVERIFY(!QFile::exists(Path(Name + QStringLiteral(".previous.csv"))));
}

// 停止 during the back-office's pause, then 続行 at once: the pause goes on and
// nothing is asked of the back-office before it ends.
void TestFormMain::hostPauseOutlivesStop()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("host-pause.csv"));
    ChooseSaveFile(*Form, FileName);
    QVERIFY(FOffice.Fault(false, 3, QStringLiteral("xml503")));
    bool Done = false;
    int ItemsAtStop = -1;
    qint64 LeftAfterContinue = -1;
    bool ContinueEnabled = true;
    connect(Form->RMSItemWalk(), &TRMSItemWalk::HostPauseChanged, Form.get(), [&](bool AOn) {
        if (!AOn || Done)
            return;
        Done = true;
        ContinueEnabled = Form->ActionPlayContinue->isEnabled();
        ItemsAtStop = FOffice.Stats().value(QStringLiteral("item")).toInt();
        Form->ActionPlayStop->trigger();
        Form->ActionPlayContinue->trigger();
        LeftAfterContinue = Form->RMSItemWalk()->HostPauseLeft();
        QCOMPARE(FOffice.Stats().value(QStringLiteral("item")).toInt(), ItemsAtStop);
    });
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return Done; }, 120000));
    QVERIFY(!ContinueEnabled);
    QVERIFY2(LeftAfterContinue > 0, qPrintable(QString::number(LeftAfterContinue)));
    QCOMPARE(Form->StatusText(), Running);
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice.ExpectedCSV()));
}

// An address typed while the walk runs does not take the walk's page.
void TestFormMain::addressTypedDuringWalk()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("typed-during.csv"));
    ChooseSaveFile(*Form, FileName);
    bool Typed = false;
    AfterEachNotification(*Form, [&](int ACount) {
        if (ACount != 2 || Typed)
            return;
        Typed = true;
        Form->EditUrl->setFocus();
        Form->EditUrl->setText(FOffice.LoginURL());
        Form->EditUrl->setModified(true);
        QTest::keyClick(Form->EditUrl, Qt::Key_Return);
    });
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return Typed; }, 60000));
    QVERIFY2(Form->MessageText().contains(QStringLiteral("Stop the walk first")),
             qPrintable(Form->MessageText()));
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice.ExpectedCSV()));
}

void TestFormMain::ownNavigationDuringWalk_data()
{
    QTest::addColumn<QString>("script"); // %1: an address to go to
    QTest::newRow("form") << QStringLiteral(
        "var f = document.createElement('form'); f.method = 'post'; f.action = '%1'; "
        "document.body.appendChild(f); f.submit(); true");
    QTest::newRow("back") << QStringLiteral("history.back(); true");
}

// While the walk runs, the page's own forms and back do not take the walk's
// page: the message bar says to stop the walk first, and the file comes out
// whole.
void TestFormMain::ownNavigationDuringWalk()
{
    QFETCH(QString, script);
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("own-navigation.csv"));
    ChooseSaveFile(*Form, FileName);
    bool Refused = false;
    const QString Script = QString(script).replace(QStringLiteral("%1"), FOffice.LoginURL());
    AfterEachNotification(*Form, [&](int ACount) {
        if (ACount < 2 || Refused)
            return;
        Refused = Form->MessageText().contains(QStringLiteral("Stop the walk first"));
        // Tried again on later pages: the walk may show another page meanwhile.
        if (!Refused)
            Form->WebBrowser1->Page()->runJavaScript(Script);
    });
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil(
        [&] {
            const TRMSItemWalk::TRunState State = Form->RMSItemWalk()->RunState();
            return Refused || (State != TRMSItemWalk::TRunState::None &&
                               State != TRMSItemWalk::TRunState::Running);
        },
        120000));
    QVERIFY2(Refused, qPrintable(Form->StatusText()));
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice.ExpectedCSV()));
}

// While the walk runs, a person's click on a link in the page shown does not
// take the walk's page: told in the message bar, and the file comes out whole.
void TestFormMain::linkClickedDuringWalk()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("clicked-during.csv"));
    ChooseSaveFile(*Form, FileName);
    bool Refused = false;
    bool Clicking = false;
    // A link over the whole page, so that a click anywhere in the view follows it.
    const QString Overlay =
        QStringLiteral("(function () { var a = document.createElement('a'); a.href = '%1';"
                       " a.textContent = 'x'; a.style.cssText = 'position:fixed;left:0;top:0;"
                       "width:100%;height:100%;z-index:2147483647;display:block';"
                       " (document.body || document.documentElement).appendChild(a); return true; })()")
            .arg(FOffice.LoginURL());
    AfterEachNotification(*Form, [&](int ACount) {
        Refused = Refused || Form->MessageText().contains(QStringLiteral("Stop the walk first"));
        if (ACount < 2 || Refused || Clicking)
            return;
        QWebEngineView* const View = Form->WebBrowser1->DisplayedView();
        if (!View)
            return;
        Clicking = true;
        View->page()->runJavaScript(Overlay, QWebEngineScript::ApplicationWorld,
                                    [&, View = QPointer<QWebEngineView>(View)](const QVariant& AAdded) {
            Clicking = false;
            if (!View || !AAdded.toBool() || !View->focusProxy())
                return;
            QTest::mouseClick(View->focusProxy(), Qt::LeftButton, {}, View->rect().center());
        });
    });
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil(
        [&] {
            Refused = Refused || Form->MessageText().contains(QStringLiteral("Stop the walk first"));
            return Refused || Form->RMSItemWalk()->RunState() == TRMSItemWalk::TRunState::Finished;
        },
        120000));
    QVERIFY2(Refused, qPrintable(Form->StatusText()));
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice.ExpectedCSV()));
}

// A window's own browser, its pages and their engine go with the window: left
// behind, they would outlive the profile whose cookies they hold.
void TestFormMain::browserGoesWithTheWindow()
{
    auto Form = SignedInWindow(false);
    QVERIFY(Form);
    const QPointer<TWebEngineBrowser> Browser = Form->WebBrowser1;
    const QPointer<QWebEnginePage> Page = Form->WebBrowser1->Page();
    QVERIFY(Browser && Page);
    Form.reset();
    QVERIFY(!Browser);
    QVERIFY(!Page);
}

// Paused for the user, the page is the user's: a link followed loads.
void TestFormMain::linkFollowedWhilePaused()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    QVERIFY(PausedWalk(*Form, Path(QStringLiteral("paused-link.csv"))));
    const QString Link =
        RunPageScript(*Form, QStringLiteral("var a = document.querySelector('span.select a'); "
                                            "a.click(); a.href"))
            .toString();
    QVERIFY(!Link.isEmpty());
    QVERIFY(WaitForDocument(*Form, Link));
    QVERIFY2(!Form->MessageText().contains(QStringLiteral("Stop the walk first")),
             qPrintable(Form->MessageText()));
    QCOMPARE(Form->StatusText(), Paused);
    Form->ActionPlayStop->trigger();
}

// Closing the window mid-walk asks; kept, the walk goes on; stopped, the
// window closes with the walk's journal kept for 続行.
void TestFormMain::closedDuringWalk()
{
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("closed-during.csv"));
    ChooseSaveFile(*Form, FileName);
    bool Kept = false;
    bool Closed = false;
    bool Asking = false; // the question's own loop delivers notifications too
    AfterEachNotification(*Form, [&](int ACount) {
        if (Asking)
            return;
        const QScopedValueRollback AskingNow(Asking, true);
        if (ACount >= 2 && !Kept) {
            FBoxes->AnswerButton = QStringLiteral("KeepButton");
            Kept = !Form->close();
        } else if (ACount >= 4 && Kept && !Closed) {
            FBoxes->AnswerButton = QStringLiteral("EndButton");
            Closed = Form->close();
        }
    });
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitUntil([&] { return Closed; }, 120000));
    QVERIFY(Kept);
    QCOMPARE(FBoxes->WaitForBox().Buttons.size(), 2);
    QCOMPARE(FBoxes->WaitForBox().Buttons.size(), 2);
    QCOMPARE(Form->RMSItemWalk()->RunState(), TRMSItemWalk::TRunState::Stopped);
    QVERIFY(!Form->isVisible());
    QVERIFY(QFile::exists(TWalkJournal::JournalPath(TWalkJournal::DefaultFolder(), FileName)));
    const QByteArray AtClose = ReadFile(FileName);
    QVERIFY(CSVRecords(AtClose).size() >= 1);
    // The next start says where 続行 goes on.
    auto Next = SignedInWindow();
    QVERIFY(Next);
    QVERIFY2(Next->MessageText().contains(QDir::toNativeSeparators(FileName)),
             qPrintable(Next->MessageText()));
    QVERIFY(Next->ActionPlayContinue->isEnabled());
    QVERIFY(OpenPage(*Next, FOffice.FirstListURL()));
    Next->ActionPlayContinue->trigger();
    // Walks that earlier tests left cut off are offered too, after this one.
    if (!FBoxes->Untaken().isEmpty()) {
        const QStringList Offered = FBoxes->WaitForBox(0).Buttons;
        QVERIFY2(Offered.value(0).startsWith(QDir::toNativeSeparators(FileName)),
                 qPrintable(Offered.join(u'|')));
    }
    QVERIFY(WaitForStatus(*Next, Finished, 180000));
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice.ExpectedCSV()));
}

// With the retries of an item page spent, 続行 stays where it stands and
// この商品を飛ばす stands apart after it.
void TestFormMain::messageBarButtonsKeepTheirPlaces()
{
    QSettings().setValue(QStringLiteral("walk/retryPauses"), QVariantList{0});
    const auto ResetPauses =
        qScopeGuard([] { QSettings().remove(QStringLiteral("walk/retryPauses")); });
    const auto Form = SignedInWindow();
    QVERIFY(Form);
    const QString FileName = Path(QStringLiteral("buttons.csv"));
    ChooseSaveFile(*Form, FileName);
    QVERIFY(FOffice.Fault(false, 2, QStringLiteral("status500"), 2));
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Paused, 120000));
    auto* Continue = Form->MessageBar1->findChild<QToolButton*>(QStringLiteral("ActionPlayContinueButton"));
    auto* Skip = Form->MessageBar1->findChild<QToolButton*>(QStringLiteral("ActionSkipItemButton"));
    QVERIFY(Continue && Skip);
    QTRY_VERIFY(Continue->isVisible() && Skip->isVisible());
    QVERIFY2(Skip->geometry().left() - Continue->geometry().right() >= 12,
             qPrintable(QStringLiteral("%1 %2").arg(Continue->geometry().right()).arg(
                 Skip->geometry().left())));
    const QRect ContinuePlace = Continue->geometry();
    Continue->click();
    QVERIFY(WaitForStatus(*Form, Finished, 180000));
    QCOMPARE(Continue->geometry().left(), ContinuePlace.left());
    QCOMPARE(ReadFile(FileName), ReadFile(FOffice.ExpectedCSV()));
}

ORVANTA_GUI_TEST_MAIN(TestFormMain)
#include "tst_formmain.moc"
