/*
 * Drives TWalkSession on a fake browser, a clock moved by hand and canned answers, and checks the
 * shop's CSV files, the walk journals and the requests made. One group of tests sets up a single
 * situation, such as a start over a paused walk, and compares the outcome exactly. The model test
 * draws random steps from a seed, hands them one by one to a session over a small shop, and after
 * each step compares state, files and request count with a snapshot taken before it. A failing
 * sequence is shortened and printed in a form that can be parsed and run again. Pages come in two
 * moves: the browser loads what is pending, then the walk is told that the document is complete.
 */
#include "FakeWebBrowser.h"
#include "ForeignLock.h"
#include "RMSItemPageList.h"
#include "ShopPages.h"
#include "WalkJournal.h"
#include "WalkSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace orvanta;
using orvanta::test::ItemURL;
using orvanta::test::ListHTML;
using orvanta::test::ListURL;
using orvanta::test::ReadFile;
using namespace Qt::Literals::StringLiterals;

namespace {

using TState = TWalkSession::TState;
using TCommand = TWalkSession::TCommand;
using TAction = TWalkSession::TAction;

const QString Site = test::Site();
const QString SignInURL = Site + u"login"_s;
constexpr int ItemCount = 6;
// An hour in ms. Limits and pauses set to it do not run out in real time during a test, so a
// timeout or the end of a pause comes from a step that brings it about. The model also uses it as
// the Retry-After of a 503 and as the jump of the clock in PauseEnds.
constexpr qint64 Long = 3600000;

// The record depends on the id alone: 3 gives tea-3. The page the browser serves and the line
// expected in the file are both built from it, so they can be compared byte for byte.
TRMSItemPage ItemRecord(int AId) {
    TRMSItemPage Record;
    Record.mng_number = u"tea-%1"_s.arg(AId);
    Record.item_name = u"緑茶 %1"_s.arg(AId);
    return Record;
}

// One row as the export must hold it, with CRLF at its end. Expected files are test::StartBytes()
// followed by these rows, so a wrong order, a doubled item or a missing line end shows as a
// difference.
QByteArray LineBytes(int AId) {
    return ItemRecord(AId).ToCSV().toUtf8() + "\r\n";
}

TDocument SignInDocument() {
    TDocument Document = test::MakeHTMLDocument(
        SignInURL,
        u"<html><body><form name=\"login\"><input name=\"login_id\"></form></body></html>"_s);
    Document.forms.push_back(TForm{
        u"login"_s, QString(), {{u"login_id"_s, QString(), u"INPUT"_s, u"text"_s, {}, false}}});
    return Document;
}

// ARetryAfter is in ms, and -1 stands for an answer without that header. The document counts as a
// failed load through LoadError, with the status beside it.
TDocument StatusDocument(const QString& AURL, int AStatus, qint64 ARetryAfter = -1) {
    TDocument Document = test::MakeHTMLDocument(AURL, u"<html><body>error</body></html>"_s);
    Document.LoadError = TLoadError::HTTPStatus;
    Document.HTTPStatus = AStatus;
    Document.RetryAfter = ARetryAfter;
    return Document;
}

// Time stands still until a test adds to FNow, so what is left of a pause can be worked out
// exactly. The session reads the same object, so a change to FNow takes effect in a session
// already running.
class TFixedClock final : public IWalkClock {
public:
    qint64 Now() const override { return FNow; }
    qint64 FNow = 1000000;
};

// Answers each question as told, and counts them.
class TAnswers final : public IWalkQuestions {
public:
    // Asked grows with the question, whatever the answer. The checks compare it before and after a
    // call to tell "was asked and said yes" from "was not asked at all".
    bool EndWalkForStart(const TWalkSummary& AWalk, const QString&) override {
        ++Asked;
        LastAsked = AWalk;
        return Answer;
    }
    bool StopWalkAndClose(const TWalkSummary&) override {
        ++Asked;
        return Answer;
    }
    // Agrees without adding to Asked, so this question cannot pass for the user's consent to end a
    // walk.
    bool CutUnrecordedLines(const QString&, const std::vector<TWalkJournal::TUnrecordedLine>&,
                            bool) override {
        return true;
    }
    void TellMovedAside(const QStringList&, bool) override {}
    int ChooseWalk(const std::vector<TWalkJournal::TWalkInfo>& AWalks) override {
        ++Asked;
        Offered.clear();
        for (const TWalkJournal::TWalkInfo& Walk : AWalks)
            Offered << Walk.OutputFile;
        // Brings a drawn number into the range offered. With two walks the modulus is 3: 1 gives
        // index 0, 2 gives index 1, 0 and 3 give -1 (none), and 7 gives 7 % 3 - 1 = 0.
        return Choice % (int(AWalks.size()) + 1) - 1;
    }

