#pragma once

// The walk's session: the life of one walk as the user commands it (start on
// the page shown with a chosen file, stop, continue, pick up, skip, finish,
// close), the states it passes through, and the one table of what each command
// does in each state. The window draws the session and forwards its commands;
// it holds no rule of its own about them.
//
// Questions to the user and the time of day come through small interfaces, so
// that tests answer with fixed answers and drive a clock of their own.

#include "ExportComparison.h"
#include "PreviousExport.h"
#include "RMSItemListPage/URLList.h"
#include "RMSItemWalk.h"
#include "WalkJournal.h"
#include "WalkPace.h"
#include "WebBrowser.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace orvanta {

// A walk a command would end, as a question names it.
struct TWalkSummary {
    QString FileName;            // full path
    qsizetype LinesWritten = -1; // -1: not known (a walk cut off in an earlier run)
    QString StartURL;
};

// What the session asks the user. Every question's default keeps what the user has.
class IWalkQuestions {
public:
    virtual ~IWalkQuestions() = default;
    // A new walk to ANewFile would end AWalk (running, paused, or cut off and
    // written to that file): true ends it.
    virtual bool EndWalkForStart(const TWalkSummary& AWalk, const QString& ANewFile) = 0;
    // The window is being closed while AWalk runs or is paused: true stops it
    // and closes.
    virtual bool StopWalkAndClose(const TWalkSummary& AWalk) = 0;
    // A picked-up walk's file goes on with lines its journal does not hold
    // (see TWalkJournal::SetUnrecordedLinesPolicy): true cuts them off.
    virtual bool CutUnrecordedLines(const QString& AFileName,
                                    const std::vector<TWalkJournal::TUnrecordedLine>& ALines,
                                    bool AUnattended) = 0;
    // Journals that could not be read were moved aside: AMessages say so.
    virtual void TellMovedAside(const QStringList& AMessages, bool AUnattended) = 0;
    // 続行 finds several walks cut off, AWalks, the one that ran last first:
    // the index of the one to pick up, or -1 for none. The default is the first.
    virtual int ChooseWalk(const std::vector<TWalkJournal::TWalkInfo>& AWalks) {
        (void)AWalks;
        return 0;
    }
};

// The time of day in ms (any fixed origin); a host pause's end is kept in it.
class IWalkClock {
public:
    virtual ~IWalkClock() = default;
    virtual qint64 Now() const = 0;
};

// The system's clock.
class TSystemWalkClock final : public IWalkClock {
public:
    qint64 Now() const override;
};

class TWalkSession final : public QObject {
    Q_OBJECT

public:
    enum class TState {
        NoWalk,     // none in this session, and none to pick up
        Running,    // a page is loading
        RetryPause, // running, a retry waits its pause
        HostPause,  // running, every request waits for the back-office's pause to end
        Paused,     // waits for the user: 続行, この商品を飛ばす or 停止
        Finished,   // the last walk read every page
        Stopped,    // stopped by 停止; 続行 picks it up
        CutOff, // cut off earlier (the window closed, a crash, a finish that failed); 続行 picks it
                // up
    };
    Q_ENUM(TState)
    enum class TCommand {
        Start,        // 開始
        Stop,         // 停止
        Continue,     // 続行
        Skip,         // この商品を飛ばす
        Browse,       // the address box, back, forward, reload, a link or a form in the page
        ForgetSignIn, // サインイン情報を消去
        Close,        // the window closed
    };
    Q_ENUM(TCommand)
    enum class TAction {
        Nothing,      // does nothing, changes nothing shown
        Start,        // a new walk
        AskThenStart, // a walk would be thrown away: asks, keeping it by default
        StopWalk, // ends the walk; its journal stays to be picked up, a host pause's end with it
        Retry,    // requests the page waiting its retry now
        ContinueWalk, // requests the page the walk paused on again
        PickUp,       // picks the stopped or cut-off walk up (after the host pause it had)
        SkipItem,     // the item page paused on gets no line
        Refuse,       // told in the message bar: the walk must be stopped first
        Allow,        // the user's own browsing, deleting the sign-in, closing
        AskThenClose, // asks: stop the walk and close, or keep the window (the default)
    };
    Q_ENUM(TAction)
    struct TRule {
        TAction Action = TAction::Nothing;
        bool Enabled = false;
    };
    // The table: what ACommand does in AState. A command that does nothing is
    // disabled, but for 開始 and 停止, which are never disabled.
    static TRule Rule(TCommand ACommand, TState AState);

