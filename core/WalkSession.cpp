#include "WalkSession.h"

#include "Errors.h"
#include "ExportFinish.h"
#include "RMSItemListPage/PageLinks.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

namespace {

// Copies ASource to ACopy whole or not at all, with ASource's mode.
void CopyWhole(const QString& ASource, const QString& ACopy) {
    const auto Failed = [&](const QString& AReason) {
        return EFileError(TWalkSession::tr("Cannot keep the lines of the unfinished walk to "
                                           "\"%1\" in \"%2\": %3.")
                              .arg(ASource, ACopy, AReason));
    };
    QFile Source(ASource);
    const QString Part = ACopy + u".part"_s;
    QFile::remove(Part);
    if (!Source.copy(Part))
        throw Failed(Source.errorString());
    if (::rename(QFile::encodeName(Part).constData(), QFile::encodeName(ACopy).constData()) != 0) {
        const QString Reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(Part);
        throw Failed(Reason);
    }
}

// The back-office's pause outlives the walk's stop and the program's end in the
// journals' folder (the journals' records have no place for it): one
// back-office, one pause, whichever walk it refused.
QString HostPauseFile(const QString& AFolder) {
    return AFolder + u"/hostpause"_s;
}

void WriteHostPauseEnd(const QString& AFolder, qint64 AEnd) {
    const QByteArray Path = QFile::encodeName(HostPauseFile(AFolder));
    (void)::unlink(Path.constData());
    if (AEnd < 0)
        return;
    const int Handle =
        ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Handle < 0)
        return; // the pause is then kept only as long as this session
    const QByteArray Text = QByteArray::number(AEnd);
    (void)!::write(Handle, Text.constData(), size_t(Text.size()));
    ::close(Handle);
}

qint64 ReadHostPauseEnd(const QString& AFolder) {
    QFile File(HostPauseFile(AFolder));
    if (!File.open(QIODevice::ReadOnly))
        return -1;
    bool Ok = false;
    const qint64 End = File.read(32).trimmed().toLongLong(&Ok);
    return Ok ? End : -1;
}

} // namespace

qint64 TSystemWalkClock::Now() const {
    return QDateTime::currentMSecsSinceEpoch();
}

TWalkSession::TRule TWalkSession::Rule(TCommand ACommand, TState AState) {
    using enum TAction;
    // clang-format off
    // One row per command, one column per state, in the order TState names them:
    //               NoWalk   Running       RetryPause    HostPause     Paused        Finished Stopped       CutOff
    static constexpr TAction Table[7][8] = {
        /* Start    */ {Start, AskThenStart, AskThenStart, AskThenStart, AskThenStart, Start, AskThenStart, AskThenStart},
        /* Stop     */ {Nothing, StopWalk, StopWalk, StopWalk, StopWalk, Nothing, Nothing, Nothing},
        /* Continue */ {Nothing, Nothing, Retry, Nothing, ContinueWalk, Nothing, PickUp, PickUp},
        /* Skip     */ {Nothing, Nothing, Nothing, Nothing, SkipItem, Nothing, Nothing, Nothing},
        /* Browse   */ {Allow, Refuse, Refuse, Refuse, Allow, Allow, Allow, Allow},
        /* Forget   */ {Allow, Refuse, Refuse, Refuse, Refuse, Allow, Allow, Allow},
        /* Close    */ {Allow, AskThenClose, AskThenClose, AskThenClose, AskThenClose, Allow, Allow, Allow},
    };
    // clang-format on
    const TAction Action = Table[int(ACommand)][int(AState)];
    // 開始 and 停止 are never disabled; the others are when they do nothing
    // or are refused (the browsing commands, refused, say so in the message bar).
    const bool Enabled = ACommand == TCommand::Start || ACommand == TCommand::Stop ||
                         ACommand == TCommand::Browse || (Action != Nothing && Action != Refuse);
    return {Action, Enabled};
}