    bool Answer = false;
    int Choice = 1; // ChooseWalk: the index plus 1 (modulo the walks plus one), 0 for none
    QStringList Offered;
    int Asked = 0;
    std::optional<TWalkSummary> LastAsked;
};

// What a model step does: a user's command or a back-office event.
enum class TStep {
    // The numeric values matter: StepName indexes its table with them and Draw picks among them by
    // number. A new step goes before Count, with its name at the same place in that table, and
    // changes which sequence a seed stands for.
    StartSame,      // 開始 with the file of the last walk
    StartOther,     // 開始 with another file
    StartCancelled, // 開始, the dialog cancelled
    Stop,
    Continue,
    Skip,
    PagesInFlight,
    AddressTyped, // a list page, typed (while allowed: the page shown changes)
    LinkClicked,  // an item page clicked in the page shown
    CloseWindow,  // the window closed: a new session starts, as at the program's next start
    ForgetSignIn,
    Load,        // the page the walk asked for comes
    SessionEnds, // the sign-in page comes instead, from now on until signed in
    SignIn,      // the user signs in again
    Refused429,
    Refused503After, // 503 with Retry-After
    NotFound,
    TimeLimit,  // the load takes longer than the time limit
    Slow,       // nothing comes this step
    WriteFails, // the next line cannot be written
    PauseEnds,  // the back-office's pause runs out
    Count
};

// Valid for the steps before Count, since Count has no entry in the table. The names are also what
// Describe prints and Parse looks up, so renaming one makes sequences printed earlier unreadable
// to Parse.
const char* StepName(TStep AStep) {
    static const char* const Names[] = {
        "StartSame",   "StartOther",  "StartCancelled", "Stop",
        "Continue",    "Skip",        "PagesInFlight",  "AddressTyped",
        "LinkClicked", "CloseWindow", "ForgetSignIn",   "Load",
        "SessionEnds", "SignIn",      "Refused429",     "Refused503After",
        "NotFound",    "TimeLimit",   "Slow",           "WriteFails",
        "PauseEnds"};
    return Names[int(AStep)];
}

struct TStepDraw {
    TStep Step;
    int Value; // the answer to a question (odd: yes), the pages in flight
};

// One sequence of the model: a shop of two list pages, two files, a session
// on the fake browser; checks after every step. Fails with a sentence, or "".
class TModel {
public:
    explicit TModel(const QString& AFolder) : FFolder(AFolder) {
        FFiles = {AFolder + u"/a.csv"_s, AFolder + u"/b.csv"_s};
        // Yesterday's good export in a.csv.
        QByteArray Good = test::StartBytes();
        // a.csv starts as a complete export without a journal, and FLastFile starts at 0. The
        // first StartSame therefore replaces a finished export, which is the case where the old
        // file has to be kept as the previous one.
        for (int Id = 1; Id <= ItemCount; ++Id)
            Good += LineBytes(Id);
        test::WriteFile(FFiles[0], Good);
        // The two list pages link to each other, so a walk can begin on either and still reach all
        // six items. Expected relies on this for its two orders.
        FBrowser.AddPage(ListURL(1),
                         test::MakeHTMLDocument(QString(), ListHTML({ListURL(2)}, {1, 2, 3})));
        FBrowser.AddPage(ListURL(2),
                         test::MakeHTMLDocument(QString(), ListHTML({ListURL(1)}, {4, 5, 6})));
        for (int Id = 1; Id <= ItemCount; ++Id)
            FBrowser.AddPage(ItemURL(Id), test::MakeItemDocument(QString(), ItemRecord(Id)));
        FBrowser.AddPage(SignInURL, SignInDocument());
        Open();
        UserOpens(ListURL(1));
    }

    // Stops at the first broken rule, with the step's index counted from 0. An exception that gets
    // out of Step is turned into a failure sentence too, so that the sequence can be shortened and
    // printed like any other failure.
    QString Run(const QList<TStepDraw>& ASteps) {
        for (qsizetype Index = 0; Index < ASteps.size(); ++Index) {
            QString Failure;
            try {
                Failure = Step(ASteps.at(Index));
            } catch (const std::exception& Error) {
                Failure = u"an exception escaped: %1"_s.arg(QString::fromLocal8Bit(Error.what()));
            }
            if (!Failure.isEmpty())
                return u"step %1 (%2): %3"_s.arg(Index).arg(
                    QString::fromLatin1(StepName(ASteps.at(Index).Step)), Failure);
        }
        return QString();
    }

private:
    void Open() {
        // The old session has to be gone before the new one is built on the same browser and
        // folder. Assigning the new one directly would construct it while the old one still lived.
        FSession.reset();
        FSession = std::make_unique<TWalkSession>(FBrowser, FAnswers, FClock, FFolder);
        TRMSItemWalk& Walk = FSession->Walk();
        // Two retries without a wait: they fall due as soon as Step processes events. The other
        // times are set to an hour, so they do not run out by themselves in the middle of a
        // sequence.
        Walk.SetRetryPauses({0, 0});
        Walk.SetTimeLimit(int(Long));
        Walk.SetStopGrace(int(Long));
        Walk.SetRefusalPauses(int(Long), int(Long));
        // A new session gets the number the user chose last, as a stored setting would survive
        // closing the window.
        Walk.SetPagesInFlight(FPagesInFlight);
        FSession->FindCutOffWalk();
    }

    void UserOpens(const QString& AURL) {
        FBrowser.Navigate(AURL);
        // Counted apart because the browser's list of navigations holds the user's requests and
        // the walk's together. The checks subtract this count to see what the walk itself asked
        // for.
        ++FUserRequests;
        FBrowser.LoadRequested();
        FSession->Walk().DocumentComplete();
    }

    // Delivers the walk's pending load, as the browser does, ADocument (or
    // the table's page) standing for it.
    void Deliver(std::optional<TDocument> ADocument = std::nullopt) {
        // With nothing pending the step has no effect, and a write failure set earlier stays in
        // wait for the next load.
        if (!FBrowser.HasPending)
            return;
        // While signed out, the sign-in page takes the place of whatever was to come, a 404 or 429
        // passed in included. A load that was stopped is left as it is.
        if (FSignedOut && !FBrowser.PendingStopped)
            ADocument = SignInDocument();
        if (ADocument)
            FBrowser.QueueLoad(FBrowser.Pending, *ADocument);
        FBrowser.LoadRequested();
        // Declared outside the if so that the lock is held until this method returns, which covers
        // the write made during DocumentComplete. Inside the if it would be released before the
        // walk wrote anything. The flag is cleared at once, so one delivery is affected and a
        // later try can succeed.
        std::optional<test::TForeignLock> Lock;
        if (FWriteFails) {
            Lock.emplace(FCurrentFile);
            FWriteFails = false;
        }
        FSession->Walk().DocumentComplete();
    }