    enum class TStartOutcome {
        Started,
        NotAnItemList, // the page shown leads to no item: nothing changed
        Kept,          // the user kept the walk a start would have ended
    };

    // AJournalFolder holds the walks' journals (TWalkJournal::DefaultFolder()).
    TWalkSession(IWebBrowser& AWebBrowser, IWalkQuestions& AQuestions, IWalkClock& AClock,
                 const QString& AJournalFolder, QObject* AParent = nullptr);
    ~TWalkSession() override;
    Q_DISABLE_COPY_MOVE(TWalkSession)

    TRMSItemWalk& Walk() { return *FWalk; }
    const TRMSItemWalk& Walk() const { return *FWalk; }
    TState State() const;
    // The table's entry for ACommand now, with この商品を飛ばす enabled only on an
    // item page it can skip.
    TRule Rule(TCommand ACommand) const;
    bool Enabled(TCommand ACommand) const { return Rule(ACommand).Enabled; }

    // The file of the walk under way (running or paused); empty when none.
    QString WalkFile() const;
    // The file of the walk 続行 picks up; empty when none.
    QString PickUpFile() const { return FPickUpFile; }
    // Looks for a walk cut off in an earlier run (not one running elsewhere);
    // found, 続行 picks it up. Returns its file, or empty.
    // Journals it had to move aside on the way (their files are gone) are told
    // to AMovedAside when given, rather than asked about as questions.
    QString FindCutOffWalk(QStringList* AMovedAside = nullptr);
    // When a stopped walk's host pause ends (the clock's time), or -1.
    qint64 HostPauseEnd() const { return FHostPauseEnd; }

    // Whether a walk can begin on ADocument: it links to an item-list page or
    // an item page.
    static bool LeadsToItems(const TDocumentPtr& ADocument);

    // 開始 with AFileName chosen, on ADocument, the page as it is shown: asks
    // first when a walk would be thrown away. Raises what starting raises; then
    // the walk under way is as it was.
    TStartOutcome Start(const QString& AFileName, const TDocumentPtr& ADocument);
    // An unattended start to AFileName written for ATargetFile (empty: in
    // place), from ADocument: no question and no check of the page's links.
    void StartUnattended(const QString& AFileName, const QString& ATargetFile,
                         const TDocumentPtr& ADocument);
    // 停止: true when a walk was stopped.
    bool Stop();
    // 続行: what the table says. A walk cut off in an earlier run, when others
    // were cut off too, is the one the user chooses (the one that ran last
    // first).
    void Continue();
    // The walks cut off that 続行 could pick up, the one that ran last first:
    // none runs, in this program or another.
    std::vector<TWalkJournal::TWalkInfo> CutOffWalks() const;
    // この商品を飛ばす.
    void Skip();
    // Closing: true when the window may close (a walk under way stopped, or none).
    bool Close();

    // Picks up the walk to AFileName (empty: the one that ran last) from its
    // journal; see TFormMain::PickUpWalk.
    bool PickUp(const QString& AFileName, bool AUnattended);

    // Whether Start keeps the file it replaces as its .previous file.
    void SetKeepPrevious(bool AKeep) { FKeepPrevious = AKeep; }
    bool KeepPrevious() const { return FKeepPrevious; }

