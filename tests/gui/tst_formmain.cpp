// The main window on real Qt WebEngine against the fake back-office.

#include "GuiTestSupport.h"
#include "MessageBar.h"
#include "UnitFormMain.h"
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
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

const QString Running = QStringLiteral(u"処理中");
const QString Finished = QStringLiteral(u"終了しました。");
const QString Stopped = QStringLiteral(u"中止します。");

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

private:
    // A shown window on the sign-in page, signed in when ASignIn.
    std::unique_ptr<TFormMain> SignedInWindow(bool ASignIn = true);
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
        QVERIFY(Command.Action->isEnabled());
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
    QTest::keyClick(&Form, Qt::Key_Y, Qt::AltModifier);
    QTRY_COMPARE(Form.StatusText(), Stopped);
    QCOMPARE(Dialogs, 1);
    // Alt+X gives Continue, which with no walk paused does nothing.
    QTest::keyClick(&Form, Qt::Key_X, Qt::AltModifier);
    QCOMPARE(Form.StatusText(), Stopped);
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

    QCOMPARE(Form->StatusText(), Stopped);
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

    if (duringWalk) {
        // A failing Start leaves the walk under way going.
        ChooseSaveFile(*Form, Good);
        AfterEachNotification(*Form, [&](int ACount) {
            if (ACount == 3) {
                ChooseSaveFile(*Form, Missing);
                Form->ActionPlayStart->trigger();
            }
        });
        Form->ActionPlayStart->trigger();
    } else {
        ChooseSaveFile(*Form, Missing);
        Form->ActionPlayStart->trigger();
    }

    const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox();
    QCOMPARE(Box.Title, QStringLiteral("Orvanta"));
    QCOMPARE(Box.Icon, QMessageBox::Critical);
    QCOMPARE(Box.Buttons.size(), 1);
    QVERIFY2(Box.Text.contains(Missing), qPrintable(Box.Text));
    QVERIFY2(Box.Text.contains(QStringLiteral("No such file or directory")), qPrintable(Box.Text));
    QVERIFY(Box.Text.endsWith(u'.'));
    QVERIFY(!QFile::exists(Missing));

    if (duringWalk) {
        QVERIFY(WaitForStatus(*Form, Finished, 180000));
        QCOMPARE(ReadFile(Good), ReadFile(FOffice.ExpectedCSV()));
        return;
    }

    // The window goes on: a Start on the sign-in page, which links nowhere,
    // writes the header and ends at once.
    QCOMPARE(Form->StatusText(), QString());
    QVERIFY(OpenPage(*Form, FOffice.LoginURL()));
    ChooseSaveFile(*Form, Good);
    Form->ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(*Form, Finished, 10000));
    QCOMPARE(ReadFile(Good).size(), 959);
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

    const QString FileName = FFiles.filePath(QStringLiteral("typed.csv"));
    ChooseSaveFile(Form, FileName);
    Form.ActionPlayStart->trigger();
    QVERIFY(WaitForStatus(Form, QStringLiteral(u"終了しました。")));
    QVERIFY(FBoxes->Boxes.isEmpty());
}

ORVANTA_GUI_TEST_MAIN(TestFormMain)
#include "tst_formmain.moc"