    // The walk's own run state, not the session's. The checks that use it look at retry and host
    // pauses separately, because a walk that waits in one of them rightly has no load pending.
    bool Running() const {
        const TRMSItemWalk::TRunState RunState = FSession->Walk().RunState();
        return RunState == TRMSItemWalk::TRunState::Running;
    }

    // Empty when there is no journal to open. As 256 bytes are read, a difference means the
    // journal went away or changed near its start; records appended beyond that do not count as a
    // change.
    QByteArray Journal(const QString& AFile) const {
        QFile File(TWalkJournal::JournalPath(FFolder, AFile));
        return File.open(QIODevice::ReadOnly) ? File.read(256) : QByteArray();
    }

    // A file with nothing after its opening bytes holds no work that could be lost, so the checks
    // on kept exports and kept lines pass it by.
    static bool HoldsItemLines(const QByteArray& ABytes) {
        return ABytes.size() > test::StartBytes().size();
    }

    // The items a finished walk's file holds, in order.
    QByteArray Expected(const QString& AStartURL, const QStringList& ASkipped) const {
        // The walk goes from its starting list page to the other one. Begun on page 2 with item 5
        // skipped, the file must hold 4, 6, 1, 2, 3.
        const QList<int> Order =
            AStartURL == ListURL(2) ? QList<int>{4, 5, 6, 1, 2, 3} : QList<int>{1, 2, 3, 4, 5, 6};
        QByteArray Bytes = test::StartBytes();
        for (const int Id : Order)
            if (!ASkipped.contains(ItemURL(Id)))
                Bytes += LineBytes(Id);
        return Bytes;
    }

