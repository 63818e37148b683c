#pragma once

#include "ExportComparison.h"
#include "PreviousExport.h"
#include "RMSItemListPage/URLList.h"
#include "RMSItemWalk.h"
#include "WalkJournal.h"
#include "WalkSession.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QCoreApplication;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QStatusBar;
class QTimer;
class QToolBar;
class QTranslator;

namespace orvanta {

class TBrowserProfile;
class TMessageBar;
class TChangeTableDialog;
class TWebEngineBrowser;

// The back-office log-in address built into the program.
QString LoginURL();

// Loads the translations of the program's messages and of Qt's own texts for
// the user's locale into AApplication; nothing for a locale without them.
void InstallTranslations(QCoreApplication& AApplication);

// The main window: the embedded browser, the address box, the Start, Stop and
// Continue commands and the status line with the walk's progress. Every handler
// runs inside one error guard that shows the failure in a message box and lets
// the window go on.
//
// Made around a session and browser it is given (an export's), it shows that
// session's walk to whoever watches and leaves the walk to its owner: it opens
// no page and forwards no page to the walk, asks nothing, shows no box of the
// walk's own, and 開始 does nothing there.
class TFormMain final : public QMainWindow, private IWalkQuestions {
    Q_OBJECT

public:
    // Shows the save dialog; true when the user accepted a name.
    using TSaveDialogExecute = std::function<bool(QFileDialog& ADialog)>;

    // ALoginURL is the address box's first text and the first page loaded.
    // AProfile, borrowed, is the browser's profile; without one the browser is
    // off the record.
    explicit TFormMain(const QString& ALoginURL = LoginURL(), QWidget* AParent = nullptr,
                       TBrowserProfile* AProfile = nullptr);
    // Shows ASession, which walks on ABrowser; both are borrowed and must
    // outlive the window (ABrowser is handed back when the window goes).
    TFormMain(TWalkSession& ASession, TWebEngineBrowser& ABrowser, QWidget* AParent = nullptr);
    ~TFormMain() override;
    Q_DISABLE_COPY_MOVE(TFormMain)

    QString StatusText() const { return FStatusText; }
    // The second text of the status line: how far a walk has come.
    QString WalkText() const;
    // The message bar's text: why a walk pauses or retries, or what the window
    // could not do; empty while the bar is hidden.
    QString MessageText() const;
    // Tells AText in the message bar until it is closed or a walk ends.
    void ShowNotice(const QString& AText);
    // Opens AURL, as the address box does, for another start of the program;
    // while a walk is under way it says in the message bar that it does not, and
    // returns false. An empty AURL opens nothing.
    bool OpenAddress(const QString& AURL);
    // The walk the window runs, for tests to shorten its time limit and pauses.
    TRMSItemWalk* RMSItemWalk() const { return FRMSItemWalk; }
    // The session of the window's walks: the rules of its commands.
    TWalkSession* WalkSession() const { return FSession; }
    // Tests answer the save dialog through this instead of a person.
    void SetSaveDialogExecute(TSaveDialogExecute AExecute) { FSaveDialogExecute = std::move(AExecute); }
    // What changed since the previous export the last Start kept, once its walk
    // has finished; none before, or when that Start kept none.
    std::shared_ptr<const TExportComparison> ExportChanges() const
    {
        return FSession->ExportChanges();
    }