TWalkSession::TWalkSession(IWebBrowser& AWebBrowser, IWalkQuestions& AQuestions, IWalkClock& AClock,
                           const QString& AJournalFolder, QObject* AParent)
    : QObject(AParent), FWebBrowser(AWebBrowser), FQuestions(AQuestions), FClock(AClock),
      FJournalFolder(AJournalFolder), FItemListPageURLList(std::make_unique<TURLList>()),
      FItemPageURLList(std::make_unique<TURLList>()) {
    FWalk = new TRMSItemWalk(FWebBrowser, *FItemListPageURLList, *FItemPageURLList, this);
    if (const qint64 End = ReadHostPauseEnd(FJournalFolder); End > FClock.Now())
        FHostPauseEnd = End;
    connect(FWalk, &TRMSItemWalk::RunStateChanged, this,
            [this](TRMSItemWalk::TRunState ARunState) { WalkRunStateChanged(ARunState); });
}

TWalkSession::~TWalkSession() {
    // The walk goes first: it borrows the lists. Its journal stays on disk, to
    // be picked up at the next start.
    delete FWalk;
    FWalk = nullptr;
    FObservedJournal = nullptr;
    FWalkJournal.reset();
}

TWalkSession::TState TWalkSession::State() const {
    switch (FWalk->RunState()) {
    case TRMSItemWalk::TRunState::Running:
        if (FWalk->InHostPause())
            return TState::HostPause;
        return FWalk->WaitingToRetry() ? TState::RetryPause : TState::Running;
    case TRMSItemWalk::TRunState::Paused:
        return TState::Paused;
    case TRMSItemWalk::TRunState::Stopped:
    case TRMSItemWalk::TRunState::Finished:
    case TRMSItemWalk::TRunState::None:
        break;
    }
    if (!FPickUpFile.isEmpty())
        return FPickUpStopped ? TState::Stopped : TState::CutOff;
    return FWalk->RunState() == TRMSItemWalk::TRunState::Finished ? TState::Finished
                                                                  : TState::NoWalk;
}

TWalkSession::TRule TWalkSession::Rule(TCommand ACommand) const {
    TRule Result = Rule(ACommand, State());
    if (ACommand == TCommand::Skip && !FWalk->CanSkip())
        Result = {TAction::Nothing, false};
    return Result;
}

QString TWalkSession::FindCutOffWalk(QStringList* AMovedAside) {
    if (FWalk->RunState() == TRMSItemWalk::TRunState::Running ||
        FWalk->RunState() == TRMSItemWalk::TRunState::Paused)
        return QString();
    try {
        QStringList MovedAside;
        const std::unique_ptr<TWalkJournal> Journal =
            TWalkJournal::Find(FJournalFolder, QString(), &MovedAside);
        if (AMovedAside)
            *AMovedAside += MovedAside;
        else
            FQuestions.TellMovedAside(MovedAside, false);
        if (!Journal)
            return QString();
        SetPickUp({Journal->OutputFile(), -1, Journal->StartURL()}, false, std::nullopt);
    } catch (const EOrvantaError&) {
        // None that this window could pick up.
        return QString();
    }
    Q_EMIT RunStateChanged(FWalk->RunState());
    return FPickUpFile;
}

bool TWalkSession::LeadsToItems(const TDocumentPtr& ADocument) {
    if (!ADocument || !ADocument->isHTML || ADocument->LoadError != TLoadError::None)
        return false;
    const QString& HTML = ADocument->rootOuterHTML;
    return !ExtractItemListPageURLs(HTML).isEmpty() ||
           !ExtractItemPageURLs(HTML,
                                ADocument->BaseURL.isEmpty() ? ADocument->URL : ADocument->BaseURL)
                .isEmpty();
}

std::optional<TWalkSummary> TWalkSession::WalkAtStake(const QString& AFileName) const {
    const TRMSItemWalk::TRunState RunState = FWalk->RunState();
    if ((RunState == TRMSItemWalk::TRunState::Running ||
         RunState == TRMSItemWalk::TRunState::Paused) &&
        FWalkJournal)
        return TWalkSummary{FWalkJournal->OutputFile(), FWalk->Progress().LinesWritten,
                            FWalkJournal->StartURL()};
    return FileWalkAtStake(AFileName);
}