    // Takes a snapshot, carries out the step, lets due events run, and then tests the rules that
    // must hold after any step. Returns the first one broken as a sentence, or an empty string.
    // The snapshot must come first, since most rules compare before and after.
    QString Step(const TStepDraw& ADraw) {
        const TState Before = FSession->State();
        const qsizetype RequestsBefore = FBrowser.Navigations.size() - FUserRequests;
        const QByteArray FilesBefore[2] = {ReadFile(FFiles[0]), ReadFile(FFiles[1])};
        const QByteArray JournalsBefore[2] = {Journal(FFiles[0]), Journal(FFiles[1])};
        const QByteArray PreviousBefore = ReadFile(TPreviousExport::NameFor(FFiles[0]));
        const int AskedBefore = FAnswers.Asked;
        // Set before the command runs, because the session asks its question during the call. A
        // drawn 3 means yes, a 4 means no.
        FAnswers.Answer = ADraw.Value % 2 == 1;
        std::optional<TCommand> Command;
        bool StartOnLinks = false;
        bool Closed = false;
        // Judged from the time before the step and from the pause noted by earlier steps. A pause
        // that begins within this step does not count against requests made earlier in it.
        const bool HeldBefore = FHoldUntil >= 0 && FClock.FNow < FHoldUntil;

        switch (ADraw.Step) {
        case TStep::StartSame:
        case TStep::StartOther: {
            Command = TCommand::Start;
            const int File = ADraw.Step == TStep::StartSame ? FLastFile : 1 - FLastFile;
            const TDocumentPtr Shown = FBrowser.Document();
            // Worked out before Start, which may send the browser to another page. The check on
            // untouched files needs to know what the page shown at the command led to.
            StartOnLinks = TWalkSession::LeadsToItems(Shown);
            try {
                // The model's idea of the current file moves on a real start alone. After a
                // refusal or a "keep" the earlier walk is still the one to follow. The start page
                // is stored per file, so a walk picked up later is checked against its own order.
                if (FSession->Start(FFiles[File], Shown) == TWalkSession::TStartOutcome::Started) {
                    FLastFile = File;
                    FCurrentFile = FFiles[File];
                    FStartURL[File] = Shown->URL;
                }
            } catch (const EOrvantaError&) {
                // Shown to the user; what it left is checked below.
            }
            break;
        }
        // The session is not called: a cancelled dialog ends before it. The step still goes
        // through the check that state, files and requests stay the same.
        case TStep::StartCancelled:
            Command = TCommand::Start;
            break;
        case TStep::Stop:
            Command = TCommand::Stop;
            FSession->Stop();
            break;
        case TStep::Continue:
            Command = TCommand::Continue;
            FAnswers.Choice = ADraw.Value;
            try {
                FSession->Continue();
            } catch (const EOrvantaError&) {
            }
            // The walk picked up, the one the user chose among several.
            if (!FSession->WalkFile().isEmpty() && FSession->WalkFile() != FCurrentFile) {
                FCurrentFile = FSession->WalkFile();
                FLastFile = FCurrentFile == FFiles[0] ? 0 : 1;
            }
            break;
        case TStep::Skip:
            Command = TCommand::Skip;
            FSession->Skip();
            break;
        case TStep::PagesInFlight:
            // Gives at least 1 and at most MaxPagesInFlight. The number is remembered as the upper
            // bound for the check below and for sessions opened later.
            FPagesInFlight = 1 + ADraw.Value % MaxPagesInFlight;
            FSession->Walk().SetPagesInFlight(FPagesInFlight);
            break;
        case TStep::AddressTyped:
        case TStep::LinkClicked:
            Command = TCommand::Browse;
            // The model itself consults the rule here, since typing an address goes straight to
            // the browser. While browsing is refused the step does nothing. A drawn 7 clicks item
            // 1 + 7 % 6 = 2 or types list page 1 + 7 % 2 = 2.
            if (FSession->Rule(TCommand::Browse).Action == TAction::Allow)
                UserOpens(ADraw.Step == TStep::LinkClicked ? ItemURL(1 + ADraw.Value % ItemCount)
                                                           : ListURL(1 + ADraw.Value % 2));
            break;
        case TStep::CloseWindow:
            Command = TCommand::Close;
            // False means the window stays open and the session goes on. When it closes, the next
            // session gets the same folder, so it finds the journals left behind.
            if (FSession->Close()) {
                Closed = true;
                Open();
                // The next start shows the page the user last opened.
                UserOpens(ListURL(1));
            }
            break;
        case TStep::ForgetSignIn:
            Command = TCommand::ForgetSignIn;
            break;
        case TStep::Load:
            Deliver();
            break;
        case TStep::SessionEnds:
            // Stays set after this step: later loads bring the sign-in page as well, until SignIn
            // clears it. Signing in delivers nothing by itself.
            FSignedOut = true;
            Deliver();
            break;
        case TStep::SignIn:
            FSignedOut = false;
            break;
        case TStep::Refused429:
        case TStep::Refused503After:
            if (FBrowser.HasPending && !FBrowser.PendingStopped)
                Deliver(StatusDocument(FBrowser.Pending,
                                       ADraw.Step == TStep::Refused429 ? 429 : 503,
                                       ADraw.Step == TStep::Refused429 ? -1 : Long));
            break;
        case TStep::NotFound:
            if (FBrowser.HasPending && !FBrowser.PendingStopped)
                Deliver(StatusDocument(FBrowser.Pending, 404));
            break;
        case TStep::TimeLimit:
            // The load under way outlasts the limit: its timer runs out now.
            FSession->Walk().SetTimeLimit(0);
            QCoreApplication::processEvents();
            // Put back at once, so that loads asked for later in the sequence have the full hour
            // again.
            FSession->Walk().SetTimeLimit(int(Long));
            break;
        case TStep::Slow:
            break;
        case TStep::WriteFails:
            FWriteFails = true;
            break;
        case TStep::PauseEnds:
            // Both moves are needed. The clock carries the time past the end noted in FHoldUntil,
            // and EndHostPause sends the walk on without waiting for a real timer.
            FClock.FNow += Long;
            FSession->Walk().EndHostPause();
            break;
        case TStep::Count:
            break;
        }
        // Retries at once.
        QCoreApplication::processEvents();

        const TState After = FSession->State();
        TRMSItemWalk& Walk = FSession->Walk();
        // During a pause the walk's own remaining time is used. Otherwise the session may still
        // hold the end of a pause whose walk was stopped, and the later of the two ends counts.
        // Negative values mean no pause.
        if (Walk.InHostPause())
            FHoldUntil = FClock.FNow + Walk.HostPauseLeft();
        else if (FSession->HostPauseEnd() >= 0)
            FHoldUntil = std::max(FHoldUntil, FSession->HostPauseEnd());

        // What the table says, and nothing when disabled.
        if (Command) {
            // Looked up for the state before the step, the one the command met. Refuse counts as
            // doing nothing, and so does a cancelled dialog even where the table says Start.
            const TWalkSession::TRule Rule = TWalkSession::Rule(*Command, Before);
            const bool Nothing = Rule.Action == TAction::Nothing ||
                                 Rule.Action == TAction::Refuse ||
                                 (ADraw.Step == TStep::StartCancelled);
            if (Nothing &&
                (After != Before || FBrowser.Navigations.size() - FUserRequests != RequestsBefore ||
                 ReadFile(FFiles[0]) != FilesBefore[0] || ReadFile(FFiles[1]) != FilesBefore[1]))
                return u"%1 in %2 should do nothing, but the state went to %3 or a file or request "
                       u"changed"_s.arg(
                           QString::fromLatin1(
                               QMetaEnum::fromType<TCommand>().valueToKey(int(*Command))),
                           QString::fromLatin1(
                               QMetaEnum::fromType<TState>().valueToKey(int(Before))),
                           QString::fromLatin1(
                               QMetaEnum::fromType<TState>().valueToKey(int(After))));
            // Tests the table for consistency: a command that is disabled in a state must have
            // Nothing or Refuse as its action there.
            if (!Rule.Enabled && !Nothing)
                return u"a disabled command did something"_s;
        }
        // No request while the back-office's pause holds.
        if (HeldBefore && ADraw.Step != TStep::PauseEnds &&
            FBrowser.Navigations.size() - FUserRequests > RequestsBefore)
            return u"a request during the back-office's pause: %1"_s.arg(
                FBrowser.Navigations.last());
        // The pace may go below the user's number, as after a refusal, but not above it.
        if (Walk.PagesInFlight() > FPagesInFlight)
            return u"%1 pages in flight, set to %2"_s.arg(Walk.PagesInFlight()).arg(FPagesInFlight);
        for (int File = 0; File < 2; ++File) {
            const QByteArray Now = ReadFile(FFiles[File]);
            // A file that held items changes only by a walk begun on a page with links.
            if (ADraw.Step == TStep::StartSame || ADraw.Step == TStep::StartOther) {
                if (!StartOnLinks && HoldsItemLines(FilesBefore[File]) && Now != FilesBefore[File])
                    return u"a start on %1, which leads to no item, changed %2"_s.arg(
                        FBrowser.Document() ? FBrowser.Document()->URL : QString(), FFiles[File]);
                // Kept as the previous export when it was a finished one.
                if (File == 0 && HoldsItemLines(FilesBefore[0]) && Now != FilesBefore[0] &&
                    JournalsBefore[0].isEmpty() && FAnswers.Asked == AskedBefore &&
                    ReadFile(TPreviousExport::NameFor(FFiles[0])) != FilesBefore[0])
                    return u"the export replaced was not kept as the previous one"_s;
            }
            // A walk that could be picked up goes only on a "yes".
            const bool Gone =
                !JournalsBefore[File].isEmpty() && Journal(FFiles[File]) != JournalsBefore[File];
            // A journal also changes while a walk goes on and when it finishes, which needs no
            // consent. The rule is therefore applied to the steps that can put an end to a walk:
            // the two starts and a window that really closed.
            const bool ByCommand =
                ADraw.Step == TStep::StartSame || ADraw.Step == TStep::StartOther || Closed;
            // The question must have been asked within this step. Answer alone would not do, as it
            // is set from the drawn value whether or not anyone asks.
            if (Gone && ByCommand && !(FAnswers.Asked > AskedBefore && FAnswers.Answer))
                return u"the walk to %1 was thrown away without a yes"_s.arg(FFiles[File]);
            // Consent to end a walk does not cover losing its lines: they must stand byte for byte
            // under the unfinished name. In NoWalk and Finished the session had no walk under way
            // whose lines it would put aside.
            if (Gone && ByCommand && HoldsItemLines(FilesBefore[File]) &&
                ReadFile(TWalkSession::UnfinishedNameFor(FFiles[File])) != FilesBefore[File] &&
                Before != TState::NoWalk && Before != TState::Finished)
                return u"the lines of the walk ended to %1 were not kept"_s.arg(FFiles[File]);
        }
        (void)PreviousBefore;
        // A finished walk: each item once, in the walk's order.
        if (After == TState::Finished && Before != TState::Finished) {
            // Checked on the change to Finished, when the file has just been completed. The order
            // is known for walks begun on a list page, and items the walk reports as skipped are
            // left out of what is expected.
            const QByteArray Now = ReadFile(FCurrentFile);
            const int File = FCurrentFile == FFiles[0] ? 0 : 1;
            if (FStartURL[File].startsWith(Site + u"list"_s) &&
                Now != Expected(FStartURL[File], Walk.SkippedURLs()))
                return u"the finished file %1 does not hold each item once in order"_s.arg(
                    FCurrentFile);
            ++Finishes;
        }
        // No dead state: a running walk waits for something that comes.
        if (Running() && !FBrowser.HasPending && !Walk.WaitingToRetry() && !Walk.InHostPause())
            return u"the walk runs, but nothing it waits for will come"_s;
        if (Running() && FBrowser.HasPending &&
            !(FBrowser.Pending.contains(u"list"_s) || FBrowser.Pending.contains(u"item"_s)) &&
            !Walk.WaitingToRetry() && !Walk.InHostPause())
            return u"the walk's request was taken by %1"_s.arg(FBrowser.Pending);
        if (After == TState::Paused && !FSession->Enabled(TCommand::Continue))
            return u"paused, and 続行 is disabled"_s;
        if ((After == TState::Stopped || After == TState::CutOff) &&
            !FSession->Enabled(TCommand::Continue))
            return u"a walk to pick up, and 続行 is disabled"_s;
        return QString();
    }

public:
    // Static because RunSteps makes a new model for every sequence. The total printed at the end
    // shows whether the random steps got walks to their end; runs made while shortening a failure
    // count as well.
    static inline int Finishes = 0; // walks seen to finish, over all sequences

private:
    QString FFolder;
    QStringList FFiles;
    test::TFakeWebBrowser FBrowser;
    TAnswers FAnswers;
    TFixedClock FClock;
    // Declared after the browser, answers and clock it is built on, so it is destroyed before
    // them.
    std::unique_ptr<TWalkSession> FSession;
    int FPagesInFlight = 2;
    qsizetype FUserRequests = 0; // the user's own navigations, no walk's
    int FLastFile = 0;
    QString FCurrentFile;
    QString FStartURL[2];
    bool FSignedOut = false;
    bool FWriteFails = false;
    qint64 FHoldUntil = -1;
};

// Steps drawn so that walks get somewhere: loads most often, commands less.
QList<TStepDraw> Draw(quint32 ASeed, int ALength) {
    QRandomGenerator Random(ASeed);
    QList<TStepDraw> Steps;
    for (int Index = 0; Index < ALength; ++Index) {
        // Of 100 rolls, 55 give Load and 7 StartSame; the other 38 are spread evenly over all 21
        // steps, so Load comes up about 57 times in 100. The same seed gives the same steps as
        // long as these bounds and the order of the draws stay as they are.
        const quint32 Roll = Random.bounded(100u);
        TStep Step;
        if (Roll < 55)
            Step = TStep::Load;
        else if (Roll < 62)
            Step = TStep::StartSame;
        else
            Step = TStep(Random.bounded(int(TStep::Count)));
        // Values run from 0 to 7: half of them answer yes, and with two walks offered they reach
        // both of them and "none".
        Steps.append({Step, int(Random.bounded(8u))});
    }
    return Steps;
}

QString RunSteps(const QList<TStepDraw>& ASteps) {
    // The folder is declared first so that the model, with its session and files, is gone before
    // the folder is removed. A new folder for each run keeps sequences independent, which Shrink
    // and replaying need.
    QTemporaryDir Dir;
    TModel Model(Dir.path());
    return Model.Run(ASteps);
}

QString Describe(const QList<TStepDraw>& ASteps) {
    QStringList Names;
    for (const TStepDraw& Draw : ASteps)
        Names << u"%1/%2"_s.arg(QString::fromLatin1(StepName(Draw.Step))).arg(Draw.Value);
    return Names.join(u' ');
}

// A sequence as Describe writes it, for ORVANTA_MODEL_STEPS.
QList<TStepDraw> Parse(const QString& AText) {
    QList<TStepDraw> Steps;
    // Takes text such as "StartSame/1 Load/0". A name not in the table is left out, and a missing
    // number is read as 0.
    for (const QString& Part : AText.split(u' ', Qt::SkipEmptyParts)) {
        const QString Name = Part.section(u'/', 0, 0);
        for (int Step = 0; Step < int(TStep::Count); ++Step)
            if (Name == QLatin1StringView(StepName(TStep(Step))))
                Steps.append({TStep(Step), Part.section(u'/', 1, 1).toInt()});
    }
    return Steps;
}

// The shortest sequence that still fails: steps left out one at a time while
// it fails.
QList<TStepDraw> Shrink(QList<TStepDraw> ASteps) {
    // Goes from the end, so leaving a step out shifts only steps already tried and the next index
    // stays valid. Each try runs the whole shorter sequence anew, and any failure counts, even one
    // with another sentence than the first.
    for (qsizetype Index = ASteps.size() - 1; Index >= 0; --Index) {
        QList<TStepDraw> Fewer = ASteps;
        Fewer.removeAt(Index);
        if (!RunSteps(Fewer).isEmpty())
            ASteps = Fewer;
    }
    return ASteps;
}

} // namespace

