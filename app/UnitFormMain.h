#pragma once

#include "RMSItemListPage/URLList.h"
#include "RMSItemWalk.h"
#include "WalkJournal.h"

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
class TWebEngineBrowser;

// The back-office log-in address built into the program.
QString LoginURL();
// The address of the page the last walk started from (remembered at every
// Start, in the settings); empty before the first.
QString LastStartURL();

// Loads the translations of the program's messages and of Qt's own texts for
// the user's locale into AApplication; nothing for a locale without them.
void InstallTranslations(QCoreApplication& AApplication);

// The main window: the embedded browser, the address box, the Start, Stop and
// Continue commands and the status line with the walk's progress. Every handler
// runs inside one error guard that shows the failure in a message box and lets
// the window go on.
class TFormMain final : public QMainWindow {
    Q_OBJECT

public:
    // Shows the save dialog; true when the user accepted a name.
    using TSaveDialogExecute = std::function<bool(QFileDialog& ADialog)>;
    // Shows a failure's message.
    using TErrorDisplay = std::function<void(const QString& AMessage)>;

    // ALoginURL is the address box's first text and the first page loaded.
    // AProfile, borrowed, is the browser's profile; without one the browser is
    // off the record.
    explicit TFormMain(const QString& ALoginURL = LoginURL(), QWidget* AParent = nullptr,
                       TBrowserProfile* AProfile = nullptr);
    ~TFormMain() override;
    Q_DISABLE_COPY_MOVE(TFormMain)

    QString StatusText() const { return FStatusText; }
    // The second text of the status line: why a walk pauses or retries, and how
    // far it has come.
    QString WalkText() const;
    // The walk the window runs, for tests to shorten its time limit and pauses.
    TRMSItemWalk* RMSItemWalk() const { return FRMSItemWalk; }
    // Tests answer the save dialog through this instead of a person.
    void SetSaveDialogExecute(TSaveDialogExecute AExecute) { FSaveDialogExecute = std::move(AExecute); }
    // An unattended export shows failures on its own channel instead of a box.
    void SetErrorDisplay(TErrorDisplay ADisplay) { FErrorDisplay = std::move(ADisplay); }
    // Picks up the walk to AFileName that was cut off (a Stop, a crash, the
    // window closed), or with AFileName empty the one that ran last, from its
    // journal; nothing when there is none. A file changed since is refused with
    // an error (EWalkError), and nothing changes. False when there was no walk;
    // true also when every page had been read (the journal goes, and an export's
    // target is replaced).
    bool PickUpWalk(const QString& AFileName);
    // Start without the save dialog: a new walk to AFileName from the page shown,
    // read afresh; with ATargetFile, AFileName replaces that file once the walk
    // has finished. Failures go to the error display.
    void StartWalkTo(const QString& AFileName, const QString& ATargetFile = QString());

    // Components, owned through the Qt object tree.
    QToolBar* ActionToolBar1 = nullptr;
    QWidget* PanelUrl = nullptr;
    QLineEdit* EditUrl = nullptr;
    QAction* EditUrlRightButton = nullptr;
    TWebEngineBrowser* WebBrowser1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QAction* ActionPlayStart = nullptr;
    QAction* ActionPlayStop = nullptr;
    QAction* ActionPlayContinue = nullptr;
    QSpinBox* SpinPagesInFlight = nullptr; // pages a walk keeps in flight, kept in the settings
    QAction* ActionForgetSignIn = nullptr; // deletes the browser's cookies and cache
    QLabel* LabelWalk = nullptr;             // the status line's second text
    QProgressBar* ProgressBarWalk = nullptr; // shown once the number of items is known
    QFileDialog* SaveDialogCSV = nullptr;

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void CreateComponents();
    void FormCreate();
    void FormDestroy();
    void ApplicationIdle();
    void WebBrowser1DocumentComplete();
    void EditUrlKeyDown(int& Key);
    void EditUrlRightButtonClick();
    void ActionPlayStartExecute();
    void ActionPlayStopExecute();
    void ActionPlayContinueExecute();
    void ActionForgetSignInExecute();
    // Start once the page shown has been read afresh.
    void StartWalk(const QString& AFileName, const QString& ATargetFile);
    void WalkRunStateChanged(TRMSItemWalk::TRunState ARunState);
    void ShowWalkProgress();
    // The address box names the page shown.
    void ShowAddress();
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
    bool FApplicationIdleInstalled = false;
    TSaveDialogExecute FSaveDialogExecute;
    TErrorDisplay FErrorDisplay;
    TBrowserProfile* FBrowserProfile = nullptr;

    std::unique_ptr<TURLList> FItemListPageURLList;
    std::unique_ptr<TURLList> FItemPageURLList;
    // Holds the states of a walk and through them its writer.
    TRMSItemWalk* FRMSItemWalk = nullptr;
    // The journal of the walk under way, its observer: holds the lock on its
    // file while the walk runs or is paused.
    std::unique_ptr<TWalkJournal> FWalkJournal;
    // Tells a Start whose page is still being read afresh that Stop or another
    // Start came in between.
    quint64 FStartGeneration = 0;
    // Shows the elapsed time, the counts and the address while a walk is under way.
    QTimer* FProgressTimer = nullptr;
    bool FAddressPending = false; // a page was shown while coalescing
};

} // namespace orvanta