std::optional<TWalkSummary> TWalkSession::FileWalkAtStake(const QString& AFileName) const {
    // A walk whose pick-up was refused (its file changed since) is none 続行
    // can take further.
    if (!FRefusedPickUp.isEmpty() && QFileInfo(FRefusedPickUp).absoluteFilePath() == AFileName)
        return std::nullopt;
    if (!FPickUpFile.isEmpty() && QFileInfo(FPickUpFile).absoluteFilePath() == AFileName)
        return TWalkSummary{FPickUpFile, FPickUpLines, FPickUpStartURL};
    // A walk to that file cut off before this session began, or before another.
    // One running elsewhere is not asked about: the start is refused anyway.
    try {
        if (const std::unique_ptr<TWalkJournal> Journal =
                TWalkJournal::Find(FJournalFolder, AFileName))
            return TWalkSummary{AFileName, -1, Journal->StartURL()};
    } catch (const EWalkError&) {
    }
    return std::nullopt;
}

bool TWalkSession::HasUnfinishedWalk(const QString& AFileName, QStringList* AMovedAside) const {
    try {
        return TWalkJournal::Find(FJournalFolder, AFileName, AMovedAside) != nullptr;
    } catch (const EWalkError&) {
        // One running elsewhere counts too (the start refuses it anyway).
        return true;
    }
}

QString TWalkSession::UnfinishedNameFor(const QString& AFileName) {
    return TPreviousExport::NameWith(AFileName, u"unfinished");
}

TWalkSession::TStartOutcome TWalkSession::Start(const QString& AFileName,
                                                const TDocumentPtr& ADocument) {
    FKeptUnfinished.clear();
    // A page that leads to no item would give a file of its header alone: what
    // the file held is kept instead.
    if (!LeadsToItems(ADocument))
        return TStartOutcome::NotAnItemList;
    const QString FileName = QFileInfo(AFileName).absoluteFilePath();
    TWalkSummary Replaced; // the walk the answer ends; FileName empty: none
    const auto Same = [&] { return QFileInfo(Replaced.FileName).absoluteFilePath() == FileName; };
    if (std::optional<TWalkSummary> AtStake = WalkAtStake(FileName)) {
        if (!FQuestions.EndWalkForStart(*AtStake, FileName))
            return TStartOutcome::Kept;
        // The answer goes for the walk as it stands now: it went on meanwhile,
        // and may have ended.
        if (const std::optional<TWalkSummary> Now = WalkAtStake(FileName))
            Replaced = *Now;
        // A walk under way to another file, while this file has a cut-off walk
        // of its own: the new walk would end that one too, so it is asked about
        // as well.
        if (!Replaced.FileName.isEmpty() && !Same()) {
            if (const std::optional<TWalkSummary> Own = FileWalkAtStake(FileName)) {
                if (!FQuestions.EndWalkForStart(*Own, FileName))
                    return TStartOutcome::Kept;
                KeepUnfinished(FileName);
            }
        } else if (!Replaced.FileName.isEmpty()) {
            KeepUnfinished(FileName);
        }
    }
    // The walk under way ends once the new one has begun; one that fails to
    // begin leaves it going.
    const TRMSItemWalk::TRunState RunState = FWalk->RunState();
    const bool Under =
        RunState == TRMSItemWalk::TRunState::Running || RunState == TRMSItemWalk::TRunState::Paused;
    const qint64 PauseLeft = FWalk->HostPauseLeft();
    const TWalkPace Pace = FWalk->Pace();
    if (PauseLeft > 0)
        KeepHostPause(PauseLeft);
    BeginWalk(FileName, QString(), ADocument, false);
    // One to another file can still be picked up there.
    if (Under && !Replaced.FileName.isEmpty() && !Same())
        SetPickUp(Replaced, true, Pace);
    return TStartOutcome::Started;
}

void TWalkSession::KeepUnfinished(const QString& AFileName) {
    // The lines of a walk that is ended are kept beside its file before the new
    // walk writes over them; .previous stays the last finished export.
    if (!QFileInfo(AFileName).isFile())
        return;
    FKeptUnfinished = UnfinishedNameFor(AFileName);
    CopyWhole(AFileName, FKeptUnfinished);
}

void TWalkSession::KeepHostPause(qint64 ALeft) {
    FHostPauseEnd = FClock.Now() + ALeft;
    WriteHostPauseEnd(FJournalFolder, FHostPauseEnd);
}