class TestWalkSession final : public QObject {
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void startNeedsWalkLinks();
    void startOverAWalkAsks_data();
    void startOverAWalkAsks();
    void continueChoosesAmongCutOffWalks_data();
    void continueChoosesAmongCutOffWalks();
    void hostPauseOutlivesStop();
    void model();
};

// Action and enabled are separate columns because they do not follow from each other: Stop without
// a walk is enabled and does nothing, and Browse is refused during a walk while enabled, whereas
// ForgetSignIn is refused and disabled.
void TestWalkSession::table_data() {
    QTest::addColumn<TCommand>("command");
    QTest::addColumn<TState>("state");
    QTest::addColumn<TAction>("action");
    QTest::addColumn<bool>("enabled");
    using C = TCommand;
    using S = TState;
    using A = TAction;
    QTest::newRow("start, nothing") << C::Start << S::NoWalk << A::Start << true;
    QTest::newRow("start, running") << C::Start << S::Running << A::AskThenStart << true;
    QTest::newRow("start, paused") << C::Start << S::Paused << A::AskThenStart << true;
    QTest::newRow("start, cut off") << C::Start << S::CutOff << A::AskThenStart << true;
    QTest::newRow("stop, nothing") << C::Stop << S::NoWalk << A::Nothing << true;
    QTest::newRow("stop, finished") << C::Stop << S::Finished << A::Nothing << true;
    QTest::newRow("stop, host pause") << C::Stop << S::HostPause << A::StopWalk << true;
    QTest::newRow("continue, nothing") << C::Continue << S::NoWalk << A::Nothing << false;
    QTest::newRow("continue, host pause") << C::Continue << S::HostPause << A::Nothing << false;
    QTest::newRow("continue, retry pause") << C::Continue << S::RetryPause << A::Retry << true;
    QTest::newRow("continue, stopped") << C::Continue << S::Stopped << A::PickUp << true;
    QTest::newRow("continue, cut off") << C::Continue << S::CutOff << A::PickUp << true;
    QTest::newRow("skip, running") << C::Skip << S::Running << A::Nothing << false;
    QTest::newRow("browse, running") << C::Browse << S::Running << A::Refuse << true;
    QTest::newRow("browse, host pause") << C::Browse << S::HostPause << A::Refuse << true;
    QTest::newRow("browse, paused") << C::Browse << S::Paused << A::Allow << true;
    QTest::newRow("forget, paused") << C::ForgetSignIn << S::Paused << A::Refuse << false;
    QTest::newRow("close, paused") << C::Close << S::Paused << A::AskThenClose << true;
    QTest::newRow("close, stopped") << C::Close << S::Stopped << A::Allow << true;
}