    // The file the last Start began, what it kept of the file it replaced, and
    // once finished what changed.
    QString StartedFile() const { return FStartedFile; }
    const TPreviousExport& PreviousExport() const { return FPreviousExport; }
    std::shared_ptr<const TExportComparison> ExportChanges() const { return FExportChanges; }
    // Why the last comparison failed; empty when it did not.
    QString ComparisonFailure() const { return FComparisonFailure; }
    QString FinishNote() const { return FFinishNote; }
    QString FinishFailure() const { return FFinishFailure; }
    QStringList PickedUpSkippedURLs() const { return FPickedUpFinished; }
    // The copy of a cut-off walk's lines the last Start kept before it wrote
    // over them; empty when none.
    QString KeptUnfinished() const { return FKeptUnfinished; }
    // The copy's name beside AFileName: items.csv gives items.unfinished.csv.
    static QString UnfinishedNameFor(const QString& AFileName);

Q_SIGNALS:
    // The state may have changed; ARunState is the walk's.
    void RunStateChanged(orvanta::TRMSItemWalk::TRunState ARunState);
    // A finished walk's file could not be put in place.
    void FinishFailed(const QString& AMessage);
    // What a Start kept, or a finish compared, has changed.
    void PreviousExportChanged();

private:
    void WalkRunStateChanged(TRMSItemWalk::TRunState ARunState);
    // The walk a Start to AFileName would throw away: the one under way, or
    // one cut off whose file AFileName is.
    std::optional<TWalkSummary> WalkAtStake(const QString& AFileName) const;
    // The walk to AFileName itself that a start to it would end (stopped or cut
    // off), whatever else runs; none when there is none.
    std::optional<TWalkSummary> FileWalkAtStake(const QString& AFileName) const;
    void KeepUnfinished(const QString& AFileName);
    // The back-office's pause, ALeft ms from now, holds for every walk of the
    // session (and the next run's) until it ends.
    void KeepHostPause(qint64 ALeft);
    // AWalk is the walk 続行 picks up.
    void SetPickUp(const TWalkSummary& AWalk, bool AStopped, const std::optional<TWalkPace>& APace);
    void BeginWalk(const QString& AFileName, const QString& ATargetFile,
                   const TDocumentPtr& ADocument, bool AUnattended);
    void KeepPreviousExport(const QString& AFileName, bool AUnfinished, bool AAlways);
    void FinishWalkFile(TWalkJournal& AJournal);
    void CompareWithPreviousExport();
    bool HasUnfinishedWalk(const QString& AFileName, QStringList* AMovedAside) const;

    IWebBrowser& FWebBrowser;
    IWalkQuestions& FQuestions;
    IWalkClock& FClock;
    QString FJournalFolder;
    std::unique_ptr<TURLList> FItemListPageURLList;
    std::unique_ptr<TURLList> FItemPageURLList;
    TRMSItemWalk* FWalk = nullptr; // a child
    // The journal of the walk under way, its observer: holds the lock on its
    // file while the walk runs or is paused.
    std::unique_ptr<TWalkJournal> FWalkJournal;
    // The observer of the walk under way, whose file is put in place when it
    // finishes; none once done.
    TWalkJournal* FObservedJournal = nullptr;
    QString FPickUpFile;
    QString FRefusedPickUp;      // the file of the walk whose pick-up was refused last
    bool FPickUpStopped = false; // FPickUpFile was stopped by 停止 in this session
    qsizetype FPickUpLines = -1;
    QString FPickUpStartURL;
    qint64 FHostPauseEnd = -1;
    std::optional<TWalkPace> FPickUpPace;
    bool FKeepPrevious = true;
    QString FStartedFile;
    TPreviousExport FPreviousExport;
    std::shared_ptr<const TExportComparison> FExportChanges;
    QString FComparisonFailure;
    QString FFinishNote;
    QString FFinishFailure;
    QStringList FPickedUpFinished;
    QString FKeptUnfinished;
};

} // namespace orvanta