void TWalkSession::SetPickUp(const TWalkSummary& AWalk, bool AStopped,
                             const std::optional<TWalkPace>& APace) {
    FPickUpFile = AWalk.FileName;
    FPickUpStopped = AStopped;
    FPickUpLines = AWalk.LinesWritten;
    FPickUpStartURL = AWalk.StartURL;
    FPickUpPace = APace;
}

void TWalkSession::StartUnattended(const QString& AFileName, const QString& ATargetFile,
                                   const TDocumentPtr& ADocument) {
    BeginWalk(AFileName, ATargetFile, ADocument, true);
}

void TWalkSession::BeginWalk(const QString& AFileName, const QString& ATargetFile,
                             const TDocumentPtr& ADocument, bool AUnattended) {
    // Everything that can fail comes before the walk under way gives up its
    // journal, or is undone: a paused walk must keep the journal it writes to.
    // The file's journal is locked before the file is touched: a walk to it that
    // runs elsewhere refuses this one. The walk under way keeps its own journal
    // (it may be the same) until the new walk has begun.
    const bool SameFile =
        FWalkJournal && FWalkJournal->OutputFile() == QFileInfo(AFileName).absoluteFilePath();
    // Asked before the lock is taken, which would hide the journal.
    QStringList MovedAside;
    const bool Unfinished = SameFile || HasUnfinishedWalk(AFileName, &MovedAside);
    FQuestions.TellMovedAside(MovedAside, AUnattended);
    std::unique_ptr<TWalkJournal> Journal =
        SameFile ? std::move(FWalkJournal) : TWalkJournal::Lock(FJournalFolder, AFileName);
    const QString TargetBefore = Journal->TargetFile();
    try {
        Journal->SetTargetFile(ATargetFile);
        FWalk->SetObserver(Journal.get());
        FObservedJournal = Journal.get();
        // A walk written beside its target keeps the file it replaces when it
        // has finished; one written in place keeps it now.
        if (ATargetFile.isEmpty())
            KeepPreviousExport(AFileName, Unfinished, false);
        // The back-office's pause holds for a new walk too.
        if (FHostPauseEnd >= 0)
            FWalk->HoldNextRequest(FHostPauseEnd - FClock.Now());
        // A page that cannot be read or a file that cannot be created leaves a
        // walk under way as it was.
        FWalk->Start(AFileName, ADocument);
    } catch (...) {
        Journal->SetTargetFile(TargetBefore);
        if (SameFile)
            FWalkJournal = std::move(Journal);
        FWalk->SetObserver(FWalkJournal.get());
        FObservedJournal = FWalkJournal.get();
        throw;
    }
    if (QFileInfo(FPickUpFile).absoluteFilePath() == QFileInfo(AFileName).absoluteFilePath())
        FPickUpFile.clear();
    if (QFileInfo(FRefusedPickUp).absoluteFilePath() == QFileInfo(AFileName).absoluteFilePath())
        FRefusedPickUp.clear();
    FWalkJournal = std::move(Journal);
    // A walk whose page links nowhere has finished inside Start.
    if (FWalk->RunState() != TRMSItemWalk::TRunState::Running &&
        FWalk->RunState() != TRMSItemWalk::TRunState::Paused)
        WalkRunStateChanged(FWalk->RunState());
    Q_EMIT RunStateChanged(FWalk->RunState());
}

bool TWalkSession::Stop() {
    const TRMSItemWalk::TRunState RunState = FWalk->RunState();
    if (RunState != TRMSItemWalk::TRunState::Running && RunState != TRMSItemWalk::TRunState::Paused)
        return false;
    // A host pause outlives the stop: 続行 waits for its end.
    const qint64 Left = FWalk->HostPauseLeft();
    const std::optional<TWalkSummary> Stopped = WalkAtStake(QString());
    const TWalkPace Pace = FWalk->Pace();
    FWalk->Stop();
    if (Stopped)
        SetPickUp(*Stopped, true, Pace);
    if (Left > 0)
        KeepHostPause(Left);
    Q_EMIT RunStateChanged(FWalk->RunState());
    return true;
}