void TestWalkSession::table() {
    QFETCH(TCommand, command);
    QFETCH(TState, state);
    QFETCH(TAction, action);
    QFETCH(bool, enabled);
    const TWalkSession::TRule Rule = TWalkSession::Rule(command, state);
    QCOMPARE(Rule.Action, action);
    QCOMPARE(Rule.Enabled, enabled);
}

// The last item's page, or the sign-in page, shown at 開始 over a good export:
// nothing is written, nothing kept, no walk begins.
void TestWalkSession::startNeedsWalkLinks() {
    QTemporaryDir Dir;
    const QString File = Dir.filePath(u"items.csv"_s);
    const QByteArray Good = test::StartBytes() + LineBytes(1) + LineBytes(2);
    QVERIFY(test::WriteFile(File, Good));
    test::TFakeWebBrowser Browser;
    TAnswers Answers;
    TFixedClock Clock;
    TWalkSession Session(Browser, Answers, Clock, Dir.filePath(u"walks"_s));
    // The documents are handed to Start without the browser loading them, so the list of
    // navigations must stay empty. The session also has to be back in NoWalk for the second round.
    for (const TDocument& Shown :
         {test::MakeItemDocument(ItemURL(1), ItemRecord(1)), SignInDocument()}) {
        QCOMPARE(Session.Start(File, std::make_shared<const TDocument>(Shown)),
                 TWalkSession::TStartOutcome::NotAnItemList);
        QCOMPARE(ReadFile(File), Good);
        QVERIFY(!QFileInfo::exists(TPreviousExport::NameFor(File)));
        QCOMPARE(Session.State(), TState::NoWalk);
        QVERIFY(Browser.Navigations.isEmpty());
    }
}

void TestWalkSession::startOverAWalkAsks_data() {
    QTest::addColumn<bool>("stopFirst"); // the walk was stopped, else paused
    QTest::addColumn<bool>("answer");
    QTest::newRow("paused, kept") << false << false;
    QTest::newRow("paused, ended") << false << true;
    QTest::newRow("stopped, kept") << true << false;
    QTest::newRow("stopped, ended") << true << true;
}

