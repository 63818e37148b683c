#pragma once

#include "WalkPace.h"
#include "WalkSession.h"
#include "WebBrowser.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QWidget;

namespace orvanta {

class TPreviousExport;
class TStagedFile;
class TPartLock;
class TWebEngineBrowser;

// An unattended export: drives a walk session of its own on the browser,
// with no window needed. It loads the start page, then picks up the walk to
// the file that was cut off, as 続行 does, or else begins one as Start does,
// and reports how it ended (statuses from ExitStatus):
// - 0: the walk finished and the file is in place;
// - 3: the session has ended (the start page or a page of the walk came back
//   as another page, the sign-in page most likely, or as a sign-in form with
//   whatever HTTP status, or asked for a log-in): the walk is left to be picked
//   up once the user has signed in again;
// - 1: anything else, with the reason;
// - 128 plus a signal's number: ended by that signal (see Interrupt).
//
// A new walk writes into FILE.part beside the file given and replaces the file
// only once it has finished, so that an export that fails leaves yesterday's
// file as it was. Nothing waits for a person: from the start page on, dialogs,
// log-in and certificate questions are answered as during a walk, and the
// start page gets the walk's time limit and retries.
//
// Failed loads, loads past the time limit and server errors that outlast the
// retries are waited out up to the patience in the settings
// (walk/exportPatience, in seconds; the first pause walk/exportPatiencePause),
// the start page's as the walk's. Refusals (429, 503) wait the host's pause,
// which counts towards the patience too: a refusal once it is spent ends the
// export, at once with a patience of 0.
//
// The session's questions get the export's own fixed answers: it ends no walk
// it was not told to, cuts the lines a picked-up walk's journal does not hold
// in an unattended pick-up only, and tells what it did on stderr (Notice).
class TExport final : public QObject, private IWalkQuestions {
    Q_OBJECT

public:
    // ABrowser, borrowed, is the one the export loads its pages in; it must
    // outlive the export. AFileName is used as given (made absolute, no
    // extension added).
    TExport(TWebEngineBrowser& ABrowser, const QString& AFileName, const QString& AStartURL,
            QObject* AParent = nullptr);
    ~TExport() override;
    Q_DISABLE_COPY_MOVE(TExport)

    // Once the walk has finished, also write the changes since the previous
    // export (the file's .previous copy) to AReportFile. No previous export:
    // every item counts as added. A report that cannot be made fails the export.
    void SetChangesFile(const QString& AReportFile) { FChangesFile = AReportFile; }
    // The session the export drives, for a window to show.
    TWalkSession& Session() { return *FSession; }
    // Closing AWindow, which shows the export, ends it (exit 1).
    void EndWhenClosed(QWidget& AWindow);
    // The line that sums the changes up, once the report has been written.
    QString ChangesSummary() const { return FChangesSummary; }
    // Ends the export because of the signal ASignal: the walk is stopped as Stop
    // does, its journal kept for the next export to go on with.
    void Interrupt(int ASignal, const QString& ASignalName);

Q_SIGNALS:
    // Once: the exit status and what to tell (on stdout for 0, stderr otherwise).
    void Done(int AExitCode, const QString& AMessage);
    // Before Done: what to tell on stderr although the export succeeded (the
    // items it skipped).
    void Notice(const QString& AMessage);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // A page has come: the walk's, then the start page's, handling.
    void PageComplete();
    void DocumentComplete();
    // The start page did not come as it should: requested again after a pause,
    // waited out with the patience when the back-office seems out of reach
    // (AOutage), or the export ends once both are spent.
    void RetryStartPage(const QString& AReason, bool AOutage);
    // The back-office refused the start page (429, 503): asked again after the
    // host's pause, which uses up no retry.
    void StartPageRefused(const TDocument& ADocument);
    void RequestStartPage();
    void Begin();
    // A refused pick-up of the export's own walk: its journal is set aside and
    // the export starts afresh.
    void SetAsideOwnWalk(const QString& AReason);
    // The export's own walk whose FILE.part is gone because it was renamed onto
    // FILE, all of it, just before a cut: the change report is written from the
    // copy its finish kept, the journal goes, and the export ends as finished
    // (or failed, naming the report). False when that is not so.
    bool FinishOutlivedWalk();
    void Paused();
    // What ended the export.
    enum class TEnd {
        Finished,     // the walk finished and the file is in place
        Failed,       // anything else, with the reason
        SessionEnded, // the sign-in came in place of a page, or an HTTP log-in
        Signal,       // a signal, by its number
    };
    // The exit status of each end, the one place that gives them.
    static int ExitStatus(TEnd AEnd, int ASignal);
    // Ends the export once, the first end being the one told.
    void Finish(TEnd AEnd, const QString& AMessage, int ASignal = 0);
    // AWritten: the line that says what was written.
    void Finished(const QString& AWritten, const QStringList& ASkippedURLs);
    // The change report of the export written to ANewFile against AKept (the
    // file it replaces), made beside REPORT and put in place once FILE is:
    // the summary line.
    QString StageChanges(const TPreviousExport& AKept, const QString& ANewFile);
    // Refuses a change report that would overwrite an input or the export.
    bool CheckChangesFile();
    // The session's questions, with the export's answers.
    bool EndWalkForStart(const TWalkSummary& AWalk, const QString& ANewFile) override;
    bool StopWalkAndClose(const TWalkSummary& AWalk) override;
    bool CutUnrecordedLines(const QString& AFileName,
                            const std::vector<TWalkJournal::TUnrecordedLine>& ALines,
                            bool AUnattended) override;
    void TellMovedAside(const QStringList& AMessages, bool AUnattended) override;

    TWebEngineBrowser& FWebBrowser;
    // The same, through the core's interface: what the walk sees of it.
    IWebBrowser& FBrowser;
    TSystemWalkClock FClock;
    std::unique_ptr<TWalkSession> FSession;
    TRMSItemWalk& FWalk;    // the session's
    QPointer<QWidget> FWindow; // shows the export, when one does
    QString FFileName;   // the file given, absolute
    QString FTargetFile; // the file given with its symbolic links followed
    QString FPartFile;   // what a new walk writes into
    std::unique_ptr<TPartLock> FPartLock; // FPartFile, held from Begin on
    QString FStartURL;
    quint64 FStartRequest = 0; // the start page's request under way, 0: none
    TDocumentPtr FStartDocument; // the start page as its links were checked
    bool FStarted = false;       // the start page has come
    bool FDone = false;
    QString FFailure; // the failure the walk told, if any
    QString FChangesFile;
    QString FChangesSummary;
    std::unique_ptr<TStagedFile> FStagedChanges;
    bool FChangesCommitted = false; // the report is in place
    QTimer FStartTimeLimit;
    QTimer FStartRetry;
    int FStartRetries = 0;
    TWalkPace FStartPace;
    qint64 FPatience = 0;      // ms
    int FPatienceFirst = 30000; // ms
    qint64 FPatienceUsed = 0;
    int FPatiencePauses = 0;
};

} // namespace orvanta