void TWalkSession::Continue() {
    switch (Rule(TCommand::Continue).Action) {
    case TAction::Retry:
    case TAction::ContinueWalk:
        FWalk->Continue();
        break;
    case TAction::PickUp: {
        QString File = FPickUpFile;
        // The walk stopped in this session is the one 続行 means; of walks cut
        // off earlier, the user says which.
        if (!FPickUpStopped) {
            const std::vector<TWalkJournal::TWalkInfo> Walks = CutOffWalks();
            if (Walks.size() > 1) {
                const int Chosen = FQuestions.ChooseWalk(Walks);
                if (Chosen < 0 || Chosen >= int(Walks.size()))
                    return;
                File = Walks[std::size_t(Chosen)].OutputFile;
            }
        }
        PickUp(File, false);
        break;
    }
    default:
        break;
    }
}

QString TWalkSession::WalkFile() const {
    const TRMSItemWalk::TRunState RunState = FWalk->RunState();
    if (!FWalkJournal ||
        (RunState != TRMSItemWalk::TRunState::Running && RunState != TRMSItemWalk::TRunState::Paused))
        return QString();
    return FWalkJournal->OutputFile();
}

std::vector<TWalkJournal::TWalkInfo> TWalkSession::CutOffWalks() const {
    std::vector<TWalkJournal::TWalkInfo> Walks = TWalkJournal::Walks(FJournalFolder);
    // One whose file is gone cannot go on; the next search moves it aside.
    std::erase_if(Walks, [](const TWalkJournal::TWalkInfo& AWalk) {
        return AWalk.Running || !QFileInfo::exists(AWalk.OutputFile);
    });
    return Walks;
}

void TWalkSession::Skip() {
    if (Rule(TCommand::Skip).Action == TAction::SkipItem)
        FWalk->Skip();
}

bool TWalkSession::Close() {
    if (Rule(TCommand::Close).Action != TAction::AskThenClose)
        return true;
    const std::optional<TWalkSummary> AtStake = WalkAtStake(QString());
    if (AtStake && !FQuestions.StopWalkAndClose(*AtStake))
        return false;
    // The walk may have ended while the question was open.
    Stop();
    return true;
}

bool TWalkSession::PickUp(const QString& AFileName, bool AUnattended) {
    // The walk stopped in this session is let go first, so that it can be found.
    const TRMSItemWalk::TRunState RunState = FWalk->RunState();
    if (RunState == TRMSItemWalk::TRunState::Running || RunState == TRMSItemWalk::TRunState::Paused)
        return false;
    FObservedJournal = nullptr;
    FWalkJournal.reset();
    QStringList MovedAside;
    std::unique_ptr<TWalkJournal> Journal =
        TWalkJournal::Find(FJournalFolder, AFileName, &MovedAside);
    FQuestions.TellMovedAside(MovedAside, AUnattended);
    if (!Journal) {
        if (FPickUpFile == AFileName || AFileName.isEmpty())
            FPickUpFile.clear();
        Q_EMIT RunStateChanged(FWalk->RunState());
        return false;
    }
    const QString Name = Journal->OutputFile();
    Journal->SetUnrecordedLinesPolicy(
        [this, Name, AUnattended](const std::vector<TWalkJournal::TUnrecordedLine>& ALines) {
            return FQuestions.CutUnrecordedLines(Name, ALines, AUnattended);
        });
    // The walk the last Start began goes on with what that Start kept.
    if (Journal->OutputFile() != FStartedFile) {
        FStartedFile.clear();
        FPreviousExport = TPreviousExport();
    }
    FExportChanges.reset();
    FComparisonFailure.clear();
    FFinishNote.clear();
    FPickedUpFinished.clear();
    Q_EMIT PreviousExportChanged();
    const bool Same =
        QFileInfo(Name).absoluteFilePath() == QFileInfo(FPickUpFile).absoluteFilePath();
    const qint64 PauseLeft = FHostPauseEnd >= 0 ? FHostPauseEnd - FClock.Now() : 0;
    const std::optional<TWalkPace> Pace = Same ? FPickUpPace : std::nullopt;
    bool Waiting = false;
    try {
        Waiting = Journal->Resume(*FItemListPageURLList, *FItemPageURLList);
    } catch (const EWalkError&) {
        FRefusedPickUp = Name;
        throw;
    }
    if (!Waiting) {
        // Every page was read; only the journal was left, and perhaps the
        // replacement of the target the walk was written for.
        FPickedUpFinished = Journal->SkippedURLs();
        if (Same)
            FPickUpFile.clear();
        try {
            FinishWalkFile(*Journal);
        } catch (const EWalkError& Error) {
            // Picked up, but not to be put in place (it found no item): no
            // refusal of the pick-up, which a caller may meet by starting afresh.
            throw EOrvantaError(Error.Message());
        }
        return true;
    }
    FWalk->SetObserver(Journal.get());
    FObservedJournal = Journal.get();
    FWalkJournal = std::move(Journal);
    if (Same) {
        FPickUpFile.clear();
        FPickUpPace.reset();
    }
    FWalk->HoldNextRequest(PauseLeft);
    FWalk->Resume(FWalkJournal->OutputFile(), FWalkJournal->SkippedURLs(), FWalkJournal->StartURL(),
                  Pace ? &*Pace : nullptr);
    Q_EMIT RunStateChanged(FWalk->RunState());
    return true;
}