// 開始 over a walk asks, naming it; "keep" changes nothing, "end" keeps its
// lines beside its file and leaves .previous alone.
void TestWalkSession::startOverAWalkAsks() {
    QFETCH(bool, stopFirst);
    QFETCH(bool, answer);
    QTemporaryDir Dir;
    const QString File = Dir.filePath(u"items.csv"_s);
    test::TFakeWebBrowser Browser;
    Browser.AddPage(ListURL(1), test::MakeHTMLDocument(QString(), ListHTML({}, {1, 2, 3})));
    for (int Id = 1; Id <= 3; ++Id)
        Browser.AddPage(ItemURL(Id), test::MakeItemDocument(QString(), ItemRecord(Id)));
    Browser.AddPage(SignInURL, SignInDocument());
    Browser.Navigate(ListURL(1));
    Browser.LoadRequested();
    const TDocumentPtr List = Browser.Document();
    TAnswers Answers;
    Answers.Answer = answer;
    TFixedClock Clock;
    TWalkSession Session(Browser, Answers, Clock, Dir.filePath(u"walks"_s));
    // Without retry pauses, the first sign-in page in place of an item pauses the walk instead of
    // being tried again.
    Session.Walk().SetRetryPauses({});
    QCOMPARE(Session.Start(File, List), TWalkSession::TStartOutcome::Started);
    Browser.LoadRequested(); // item 1
    Session.Walk().DocumentComplete();
    // Stands in for the item's own page on this load, so the walk stops with exactly one line
    // written.
    Browser.QueueLoad(ItemURL(2), SignInDocument());
    Browser.LoadRequested(); // the session ended
    Session.Walk().DocumentComplete();
    QCOMPARE(Session.State(), TState::Paused);
    if (stopFirst)
        QVERIFY(Session.Stop());
    const QByteArray Written = ReadFile(File);
    QCOMPARE(Written, test::StartBytes() + LineBytes(1));

    const auto Outcome = Session.Start(File, List);
    QCOMPARE(Answers.Asked, 1);
    QVERIFY(Answers.LastAsked);
    QCOMPARE(Answers.LastAsked->FileName, File);
    QCOMPARE(Answers.LastAsked->LinesWritten, 1);
    QCOMPARE(Answers.LastAsked->StartURL, ListURL(1));
    // Lines of an unfinished walk must not be filed as the previous export, whichever answer was
    // given.
    QVERIFY(!QFileInfo::exists(TPreviousExport::NameFor(File)));
    if (!answer) {
        QCOMPARE(Outcome, TWalkSession::TStartOutcome::Kept);
        QCOMPARE(Session.State(), stopFirst ? TState::Stopped : TState::Paused);
        QCOMPARE(ReadFile(File), Written);
        return;
    }
    QCOMPARE(Outcome, TWalkSession::TStartOutcome::Started);
    QCOMPARE(ReadFile(TWalkSession::UnfinishedNameFor(File)), Written);
    // The new walk has asked for its first item but received nothing yet, so the file is back to
    // its opening bytes while the old lines stand under the unfinished name.
    QCOMPARE(ReadFile(File), test::StartBytes());
    QCOMPARE(Session.State(), TState::Running);
}

void TestWalkSession::continueChoosesAmongCutOffWalks_data() {
    // The offer is b.csv, then a.csv, since b ran last. Choice 1 is thus index 0 and file 1,
    // choice 2 is index 1 and file 0.
    QTest::addColumn<int>("choice"); // the index offered plus 1, 0 for none
    QTest::addColumn<int>("pickedUp"); // 0: a.csv, 1: b.csv, -1: none
    QTest::newRow("the one that ran last") << 1 << 1;
    QTest::newRow("the older one") << 2 << 0;
    QTest::newRow("none") << 0 << -1;
}

// Two walks cut off in an earlier run: 続行 offers both, the one that ran last
// first, and picks up the one chosen, or none.
void TestWalkSession::continueChoosesAmongCutOffWalks() {
    QFETCH(int, choice);
    QFETCH(int, pickedUp);
    QTemporaryDir Dir;
    const QString Folder = Dir.filePath(u"walks"_s);
    const QString Files[2] = {Dir.filePath(u"a.csv"_s), Dir.filePath(u"b.csv"_s)};
    test::TFakeWebBrowser Browser;
    Browser.AddPage(ListURL(1), test::MakeHTMLDocument(QString(), ListHTML({}, {1, 2, 3})));
    for (int Id = 1; Id <= 3; ++Id)
        Browser.AddPage(ItemURL(Id), test::MakeItemDocument(QString(), ItemRecord(Id)));
    TAnswers Answers;
    Answers.Choice = choice;
    TFixedClock Clock;
    const QDateTime Earlier = QDateTime::currentDateTimeUtc().addSecs(-600);
    for (int File = 0; File < 2; ++File) {
        // Needed in both rounds: after the first walk the browser shows an item page, and the
        // second one has to begin on the list.
        Browser.Navigate(ListURL(1));
        Browser.LoadRequested();
        TWalkSession Session(Browser, Answers, Clock, Folder);
        QCOMPARE(Session.Start(Files[File], Browser.Document()), TWalkSession::TStartOutcome::Started);
        Browser.LoadRequested(); // item 1
        Session.Walk().DocumentComplete();
        QVERIFY(Session.Stop());
        // Cut off at times the file system tells apart: a before b.
        QFile Journal(TWalkJournal::JournalPath(Folder, Files[File]));
        // ReadWrite keeps the journal's contents, where WriteOnly alone would empty it. The file
        // must be open for its time to be set; a.csv's journal gets ten minutes ago, b.csv's nine.
        QVERIFY(Journal.open(QIODevice::ReadWrite));
        QVERIFY(Journal.setFileTime(Earlier.addSecs(60 * File), QFileDevice::FileModificationTime));
    }
    TWalkSession Session(Browser, Answers, Clock, Folder);
    QVERIFY(!Session.FindCutOffWalk().isEmpty());
    QCOMPARE(Session.State(), TState::CutOff);
    const qsizetype Requests = Browser.Navigations.size();
    Session.Continue();
    QCOMPARE(Answers.Offered, QStringList({Files[1], Files[0]}));
    if (pickedUp < 0) {
        QCOMPARE(Session.State(), TState::CutOff);
        QCOMPARE(Browser.Navigations.size(), Requests);
        return;
    }
    QCOMPARE(Session.WalkFile(), Files[pickedUp]);
    QCOMPARE(Session.State(), TState::Running);
    // Item 1 was written before the stop, so the walk goes on with the next one and does not ask
    // for it again.
    QCOMPARE(Browser.Navigations.last(), ItemURL(2));
}