    // Components, owned through the Qt object tree.
    QToolBar* ActionToolBar1 = nullptr;
    QWidget* PanelUrl = nullptr;
    TMessageBar* MessageBar1 = nullptr; // above the page: a reason in full, with 続行 beside it
    QLineEdit* EditUrl = nullptr;
    QAction* EditUrlRightButton = nullptr;
    TWebEngineBrowser* WebBrowser1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QAction* ActionPlayStart = nullptr;
    QAction* ActionPlayStop = nullptr;
    QAction* ActionPlayContinue = nullptr;
    // Skips the item page the walk paused on with its retries spent.
    QAction* ActionSkipItem = nullptr;
    QSpinBox* SpinPagesInFlight = nullptr; // pages a walk keeps in flight, kept in the settings
    QLabel* LabelPagesLimited = nullptr;   // shown while the walk keeps fewer in flight
    QAction* ActionForgetSignIn = nullptr; // deletes the browser's cookies and cache
    // The user's own browsing, outside a running walk.
    QAction* ActionBack = nullptr;    // Alt+Left
    QAction* ActionForward = nullptr; // Alt+Right
    QAction* ActionReload = nullptr;  // F5
    QLabel* LabelWalk = nullptr;             // the status line's second text
    QProgressBar* ProgressBarWalk = nullptr; // shown once the number of items is known
    // After the status text: the previous export kept, or why not, and once the
    // walk has finished the counts of changes as a link to the change table.
    QLabel* LabelChanges = nullptr;
    TChangeTableDialog* FormChanges = nullptr; // the change table, once opened
    QFileDialog* SaveDialogCSV = nullptr;

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    // ABrowser: the browser given, or none to make one.
    void CreateComponents(TWebEngineBrowser* ABrowser);
    void FormCreate();
    void FormDestroy();
    void ApplicationIdle();
    void WebBrowser1DocumentComplete();
    void EditUrlKeyDown(int& Key);
    void EditUrlRightButtonClick();
    void ActionPlayStartExecute();
    void ActionPlayStopExecute();
    void ActionPlayContinueExecute();
    void ActionSkipItemExecute();
    // Start without the save dialog: a new walk to AFileName from the page
    // shown, read afresh, as 開始 starts it (asking first when it would end a
    // walk).
    void StartWalkTo(const QString& AFileName);
    // The pages in flight the walk holds beside the spin box, and whether Skip applies.
    void ShowWalkCommands();
    // Lists the items a finished walk skipped, in a box whose text can be copied.
    void ShowSkippedItems();
    void ActionForgetSignInExecute();
    // Start once the page shown has been read afresh.
    void StartWalk(const QString& AFileName);
    void WalkRunStateChanged(TRMSItemWalk::TRunState ARunState);
    // The user's own browsing: false, told in the message bar, while a walk runs.
    bool MayBrowse();
    // Says in the message bar that the walk's page is not to be taken now.
    void ShowWalkPageRefused();
    // The session's questions, as boxes.
    bool EndWalkForStart(const TWalkSummary& AWalk, const QString& ANewFile) override;
    bool StopWalkAndClose(const TWalkSummary& AWalk) override;
    bool CutUnrecordedLines(const QString& AFileName,
                            const std::vector<TWalkJournal::TUnrecordedLine>& ALines,
                            bool AUnattended) override;
    void TellMovedAside(const QStringList& AMessages, bool AUnattended) override;
    int ChooseWalk(const std::vector<TWalkJournal::TWalkInfo>& AWalks) override;
    // A question whose default, also for Return and Escape, keeps what the user has.
    bool AskKeeping(const QString& AName, const QString& AText, const QString& AEnd,
                    const QString& AKeep);
    void ShowWalkProgress();
    void ShowMessageBar();
    // Where the save dialog opens at first: the folder of the file chosen last
    // (kept in the settings), else the user's documents folder.
    static QString SaveDialogFolder();
    // What the last Start kept of the file it replaced, and what changed.
    void ShowPreviousExport();
    void ShowChangeTable();
    // The address box names the page shown.
    void ShowAddress();
    // The same, also over what the user is typing in the box.
    void ResetAddress();
    void ShowPendingAddress();
    // Whether pages follow each other too fast for the window to show each one's
    // address and counts: while a walk runs they are shown on the progress tick.
    bool Coalescing() const;

    void SetStatusText(const QString& AText);
    // Runs AHandler; a failure is shown by ShowException and goes no further.
    template <typename F>
    void Guarded(F&& AHandler);
    void ShowException(const QString& AMessage);

    QString FLoginURL;
    QString FStatusText;
    QLabel* FStatusLabel = nullptr; // the status bar's one text
    QAction* FPagesLimitedAction = nullptr; // LabelPagesLimited's place in the tool bar
    bool FApplicationIdleInstalled = false;
    TSaveDialogExecute FSaveDialogExecute;
    TBrowserProfile* FBrowserProfile = nullptr;

    TSystemWalkClock FClock;
    // The session the window made, which it drives; none when it shows one given.
    std::unique_ptr<TWalkSession> FOwnSession;
    TWalkSession* FSession = nullptr;
    // The session's walk: holds the states of a walk and through them its writer.
    TRMSItemWalk* FRMSItemWalk = nullptr;
    // Tells a Start whose page is still being read afresh that Stop or another
    // Start came in between.
    quint64 FStartGeneration = 0;
    // Shows the elapsed time, the counts and the address while a walk is under way.
    QTimer* FProgressTimer = nullptr;
    bool FAddressPending = false; // a page was shown while coalescing
    QString FNotice;              // told in the message bar until closed or the walk ends
    bool FSaveDialogShown = false;
};

} // namespace orvanta