void TWalkSession::WalkRunStateChanged(TRMSItemWalk::TRunState ARunState) {
    if (ARunState == TRMSItemWalk::TRunState::Finished) {
        // The journal of the walk that finished, which may not be FWalkJournal
        // yet: a Start whose page links nowhere finishes inside Start.
        if (TWalkJournal* Journal = std::exchange(FObservedJournal, nullptr)) {
            try {
                FinishWalkFile(*Journal);
            } catch (const EOrvantaError& Error) {
                // The walk stays on disk, to be finished when it is picked up.
                FFinishFailure = Error.Message();
                SetPickUp(
                    {Journal->OutputFile(), FWalk->Progress().LinesWritten, Journal->StartURL()},
                    false, std::nullopt);
                Q_EMIT FinishFailed(Error.Message());
            }
        }
        CompareWithPreviousExport();
    }
    // A walk that has ended holds its file no longer; a stopped one's journal
    // stays on disk to be picked up, in this window or another.
    if (ARunState == TRMSItemWalk::TRunState::Stopped ||
        ARunState == TRMSItemWalk::TRunState::Finished) {
        if (FObservedJournal == FWalkJournal.get())
            FObservedJournal = nullptr;
        FWalkJournal.reset();
    }
    Q_EMIT RunStateChanged(ARunState);
}

void TWalkSession::KeepPreviousExport(const QString& AFileName, bool AUnfinished, bool AAlways) {
    FStartedFile = QFileInfo(AFileName).absoluteFilePath();
    FPreviousExport = TPreviousExport();
    FExportChanges.reset();
    FComparisonFailure.clear();
    FFinishNote.clear();
    // The file of a walk that was cut off is no finished export.
    if (!AUnfinished && (AAlways || FKeepPrevious))
        FPreviousExport = TPreviousExport::Keep(AFileName);
    Q_EMIT PreviousExportChanged();
}

void TWalkSession::FinishWalkFile(TWalkJournal& AJournal) {
    FFinishNote.clear();
    FFinishFailure.clear();
    const QString Target = AJournal.TargetFile();
    const TExportFinish Finished = TExportFinish::Finish(AJournal);
    if (Target.isEmpty() || Target == AJournal.OutputFile())
        return;
    // What an export kept is this session's previous export now: the change
    // table and the report compare with it, and with nothing older.
    FStartedFile = QFileInfo(Target).absoluteFilePath();
    FPreviousExport = Finished.Previous;
    FExportChanges.reset();
    FFinishNote = Finished.Note;
    Q_EMIT PreviousExportChanged();
}

void TWalkSession::CompareWithPreviousExport() {
    if (FPreviousExport.Outcome != TPreviousExport::TOutcome::Kept || FExportChanges)
        return;
    try {
        FExportChanges = std::make_shared<const TExportComparison>(
            TExportComparer::Compare(FPreviousExport.FileName, FStartedFile));
        FComparisonFailure.clear();
    } catch (const EOrvantaError& Error) {
        FComparisonFailure = Error.Message();
    }
    Q_EMIT PreviousExportChanged();
}

} // namespace orvanta