// 停止 during a host pause, then 続行: nothing is requested before the pause's
// end, and the pages in flight stay as the refusals left them.
void TestWalkSession::hostPauseOutlivesStop() {
    QTemporaryDir Dir;
    const QString File = Dir.filePath(u"items.csv"_s);
    test::TFakeWebBrowser Browser;
    Browser.AddPage(ListURL(1), test::MakeHTMLDocument(QString(), ListHTML({}, {1, 2})));
    for (int Id = 1; Id <= 2; ++Id)
        Browser.AddPage(ItemURL(Id), test::MakeItemDocument(QString(), ItemRecord(Id)));
    Browser.Navigate(ListURL(1));
    Browser.LoadRequested();
    TAnswers Answers;
    TFixedClock Clock;
    TWalkSession Session(Browser, Answers, Clock, Dir.filePath(u"walks"_s));
    Session.Walk().SetPagesInFlight(4);
    Session.Walk().SetRefusalPauses(int(Long), int(Long));
    QCOMPARE(Session.Start(File, Browser.Document()), TWalkSession::TStartOutcome::Started);
    Browser.QueueLoad(ItemURL(1), StatusDocument(ItemURL(1), 429, 30000));
    Browser.LoadRequested();
    Session.Walk().DocumentComplete();
    QCOMPARE(Session.State(), TState::HostPause);
    const int Pages = Session.Walk().PagesInFlight();
    QVERIFY(Pages < 4);
    QVERIFY(!Session.Enabled(TCommand::Continue));

    const qsizetype Requests = Browser.Navigations.size();
    QVERIFY(Session.Stop());
    QCOMPARE(Session.State(), TState::Stopped);
    QVERIFY(Session.HostPauseEnd() > Clock.Now());
    Clock.FNow += 10000;
    Session.Continue();
    QCOMPARE(Session.State(), TState::HostPause);
    QCOMPARE(Browser.Navigations.size(), Requests);
    QCOMPARE(Session.Walk().PagesInFlight(), Pages);
    const qint64 Left = Session.Walk().HostPauseLeft();
    // Of the 30000 ms asked for, 10000 have passed on the fixed clock, so at most 20000 may be
    // left. A pause started afresh at 续行 would show as more than that.
    QVERIFY2(Left > 15000 && Left <= 20000, QByteArray::number(Left));
    Session.Walk().EndHostPause();
    QCOMPARE(Browser.Navigations.size(), Requests + 1);
    // The refused item is the one asked for again, in a single request: the refusal neither skips
    // it nor lets the walk run ahead.
    QCOMPARE(Browser.Navigations.last(), ItemURL(1));
}

// Random sequences of commands and back-office events against the model.
// ORVANTA_MODEL_SEQUENCES makes the run longer; ORVANTA_MODEL_SEED replays one
// seed (with ORVANTA_MODEL_SEQUENCES, that many from it on), ORVANTA_MODEL_STEPS
// one sequence as a failure prints it. A run past five minutes needs Qt Test's
// own limit raised too (QTEST_FUNCTION_TIMEOUT, in ms).
void TestWalkSession::model() {
    if (qEnvironmentVariableIsSet("ORVANTA_MODEL_STEPS")) {
        const QString Failure = RunSteps(Parse(qEnvironmentVariable("ORVANTA_MODEL_STEPS")));
        QVERIFY2(Failure.isEmpty(), qPrintable(Failure));
        return;
    }
    const bool Counted = qEnvironmentVariableIsSet("ORVANTA_MODEL_SEQUENCES");
    const int Sequences = Counted ? qEnvironmentVariableIntValue("ORVANTA_MODEL_SEQUENCES") : 2000;
    const bool OneSeed = qEnvironmentVariableIsSet("ORVANTA_MODEL_SEED");
    const quint32 FirstSeed =
        OneSeed ? quint32(qEnvironmentVariableIntValue("ORVANTA_MODEL_SEED")) : 1;
    QElapsedTimer Clock;
    Clock.start();
    int Tried = 0;
    // With nothing set this runs seeds 1 to 2000. A seed of 7 alone runs just that one; with 50
    // sequences it runs 7 to 56.
    for (quint32 Seed = FirstSeed; Seed < FirstSeed + quint32(OneSeed && !Counted ? 1 : Sequences); ++Seed) {
        // The length, 1 to 40, comes from a generator of its own, so it takes no number from the
        // one that Draw uses for the steps.
        QRandomGenerator Lengths(Seed * 7919u);
        const QList<TStepDraw> Steps = Draw(Seed, 1 + int(Lengths.bounded(40u)));
        const QString Failure = RunSteps(Steps);
        ++Tried;
        if (!Failure.isEmpty()) {
            // The message carries the first failure and, by running the shortened sequence once
            // more, that one's failure too, since its step index and sentence may differ.
            const QList<TStepDraw> Shortest = Shrink(Steps);
            QFAIL(qPrintable(
                u"seed %1: %2\nshortest (ORVANTA_MODEL_STEPS=\"%3\"):\n  %4"_s.arg(Seed).arg(
                    Failure, Describe(Shortest), RunSteps(Shortest))));
        }
    }
    qInfo("%d sequences in %lld ms; %d walks finished", Tried, Clock.elapsed(), TModel::Finishes);
}

QTEST_GUILESS_MAIN(TestWalkSession)
#include "tst_walksession.moc"
