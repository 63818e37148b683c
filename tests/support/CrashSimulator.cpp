/*
 * Records the walk of a made-up shop with a copy of its folders after each file call that changes
 * them, makes from the copies the files a kill, a power cut or another's hand could leave, and
 * checks that a pick-up from them ends right. A copy maps names to inodes and inodes to bytes, so
 * that a state can join the names of one moment with the bytes of another. Record has to succeed
 * first: the state makers and Check read the copies, syncs, reference file and line places it
 * fills. Check then puts a state on the disk and runs the journal and walk on it.
 */
#include "CrashSimulator.h"

#include "Errors.h"
#include "ExportFinish.h"
#include "ExportTarget.h"
#include "FakeWebBrowser.h"
#include "FileCalls.h"
#include "PreviousExport.h"
#include "RMSItemListPage/RMSItemWalkObserver.h"
#include "RMSItemPageList.h"
#include "RMSItemWalk.h"
#include "ShopPages.h"
#include "WalkJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta::test {

using namespace Qt::Literals::StringLiterals;

namespace {

// Both the journals' folder under the root and the prefix of their names in every map of files:
// "walks/..." for a journal, the bare file name for a file in the root.
const QString Walks = u"walks"_s;

// Long captions with line breaks and quotes inside quoted fields, of three
// lengths, so that a dozen lines span a few pages and a cut can end after a CR
// LF inside a field. An older shop (AGeneration 0) has other prices.
TRMSItemPage CrashItem(int AId, int AGeneration) {
    TRMSItemPage Record;
    Record.mng_number = u"crash-%1"_s.arg(AId);
    Record.item_name = u"特選 \"緑茶\", %1袋"_s.arg(AId);
    // Ten, twenty or thirty copies of the caption: item 3 has 10, item 1 has 20, item 2 has 30.
    Record.catch_copy = u"一番茶\r\n\"深蒸し\" %1\r\n"_s.arg(AId).repeated(10 * (1 + AId % 3));
    // Item 7 costs 1007 in generation 1 and 51007 in generation 0, so a line left over from the
    // older shop cannot pass for the same item's line in the reference file.
    Record.price = QString::number(1000 + AId + 50000 * (1 - AGeneration));
    return Record;
}

// Spreads the items over the list pages in order of their numbers. With 5 items on 2 pages, (Id -
// 1) * 2 / 5 is 0 for items 1 to 3 and 1 for items 4 and 5, so page 1 lists three and page 2 lists
// two. With no items the loop does not run, and nothing is divided by zero.
QList<int> ItemsOfPage(int APage, int AItems, int AListPages) {
    QList<int> Ids;
    for (int Id = 1; Id <= AItems; ++Id) {
        if ((Id - 1) * AListPages / AItems + 1 == APage)
            Ids.append(Id);
    }
    return Ids;
}

// The number of the item a URL asks for, 0 for a URL that names none, such as a list page's. The
// rest after "id=" has to be a number and nothing else.
int ItemOf(const QString& AURL) {
    const qsizetype At = AURL.lastIndexOf(u"id="_s);
    // The character before tells the parameter "id" from one that ends in it: "?grid=7" gives 0.
    // The test for less than 1 covers both "not found" and a match at the very start, where there
    // is no character before.
    if (At < 1 || (AURL[At - 1] != u'?' && AURL[At - 1] != u'&'))
        return 0;
    bool Ok = false;
    const int Id = QStringView(AURL).sliced(At + 3).toInt(&Ok);
    return Ok ? Id : 0;
}

// Truncates and writes the file under its name, so a file that is there keeps its inode, which Put
// relies on. It goes through QFile and not through the core's file calls, so the simulator's own
// writes make no snapshot.
bool WriteBytes(const QString& APath, const QByteArray& ABytes) {
    QFile File(APath);
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           File.write(ABytes) == ABytes.size();
}

// A digest that stands for a set of files. The map's order makes it independent of how the set was
// built, and the size before the bytes marks where they stop: a file "a" holding "bc" goes in as
// "a2:bc". AExtra keeps apart equal files that are looked up for different purposes.
QByteArray Key(const std::map<QString, QByteArray>& AFiles, QByteArrayView AExtra = {}) {
    QCryptographicHash Hash(QCryptographicHash::Sha1);
    for (const auto& [Name, Bytes] : AFiles) {
        Hash.addData(Name.toUtf8());
        Hash.addData(QByteArray(QByteArray::number(Bytes.size()) + ':'));
        Hash.addData(Bytes);
    }
    Hash.addData(AExtra);
    return Hash.result();
}

// The same files, but for the locks on a file's identity in the journals'
// folder: the program's own, which a walk that ends removes, a stale one too.
bool SameFiles(std::map<QString, QByteArray> AOne, std::map<QString, QByteArray> AOther) {
    // Both maps came by value, so the callers' own keep their locks.
    for (auto* Files : {&AOne, &AOther})
        std::erase_if(*Files, [](const auto& AFile) { return AFile.first.endsWith(u".inuse"_s); });
    return AOne == AOther;
}

// APage of AVersion, PageSize bytes, zeros where AVersion had none.
QByteArray PageOf(const QByteArray& AVersion, qsizetype APage) {
    constexpr int Size = TCrashSimulator::PageSize;
    // Past the end mid gives nothing, and the page becomes zeros from its first byte.
    QByteArray Page = AVersion.mid(APage * Size, Size);
    Page.append(Size - Page.size(), '\0');
    return Page;
}

// AOf at its length, with page APage from AFrom.
QByteArray WithPage(QByteArray AOf, const QByteArray& AFrom, qsizetype APage) {
    constexpr int Size = TCrashSimulator::PageSize;
    const QByteArray Page = PageOf(AFrom, APage);
    const qsizetype Start = APage * Size;
    // The last page is seldom full: only the bytes up to the end are replaced, so the length
    // stays. APage has to start inside AOf, or the length would be negative; the callers' loops
    // see to that.
    const qsizetype Length = std::min<qsizetype>(Size, AOf.size() - Start);
    AOf.replace(Start, Length, Page.first(Length));
    return AOf;
}

// AOf at the size ALength: cut, or with zeros after its end.
QByteArray AtSize(const QByteArray& AOf, qsizetype ALength) {
    QByteArray Bytes = AOf.left(ALength);
    Bytes.append(ALength - Bytes.size(), '\0');
    return Bytes;
}

} // namespace

QString KindName(TCrashSimulator::TKind AKind) {
    // There is no default, so that a compiler that checks switches over enums can point out a kind
    // added later.
    switch (AKind) {
    case TCrashSimulator::TKind::Kill:
        return u"kill"_s;
    case TCrashSimulator::TKind::PowerCut:
        return u"power cut"_s;
    case TCrashSimulator::TKind::NamesUndone:
        return u"names undone"_s;
    case TCrashSimulator::TKind::Foreign:
        break;
    }
    return u"foreign"_s;
}

// A walk of the simulator's shop on the fake browser.
class TCrashSimulator::TRun final {
public:
    TRun(const TPages& APages, const std::shared_ptr<const TURLCollation>& ACollation)
        : ItemListPageURLList(ACollation), ItemPageURLList(ACollation),
          Walk(Browser, ItemListPageURLList, ItemPageURLList) {
        Walk.SetRetryPauses({});
        Walk.SetTimeLimit(-1);
        for (const auto& [URL, Document] : APages)
            Browser.AddPage(URL, Document);
    }

    // The start page is loaded before the walk starts from it, and the observer is set before
    // Walk.Start, so that the journal hears of the start itself.
    void Start(const QString& AFileName, IRMSItemWalkObserver* AObserver, int AStartPage = 1) {
        Browser.Navigate(ListURL(AStartPage));
        Browser.LoadRequested();
        Walk.SetObserver(AObserver);
        Walk.Start(AFileName);
    }

    // Runs the walk until it stops, or for ASteps steps; empty when it finished.
    QString RunToEnd(int ASteps = -1) {
        // The count is tested before it goes down: -1 never meets 0 on its way, 1 handles a single
        // document, and 0 handles none and just tells whether the walk has finished. The run state
        // comes before LoadRequested, so no page is loaded for a walk that has stopped.
        while (ASteps-- != 0 && Walk.RunState() == TRMSItemWalk::TRunState::Running &&
               Browser.LoadRequested())
            Walk.DocumentComplete();
        if (Walk.RunState() != TRMSItemWalk::TRunState::Finished)
            return u"the walk did not finish: %1"_s.arg(Walk.Reason());
        return QString();
    }

    // Walk works on the two lists and the browser, so they are declared before it: made first,
    // destroyed last.
    TURLList ItemListPageURLList;
    TURLList ItemPageURLList;
    TFakeWebBrowser Browser;
    TRMSItemWalk Walk;
};

// The core's file calls, each one that changes the disk followed by a copy of
// the simulator's folders.
class TCrashSimulator::TCalls final : public TSystemFileCalls {
public:
    // Each override makes the real call first and takes the copy after it, and only when the call
    // succeeded: a snapshot shows the disk as that call left it, and its index serves as the
    // number of the call.
    explicit TCalls(TCrashSimulator& ASimulator) : FSimulator(ASimulator) {}

    int Open(const char* APath, int AFlags, mode_t AMode) override {
        const int Handle = TSystemFileCalls::Open(APath, AFlags, AMode);
        // An open that neither creates nor truncates changes nothing. One with O_CREAT on a file
        // that exists gives a copy equal to the one before, which TStates later drops as already
        // seen.
        if (Handle >= 0 && (AFlags & (O_CREAT | O_TRUNC)))
            FSimulator.Snap();
        return Handle;
    }
    ssize_t Write(int AHandle, const void* AData, size_t ALength) override {
        // A short write counts too, as the copy is read back from the disk and not taken from
        // AData.
        return Changed(AHandle, TSystemFileCalls::Write(AHandle, AData, ALength));
    }
    ssize_t PWrite(int AHandle, const void* AData, size_t ALength, off_t AAt) override {
        return Changed(AHandle, TSystemFileCalls::PWrite(AHandle, AData, ALength, AAt));
    }
    int FTruncate(int AHandle, off_t ALength) override {
        return int(Changed(AHandle, TSystemFileCalls::FTruncate(AHandle, ALength)));
    }
    // A sync changes no bytes, so it makes no snapshot: it is noted against the latest one.
    int FSync(int AHandle) override { return Synced(AHandle, TSystemFileCalls::FSync(AHandle)); }
    int FDataSync(int AHandle) override {
        return Synced(AHandle, TSystemFileCalls::FDataSync(AHandle));
    }
    int Rename(const char* AFrom, const char* ATo) override {
        return Named(TSystemFileCalls::Rename(AFrom, ATo));
    }
    int RenameAt2(const char* AFrom, const char* ATo, unsigned AFlags) override {
        return Named(TSystemFileCalls::RenameAt2(AFrom, ATo, AFlags));
    }
    int Unlink(const char* APath) override {
        const int Result = TSystemFileCalls::Unlink(APath);
        // The first removal of the walk's own journal is the moment the program forgets the walk.
        // FForgottenAt becomes the index of the first snapshot without the journal; SIZE_MAX means
        // that it has not happened yet, so later removals leave it alone.
        if (Result == 0 && FSimulator.FRecording &&
            QFile::decodeName(APath) ==
                TWalkJournal::JournalPath(FSimulator.FFolder, FSimulator.FOutputFile) &&
            FSimulator.FForgottenAt == SIZE_MAX) {
            FSimulator.Snap();
            FSimulator.FForgottenAt = FSimulator.FSnapshots.size() - 1;
            // Returns here because the copy has been taken: Named would take a second one of the
            // same call.
            return Result;
        }
        return Named(Result);
    }
    int Link(const char* AFrom, const char* ATo) override {
        return Named(TSystemFileCalls::Link(AFrom, ATo));
    }
    int MkDir(const char* APath, mode_t AMode) override {
        return Named(TSystemFileCalls::MkDir(APath, AMode));
    }

private:
    // The calls know a handle and no name, so fstat supplies the inode. It goes into the
    // snapshot's Written, by which KillStates finds the file whose write it can cut short.
    ssize_t Changed(int AHandle, ssize_t AResult) {
        struct stat Status;
        if (AResult >= 0 && ::fstat(AHandle, &Status) == 0)
            FSimulator.Snap(quint64(Status.st_ino));
        return AResult;
    }
    // For calls that change names and not bytes. No inode is passed on, so KillStates does not
    // look for a write to cut in them.
    int Named(int AResult) {
        if (AResult == 0)
            FSimulator.Snap();
        return AResult;
    }
    int Synced(int AHandle, int AResult) {
        if (AResult == 0)
            FSimulator.Synced(AHandle);
        return AResult;
    }

    TCrashSimulator& FSimulator;
};

// The journal as the walk's observer, marking the calls that end a step or
// announce a line.
class TCrashSimulator::TRecorder final : public IRMSItemWalkObserver {
public:
    // Every call goes to the journal first and is marked afterwards, so the mark lands on the last
    // snapshot the journal's own file calls made, with the record already in it. ForeignStates
    // changes files at marked snapshots only, where the program is between two actions.
    TRecorder(TCrashSimulator& ASimulator, TWalkJournal& AJournal)
        : FSimulator(ASimulator), FJournal(AJournal) {}

    void WalkStarting(const QString& AFileName) override { FJournal.WalkStarting(AFileName); }
    void WalkStarted(const QString& AFileName, const QString& AStartURL, const QString& ALocaleName,
                     qint64 AFileLength) override {
        FJournal.WalkStarted(AFileName, AStartURL, ALocaleName, AFileLength);
        Mark(true, false);
    }
    void LinksEntered(const TURLArray& AItemListPageURLs, const TURLArray& AItemPageURLs) override {
        FJournal.LinksEntered(AItemListPageURLs, AItemPageURLs);
    }
    void LinePending(QByteArrayView ALine) override {
        FJournal.LinePending(ALine);
        Mark(false, true);
    }
    void LineWritten(qint64 AFileLength, QByteArrayView ALine) override {
        FJournal.LineWritten(AFileLength, ALine);
        // The line is in the file but its URL is not finished yet, so this moment counts as
        // pending, as the one before the write does.
        Mark(false, true);
    }
    void URLFinished(TURLKind AKind, const QString& AURL) override {
        FJournal.URLFinished(AKind, AURL);
        Mark(true, false);
    }
    void ItemSkipped(const QString& AURL) override { FJournal.ItemSkipped(AURL); }
    bool Settle(TURLKind AKind, const QString& AURL) override {
        return FJournal.Settle(AKind, AURL);
    }
    // As whoever finishes a walk does.
    void WalkFinished() override { TExportFinish::Finish(FJournal); }

private:
    void Mark(bool AStepEnd, bool APending) {
        if (FSimulator.FSnapshots.empty())
            return;
        // Both flags are overwritten: when two calls mark the same snapshot, the later one
        // decides.
        FSimulator.FSnapshots.back().StepEnd = AStepEnd;
        FSimulator.FSnapshots.back().Pending = APending;
    }

    TCrashSimulator& FSimulator;
    TWalkJournal& FJournal;
};

// The journal as the observer of a walk that is cut off after its last step,
// or, with AFinish, of a walk that finishes as whoever finishes a walk does.
class TJournalOnly final : public IRMSItemWalkObserver {
public:
    explicit TJournalOnly(TWalkJournal& AJournal, bool AFinish = false)
        : FJournal(AJournal), FFinish(AFinish) {}
    void WalkStarting(const QString& AFileName) override { FJournal.WalkStarting(AFileName); }
    void WalkStarted(const QString& AFileName, const QString& AStartURL, const QString& ALocaleName,
                     qint64 AFileLength) override {
        FJournal.WalkStarted(AFileName, AStartURL, ALocaleName, AFileLength);
    }
    void LinksEntered(const TURLArray& AItemListPageURLs, const TURLArray& AItemPageURLs) override {
        FJournal.LinksEntered(AItemListPageURLs, AItemPageURLs);
    }
    void LinePending(QByteArrayView ALine) override { FJournal.LinePending(ALine); }
    void LineWritten(qint64 AFileLength, QByteArrayView ALine) override {
        FJournal.LineWritten(AFileLength, ALine);
    }
    void URLFinished(TURLKind AKind, const QString& AURL) override {
        FJournal.URLFinished(AKind, AURL);
    }
    void WalkFinished() override {
        // Without AFinish the journal stays behind as a walk that still waits, even if the walk
        // itself came to its end.
        if (FFinish)
            TExportFinish::Finish(FJournal);
    }

private:
    TWalkJournal& FJournal;
    bool FFinish;
};

TCrashSimulator::TCrashSimulator(int AItems, int AListPages, TPath APath, unsigned ALife)
    : FItems(AItems), FListPages(AListPages), FPath(APath), FLife(ALife),
      FCollation(std::make_shared<const TURLCollation>(u"C"_s)),
      FDir(QDir(u"/dev/shm"_s).exists() ? u"/dev/shm/orvanta-crash-XXXXXX"_s
                                        : QDir::tempPath() + u"/orvanta-crash-XXXXXX"_s) {
    // The states are made here, not by the file system: a folder in memory spares
    // thousands of writes to the disk.
    FPages = Pages(1);
    FRoot = FDir.path();
    FFolder = FDir.filePath(Walks);
    FTarget = FDir.filePath(u"items.csv"_s);
    // In the window the walk writes the user's file itself. An export writes a part file beside
    // it, and the target changes only when the export is finished. The checks therefore look at
    // FOutputFile while a walk is under way and at FTarget for the result.
    FOutputFile = FPath == TPath::Window ? FTarget : ExportPartFile(FTarget);
    FOutputName = QFileInfo(FOutputFile).fileName();
    // The second walk writes into the same folder and keeps its journal among the same journals,
    // so the two could disturb each other if they shared more than they should.
    FBesideName = u"beside.csv"_s;
    FBesideFile = FDir.filePath(FBesideName);
}

TCrashSimulator::~TCrashSimulator() = default;

TCrashSimulator::TPages TCrashSimulator::Pages(int AGeneration) const {
    // The older shop lacks the newest item: a walk that goes on from its list
    // pages leaves that item out.
    const int Items = AGeneration == 0 ? FItems - 1 : FItems;
    TPages Pages;
    for (int Page = 1; Page <= FListPages; ++Page) {
        // Each page links back to page 1 as well as on to the next, so a walk that starts at page
        // 2, as the earlier walk in Record does, still reaches the items of page 1.
        QStringList Links{ListURL(1)};
        if (Page < FListPages)
            Links.append(ListURL(Page + 1));
        Pages.push_back(
            {ListURL(Page),
             std::make_shared<const TDocument>(MakeHTMLDocument(
                 ListURL(Page), ListHTML(Links, ItemsOfPage(Page, Items, FListPages))))});
    }
    for (int Id = 1; Id <= Items; ++Id)
        Pages.push_back({ItemURL(Id), std::make_shared<const TDocument>(MakeItemDocument(
                                          ItemURL(Id), CrashItem(Id, AGeneration)))});
    return Pages;
}

// "walks/x" gives "walks" and "items.csv" gives the empty string, the same names that Folders
// returns.
QString TCrashSimulator::FolderOf(const QString& AName) {
    const qsizetype Slash = AName.lastIndexOf(u'/');
    return Slash < 0 ? QString() : AName.first(Slash);
}

// Relative to the root, the empty name being the root itself. Take looks into these folders and no
// deeper, and names and syncs are tracked for each of them apart, as a file system may bring one
// folder's names to the disk before another's.
std::vector<QString> TCrashSimulator::Folders() const {
    return {QString(), Walks};
}

// Reads the whole disk state. Names and bytes are kept apart by inode, so that a rename shows as
// the same inode under a new name, and a hard link as two names with one content.
TCrashSimulator::TSnapshot TCrashSimulator::Take() const {
    TSnapshot Snapshot;
    const TSnapshot* const Before = FSnapshots.empty() ? nullptr : &FSnapshots.back();
    for (const QString& Folder : Folders()) {
        const QDir Dir(Folder.isEmpty() ? FRoot : FRoot + u'/' + Folder);
        for (const QFileInfo& Entry :
             Dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            struct stat Status;
            // lstat does not follow a symbolic link, so links and anything else that is not a
            // regular file stay out of the snapshot.
            if (::lstat(QFile::encodeName(Entry.filePath()).constData(), &Status) != 0 ||
                !S_ISREG(Status.st_mode))
                continue;
            const QString Name =
                Folder.isEmpty() ? Entry.fileName() : Folder + u'/' + Entry.fileName();
            const auto Inode = quint64(Status.st_ino);
            Snapshot.Names[Name] = Inode;
            // A second name of an inode already read: its bytes are there.
            if (Snapshot.Contents.count(Inode))
                continue;
            QFile File(Entry.filePath());
            QByteArray Bytes = File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
            // Shared with the version before when unchanged.
            if (Before) {
                const auto Was = Before->Contents.find(Inode);
                if (Was != Before->Contents.end() && Was->second == Bytes)
                    Bytes = Was->second;
            }
            Snapshot.Contents[Inode] = Bytes;
        }
    }
    return Snapshot;
}

// Does nothing outside a recording, so the walks that Check runs later add nothing to the
// snapshots.
void TCrashSimulator::Snap(quint64 AWritten) {
    if (!FRecording)
        return;
    TSnapshot Snapshot = Take();
    Snapshot.Written = AWritten;
    FSnapshots.push_back(std::move(Snapshot));
}

// Notes that what the latest snapshot holds has reached the disk: a file's sync covers its bytes,
// a folder's sync covers the names in it. A file's sync says nothing about its name here, which is
// why NamesUndoneStates can take back the name of a file whose bytes are synced.
void TCrashSimulator::Synced(int AHandle) {
    if (!FRecording || FSnapshots.empty())
        return;
    struct stat Status;
    if (::fstat(AHandle, &Status) != 0)
        return;
    const size_t At = FSnapshots.size() - 1;
    if (!S_ISDIR(Status.st_mode)) {
        FFileSyncs[quint64(Status.st_ino)].push_back(At);
        return;
    }
    // A handle on a folder carries no path, so the folder is recognised by inode and device
    // together. A sync of a folder outside the two is ignored.
    for (const QString& Folder : Folders()) {
        struct stat Named;
        const QString Path = Folder.isEmpty() ? FRoot : FRoot + u'/' + Folder;
        if (::stat(QFile::encodeName(Path).constData(), &Named) == 0 &&
            Named.st_ino == Status.st_ino && Named.st_dev == Status.st_dev)
            FFolderSyncs[Folder].push_back(At);
    }
}

std::map<QString, QByteArray> TCrashSimulator::Files() const {
    std::map<QString, QByteArray> Files;
    const TSnapshot Now = Take();
    for (const auto& [Name, Inode] : Now.Names)
        Files[Name] = Now.Contents.at(Inode);
    return Files;
}

// Keeps each content the export's target has had as a hard link in a folder of its own, so that
// Put can bring back the very same file and not merely one with equal bytes. In the window the
// target is the output file, which Put rewrites in place, so there is nothing to keep.
void TCrashSimulator::KeepTarget() const {
    const QFileInfo Target(FTarget);
    if (FPath != TPath::Export || !Target.isFile() || Target.isSymLink())
        return;
    const QByteArray Bytes = ReadFile(FTarget);
    if (FKeptTargets.count(Bytes) != 0)
        return;
    if (!FKeptDir)
        FKeptDir = std::make_unique<QTemporaryDir>(QFileInfo(FRoot).absolutePath() +
                                                   u"/orvanta-kept-XXXXXX"_s);
    const QString Kept = FKeptDir->filePath(QString::number(FKeptTargets.size()));
    // If the link fails nothing is noted, and Put writes the bytes as a new file.
    if (::link(QFile::encodeName(FTarget).constData(), QFile::encodeName(Kept).constData()) == 0)
        FKeptTargets[Bytes] = Kept;
}

// Makes the disk hold exactly AFiles, whatever an earlier check left there. Returns what went
// wrong, or nothing. Names in AFiles are relative to the root.
QString TCrashSimulator::Put(const std::map<QString, QByteArray>& AFiles) const {
    // Has to come first: the target is about to be removed, and its inode would go with it.
    KeepTarget();
    if (!QDir(FFolder).removeRecursively() || !QDir().mkpath(FFolder))
        return u"cannot empty the folder %1"_s.arg(FFolder);
    // The walks' files are written again in place: the same file the journal
    // names, as after a real cut, so that a pick-up does not record another
    // file's identity in each state and the rests of the walks are shared.
    const auto InPlace = [&](const QString& AName) {
        return (AName == FOutputName || AName == FBesideName) && AFiles.count(AName) != 0;
    };
    for (const QFileInfo& Entry : QDir(FRoot).entryInfoList(QDir::Files | QDir::Hidden)) {
        // isFile follows symbolic links, hence the separate test: writing through a link left
        // under the output's name would change some other file.
        if (!Entry.isSymLink() && InPlace(Entry.fileName()) && Entry.isFile())
            continue;
        if (!QFile::remove(Entry.filePath()))
            return u"cannot remove %1"_s.arg(Entry.filePath());
    }
    const QString TargetName = QFileInfo(FTarget).fileName();
    for (const auto& [Name, Bytes] : AFiles) {
        // Only the target may come back as a kept file. When the link cannot be made, the bytes
        // are written below, under a name that is free by now, so the kept file itself is never
        // written into.
        const auto Kept = Name == TargetName ? FKeptTargets.find(Bytes) : FKeptTargets.end();
        if (Kept != FKeptTargets.end() &&
            ::link(QFile::encodeName(Kept->second).constData(),
                   QFile::encodeName(FRoot + u'/' + Name).constData()) == 0)
            continue;
        if (!WriteBytes(FRoot + u'/' + Name, Bytes))
            return u"cannot write %1"_s.arg(Name);
    }
    return QString();
}

// Runs the walk once with every file call recorded, then works out what the state makers and
// checks need from it. On false FError holds the reason and the recorded data must not be used.
bool TCrashSimulator::Record() {
    FSnapshots.clear();
    FFileSyncs.clear();
    FFolderSyncs.clear();
    FForgottenAt = FNextStartAt = SIZE_MAX;
    FRests.clear();
    FBesideVerdicts.clear();
    if (const QString Error = Put({}); !Error.isEmpty()) {
        FError = Error;
        return false;
    }
    // The file held an older export, longer than the walk's first pages.
    FOld = TRMSItemPageList::HeaderBytes();
    // The size is tested before each line, so the file ends with the whole line that passes twelve
    // pages. The line breaks inside the quoted field keep a search for line ends from being a
    // search for records.
    for (int Line = 1; FOld.size() < 12 * PageSize; ++Line)
        FOld += u"\"old-%1\",\"前回\r\nの品\",%1\r\n"_s.arg(Line).toUtf8();
    FKeptTargets.clear();
    if (!WriteBytes(FTarget, FOld)) {
        FError = u"cannot write %1"_s.arg(FTarget);
        return false;
    }
    KeepTarget();
    try {
        // Runs before the recording begins: its calls make no snapshots, and its files are simply
        // part of the state at index 0. The block's end lets its journal go before the recorded
        // walk locks the same file.
        if (FLife & EarlierJournal) {
            // An earlier walk of an older shop into the same file, from another
            // start page, cut off half way: its journal waits to be picked up.
            TRun Earlier(Pages(0), FCollation);
            const std::unique_ptr<TWalkJournal> Journal = TWalkJournal::Lock(FFolder, FOutputFile);
            if (FPath == TPath::Export)
                Journal->SetTargetFile(FTarget);
            TJournalOnly Observer(*Journal);
            Earlier.Start(FOutputFile, &Observer, 2);
            // Cut off once it has read every list page and one item more.
            for (int Step = 0; Step < 4 * FItems && Earlier.ItemListPageURLList.WaitingCount() > 0;
                 ++Step)
                Earlier.RunToEnd(1);
            Earlier.RunToEnd(1);
        }
        // Before the walk: everything on the disk.
        FRecording = true;
        // Snapshot 0 counts as synced in full, every inode and every folder. No state can
        // therefore reach back to before the walk, and NameVersions finds at least one sync for
        // each folder.
        Snap();
        for (const auto& [Inode, Bytes] : FSnapshots.front().Contents)
            FFileSyncs[Inode].push_back(0);
        for (const QString& Folder : Folders())
            FFolderSyncs[Folder].push_back(0);

        TCalls Calls(*this);
        IFileCalls* const Before = SetFileCalls(&Calls);
        // Puts the old file calls back and ends the recording on every way out, by return or by
        // exception. Calls is declared before the guard and so outlives it: the core is never left
        // with a pointer to an object that is gone.
        const auto Restore = qScopeGuard([&] {
            SetFileCalls(Before);
            FRecording = false;
        });
        {
            TRun Run(FPages, FCollation);
            std::unique_ptr<TWalkJournal> Journal = TWalkJournal::Lock(FFolder, FOutputFile);
            if (FPath == TPath::Export)
                Journal->SetTargetFile(FTarget);
            auto Recorder = std::make_unique<TRecorder>(*this, *Journal);
            Run.Start(FOutputFile, Recorder.get());
            // The walk beside, declared so that its walk goes before its journal.
            std::unique_ptr<TWalkJournal> BesideJournal;
            std::unique_ptr<TJournalOnly> BesideObserver;
            std::unique_ptr<TRun> Beside;
            // One step for each page of the shop. With 12 items on 3 list pages that is 15: the
            // walk beside starts at step 5 and the stop comes at step 7. The loop allows four
            // times as many steps, so a walk that goes round in circles ends as an error.
            const int Steps = FItems + FListPages;
            for (int Step = 0;
                 Step < 4 * Steps && Run.Walk.RunState() == TRMSItemWalk::TRunState::Running;
                 ++Step) {
                if ((FLife & WalkBeside) && Step == Steps / 3) {
                    BesideJournal = TWalkJournal::Lock(FFolder, FBesideFile);
                    BesideObserver = std::make_unique<TJournalOnly>(*BesideJournal, true);
                    Beside = std::make_unique<TRun>(FPages, FCollation);
                    Beside->Start(FBesideFile, BesideObserver.get());
                }
                if ((FLife & StoppedAndPickedUp) && Step == Steps / 2) {
                    // 停止 lets the journal go; 続行 finds it and goes on from it.
                    Run.Walk.Stop();
                    // The recorder refers to the journal, so it goes first. The walk keeps a
                    // pointer to the old recorder until SetObserver below; it must not take a step
                    // in between.
                    Recorder.reset();
                    Journal.reset();
                    Journal = TWalkJournal::Find(FFolder, FOutputFile);
                    if (!Journal) {
                        FError = u"停止 left no walk to pick up"_s;
                        return false;
                    }
                    // Fills the two URL lists of the same run with what the journal says is done
                    // and still waiting. False means that nothing waits, which half way through
                    // the shop can only be an error.
                    if (!Journal->Resume(Run.ItemListPageURLList, Run.ItemPageURLList)) {
                        FError = u"停止 half way left nothing waiting"_s;
                        return false;
                    }
                    Recorder = std::make_unique<TRecorder>(*this, *Journal);
                    Run.Walk.SetObserver(Recorder.get());
                    Run.Walk.Resume(FOutputFile, Journal->SkippedURLs(), Journal->StartURL());
                }
                Run.RunToEnd(1);
                // The two walks take turns, one document each, so that their file calls alternate
                // in the snapshots and a cut can strike one while the other is under way.
                if (Beside && Beside->Walk.RunState() == TRMSItemWalk::TRunState::Running)
                    Beside->RunToEnd(1);
            }
            // Takes no step: it just turns a walk that stopped early into an error.
            FError = Run.RunToEnd(0);
            if (FError.isEmpty() && Beside)
                FError = Beside->RunToEnd();
            if (!FError.isEmpty())
                return false;
            if (Beside)
                FBesideReference = ReadFile(FBesideFile);
        }
        // The target and not the output file: for an export the part file has become the target by
        // now. Every later check compares with these bytes.
        FReference = Files()[QFileInfo(FTarget).fileName()];
        // Both walks read the same pages, so their files have to be equal byte for byte.
        if ((FLife & WalkBeside) && FBesideReference != FReference) {
            FError = u"the walk beside did not write the shop's file"_s;
            return false;
        }
        // Today's finished file is kept as yesterday's was, before the next start can touch it.
        KeepTarget();
        // The next 開始, cut off once it has begun.
        FNextStartAt = FSnapshots.size();
        TRun Next(FPages, FCollation);
        const std::unique_ptr<TWalkJournal> Journal = TWalkJournal::Lock(FFolder, FOutputFile);
        if (FPath == TPath::Export)
            Journal->SetTargetFile(FTarget);
        TRecorder Recorder(*this, *Journal);
        Next.Start(FOutputFile, &Recorder);
        Next.RunToEnd(2);
    } catch (const EOrvantaError& AError) {
        FError = AError.Message();
        return false;
    }
    // Calls before the walk changed its file or journal (the lock on the file's
    // identity) leave the earlier state, whose next start is not this walk's.
    const QString JournalName =
        Walks + u'/' + QFileInfo(TWalkJournal::JournalPath(FFolder, FOutputFile)).fileName();
    // The output file and its journal by their bytes, without inodes: a file replaced by an equal
    // one counts as no change.
    const auto Own = [&](const TSnapshot& ASnapshot) {
        std::map<QString, QByteArray> Files;
        for (const auto& [Name, Inode] : ASnapshot.Names) {
            if (Name == FOutputName || Name == JournalName)
                Files[Name] = ASnapshot.Contents.at(Inode);
        }
        return Files;
    };
    // Starts at 1, so there is a snapshot before every call that the state makers look at, and At
    // - 1 is a valid index throughout.
    FFirstCall = 1;
    while (FFirstCall < FSnapshots.size() && Own(FSnapshots[FFirstCall]) == Own(FSnapshots[0]))
        ++FFirstCall;
    if (FForgottenAt == SIZE_MAX) {
        FError = u"the walk's finish did not remove its journal"_s;
        return false;
    }
    // For each item its line's bytes and where they start in the reference file. The starts are
    // filled in further down, once the order of the lines is known.
    FLines.clear();
    qint64 At = TRMSItemPageList::HeaderBytes().size();
    for (int Id = 1; Id <= FItems; ++Id)
        FLines.push_back({0, CrashItem(Id, 1).ToCSV().toUtf8() + "\r\n"});
    std::vector<std::pair<qint64, int>> Order;
    // The walk need not write the items in the order of their numbers, so the lines are sorted by
    // where they were found. A missing line has the place -1, sorts to the front and fails the
    // first comparison below.
    for (int Id = 1; Id <= FItems; ++Id)
        Order.push_back({FReference.indexOf(FLines[size_t(Id - 1)].second), Id});
    std::sort(Order.begin(), Order.end());
    for (const auto& [Start, Id] : Order) {
        // The lines have to follow each other without a gap from the header to the end. With a
        // header of 60 bytes and lines of 900 and 500, the starts are 60 and 960 and the file must
        // end at 1460.
        if (Start != At) {
            FError = u"item %1's line is not where the walk wrote it"_s.arg(Id);
            return false;
        }
        FLines[size_t(Id - 1)].first = Start;
        At += FLines[size_t(Id - 1)].second.size();
    }
    if (At != FReference.size()) {
        FError = u"the finished file holds more than the walk's lines"_s;
        return false;
    }
    return true;
}

// The items whose lines stand complete at the very place where the uninterrupted walk wrote them.
// A torn or changed line does not count, nor does one that has moved.
std::set<int> TCrashSimulator::LinesIn(const QByteArray& AFile) const {
    std::set<int> Ids;
    for (int Id = 1; Id <= FItems; ++Id) {
        const auto& [Start, Line] = FLines[size_t(Id - 1)];
        // The start is limited to the file's size, as sliced may not begin past the end: for a
        // shorter file it gives an empty view, which no line matches.
        if (QByteArrayView(AFile).sliced(std::min<qint64>(Start, AFile.size())).startsWith(Line))
            Ids.insert(Id);
    }
    return Ids;
}

// The indexes of the snapshots whose bytes of this inode a power cut after call AAt may leave on
// the disk, oldest first. Synced after call 4 and written in calls 6 and 9, a file gives 4, 6 and
// 9 for AAt 10: the last entry holds the newest bytes even if its index is below AAt. There is
// always at least one entry.
std::vector<size_t> TCrashSimulator::Versions(quint64 AInode, size_t AAt) const {
    // From its last sync on; a file never synced from before it was made (empty).
    size_t From = 0;
    bool Synced = false;
    if (const auto Syncs = FFileSyncs.find(AInode); Syncs != FFileSyncs.end()) {
        // The syncs were noted in rising order, so the last one that is not after AAt stays.
        for (const size_t At : Syncs->second) {
            if (At <= AAt) {
                From = At;
                Synced = true;
            }
        }
    }
    if (!Synced) {
        From = AAt;
        while (From > 0 && FSnapshots[From - 1].Contents.count(AInode))
            --From;
        if (From > 0)
            --From; // before it was made: no bytes
    }
    std::vector<size_t> Calls;
    const QByteArray* Last = nullptr;
    for (size_t At = From; At <= AAt; ++At) {
        const auto Found = FSnapshots[At].Contents.find(AInode);
        // Before it was made the inode has no entry. At the starting index that counts as a
        // version without bytes; later on, a snapshot in which no name leads to the inode is
        // passed over.
        if (Found == FSnapshots[At].Contents.end() && At != From)
            continue;
        const QByteArray* const Now =
            Found == FSnapshots[At].Contents.end() ? nullptr : &Found->second;
        // Only calls that changed this file give a version; the calls for other files in between
        // would repeat the same bytes.
        if (!Last || !Now || *Now != *Last)
            Calls.push_back(At);
        Last = Now;
    }
    return Calls;
}

// Like Versions, for the names in one folder: the one at its last sync first, then each change up
// to AAt. A rename over a file that exists is a change too, as the name then leads to another
// inode. The last entry always holds the names as they are after AAt.
std::vector<size_t> TCrashSimulator::NameVersions(const QString& AFolder, size_t AAt) const {
    size_t From = 0;
    for (const size_t At : FFolderSyncs.at(AFolder)) {
        if (At <= AAt)
            From = At;
    }
    const auto NamesIn = [&](size_t AAtCall) {
        TNames Names;
        for (const auto& [Name, Inode] : FSnapshots[AAtCall].Names) {
            if (FolderOf(Name) == AFolder)
                Names[Name] = Inode;
        }
        return Names;
    };
    std::vector<size_t> Calls{From};
    TNames Last = NamesIn(From);
    for (size_t At = From + 1; At <= AAt; ++At) {
        TNames Now = NamesIn(At);
        if (Now != Last)
            Calls.push_back(At);
        Last = std::move(Now);
    }
    return Calls;
}

template <typename TPick>
std::map<QString, QByteArray>
TCrashSimulator::Compose(size_t AAt, const std::map<QString, size_t>& ANamesAt, TPick APick) const {
    std::map<QString, QByteArray> Files;
    for (const QString& Folder : Folders()) {
        const auto Undone = ANamesAt.find(Folder);
        const size_t NamesAt = Undone == ANamesAt.end() ? AAt : Undone->second;
        for (const auto& [Name, Inode] : FSnapshots[NamesAt].Names) {
            if (FolderOf(Name) == Folder)
                Files[Name] = APick(Inode);
        }
    }
    return Files;
}

// The bytes after call AAt or, if no name leads to the inode at that point, the last ones seen
// before it. Older names need this: they may lead to a file that has been removed since. An inode
// not seen up to then gives no bytes.
QByteArray TCrashSimulator::ContentAt(quint64 AInode, size_t AAt) const {
    // Counts down from AAt to 0 inclusive; testing before the decrement keeps the unsigned index
    // from running below zero.
    for (size_t At = AAt + 1; At-- > 0;) {
        const auto Found = FSnapshots[At].Contents.find(AInode);
        if (Found != FSnapshots[At].Contents.end())
            return Found->second;
    }
    return QByteArray();
}

TCrashSimulator::TState TCrashSimulator::MakeState(TKind AKind, const QString& AName, size_t AAt,
                                                   std::map<QString, QByteArray> AFiles) const {
    TState State;
    State.Kind = AKind;
    State.Name = AName;
    State.At = AAt;
    // Has to be done before AFiles is moved away. CheckWalk compares these items with what the
    // pick-up reads, to see which work was done twice.
    if (const auto Output = AFiles.find(FOutputName); Output != AFiles.end())
        State.LinesIn = LinesIn(Output->second);
    State.Files = std::move(AFiles);
    return State;
}

// States of one kind, each state once.
class TCrashSimulator::TStates final {
public:
    TStates(const TCrashSimulator& ASimulator, TKind AKind)
        : FSimulator(ASimulator), FKind(AKind) {}
    void Add(const QString& AName, size_t AAt, std::map<QString, QByteArray> AFiles) {
        // The key is taken before the files are moved. Of several calls that lead to equal files,
        // the first gives the state its name and index.
        if (FSeen.insert(Key(AFiles)).second)
            FStates.push_back(FSimulator.MakeState(FKind, AName, AAt, std::move(AFiles)));
    }
    std::vector<TState> Taken() { return std::move(FStates); }

private:
    const TCrashSimulator& FSimulator;
    TKind FKind;
    std::vector<TState> FStates;
    std::unordered_set<QByteArray> FSeen;
};

// What a process killed at any moment leaves. The system still holds every write it had accepted,
// so syncs play no part: each state is the disk after a whole call, or with the last write cut
// short.
std::vector<TCrashSimulator::TState> TCrashSimulator::KillStates() const {
    TStates States(*this, TKind::Kill);
    const auto Add = [&](const QString& AName, size_t AAt, std::map<QString, QByteArray> AFiles) {
        States.Add(AName, AAt, std::move(AFiles));
    };
    for (size_t At = FFirstCall; At < FSnapshots.size(); ++At) {
        const auto Now = [&](quint64 AInode) { return ContentAt(AInode, At); };
        Add(u"kill after call %1"_s.arg(At), At, Compose(At, {}, Now));
        // The write under way cut: its first bytes, half, all but the last, and
        // up to each line end inside it.
        const quint64 Written = FSnapshots[At].Written;
        if (Written == 0)
            continue;
        const QByteArray Before = ContentAt(Written, At - 1);
        const QByteArray After = ContentAt(Written, At);
        // Only writes that add at least two bytes to the end are cut. One byte cannot be split,
        // and a change inside the file or a shortening is taken as done whole.
        if (After.size() <= Before.size() + 1 || !After.startsWith(Before))
            continue;
        const qsizetype Length = After.size() - Before.size();
        // An addition of 900 bytes is cut after 1, 450 and 899. For one of 2 bytes all three are
        // 1, and the set keeps a single cut.
        std::set<qsizetype> Cuts{1, Length / 2, Length - 1};
        // Line ends mean something in the output file only.
        const auto Output = FSnapshots[At].Names.find(FOutputName);
        const bool IntoOutput = Output != FSnapshots[At].Names.end() && Output->second == Written;
        for (qsizetype End = IntoOutput ? After.indexOf("\r\n", Before.size()) : -1;
             End >= 0 && End + 2 < After.size(); End = After.indexOf("\r\n", End + 2))
            Cuts.insert(End + 2 - Before.size());
        for (const qsizetype Cut : Cuts) {
            Add(u"kill in call %1 after %2 of its %3 bytes"_s.arg(At).arg(Cut).arg(Length), At,
                Compose(At, {}, [&](quint64 AInode) {
                    return AInode == Written ? After.left(Before.size() + Cut) : Now(AInode);
                }));
        }
    }
    return States.Taken();
}

// One file as a power cut may leave it: a size from one of its possible versions, and each page
// from a version drawn apart from the size. All draws come from the caller's generator, so a seed
// gives the same states again.
QByteArray TCrashSimulator::DrawnBytes(quint64 AInode, size_t AAt, std::mt19937_64& ARandom) const {
    const std::vector<size_t> Older = Versions(AInode, AAt);
    QByteArray Bytes(ContentAt(AInode, Older[ARandom() % Older.size()]).size(), '\0');
    for (qsizetype Page = 0; Page * PageSize < Bytes.size(); ++Page) {
        // Mostly the newest version, as most pages reach the disk.
        const size_t From = ARandom() % 2 ? AAt : Older[ARandom() % Older.size()];
        Bytes = WithPage(Bytes, ContentAt(AInode, From), Page);
    }
    return Bytes;
}

std::vector<TCrashSimulator::TState>
TCrashSimulator::PowerCutStates(std::uint64_t ASeed, int ASamples, bool AEvery) const {
    TStates States(*this, TKind::PowerCut);
    const auto Add = [&](const QString& AName, size_t AAt, std::map<QString, QByteArray> AFiles) {
        States.Add(AName, AAt, std::move(AFiles));
    };
    for (size_t At = FFirstCall; AEvery && At < FSnapshots.size(); ++At) {
        for (const auto& [Name, Inode] : FSnapshots[At].Names) {
            const std::vector<size_t> Older = Versions(Inode, At);
            // With a single version the file's bytes are all on the disk, and nothing can be lost.
            if (Older.size() < 2)
                continue;
            const QByteArray Current = ContentAt(Inode, At);
            const auto With = [&](const QByteArray& ABytes) {
                return Compose(At, {}, [&, Inode = Inode](quint64 AInode) {
                    return AInode == Inode ? ABytes : ContentAt(AInode, At);
                });
            };
            // One page at an older version; the rest and the size as they are.
            for (qsizetype Page = 0; Page * PageSize < Current.size(); ++Page) {
                for (const size_t Version : Older) {
                    // A page from the newest version changes nothing. Where an equal version has
                    // another index, TStates drops the repeated state.
                    if (Version != At)
                        Add(u"power cut after call %1: %2 page %3 as after call %4"_s.arg(At)
                                .arg(Name)
                                .arg(Page)
                                .arg(Version),
                            At, With(WithPage(Current, ContentAt(Inode, Version), Page)));
                }
            }
            // An older size, the pages as they are now.
            for (const size_t Version : Older) {
                Add(u"power cut after call %1: %2 as long as after call %3"_s.arg(At).arg(Name).arg(
                        Version),
                    At, With(AtSize(Current, ContentAt(Inode, Version).size())));
            }
            // A size at a page's end inside a write.
            for (size_t Version = 1; Version < Older.size(); ++Version) {
                const qsizetype From = ContentAt(Inode, Older[Version - 1]).size();
                const qsizetype To = ContentAt(Inode, Older[Version]).size();
                // The first page end past the old size. With pages of 1000 bytes, say, a growth
                // from 2500 to 5200 gives 3000, 4000 and 5000. The old and new sizes themselves
                // were covered by the loop above.
                for (qsizetype End = (From / PageSize + 1) * PageSize; End < To; End += PageSize)
                    Add(u"power cut after call %1: %2 as long as byte %3, a page's end inside "
                        u"call %4's write"_s.arg(At)
                            .arg(Name)
                            .arg(End)
                            .arg(Older[Version]),
                        At, With(AtSize(Current, End)));
            }
        }
    }
    // The line's write stopped on disk at a page's end, and the journal lost the
    // record announcing that line: the file goes on after the last recorded line
    // with the beginning of a line no record tells of.
    const QString JournalName =
        Walks + u'/' + QFileInfo(TWalkJournal::JournalPath(FFolder, FOutputFile)).fileName();
    // Starts at 2 or later, so that there can be both a call that announced the line and one
    // before it.
    for (size_t At = std::max<size_t>(FFirstCall, 2); At < FSnapshots.size(); ++At) {
        const TSnapshot& Now = FSnapshots[At];
        const auto Output = Now.Names.find(FOutputName);
        const auto Journal = Now.Names.find(JournalName);
        // Only calls that wrote to the output file matter here, with its journal there to lose a
        // record.
        if (Output == Now.Names.end() || Journal == Now.Names.end() ||
            Now.Written != Output->second)
            continue;
        const QByteArray Before = ContentAt(Output->second, At - 1);
        const QByteArray After = ContentAt(Output->second, At);
        size_t Announced = At;
        // Goes back to the call that last changed the journal. With the line written in call 22
        // and the journal last changed in call 20, Announced becomes 20, and the journal without
        // its latest record is the one after call 19.
        while (Announced > 1 &&
               ContentAt(Journal->second, Announced) == ContentAt(Journal->second, Announced - 1))
            --Announced;
        // The journal's first possible version is the one at its last sync. If that already holds
        // the record, the record cannot be lost and the state cannot come about.
        const std::vector<size_t> JournalVersions = Versions(Journal->second, At);
        if (After.size() <= Before.size() || !After.startsWith(Before) || Announced <= 1 ||
            JournalVersions.front() > Announced - 1)
            continue;
        const QByteArray Unannounced = ContentAt(Journal->second, Announced - 1);
        const auto WithOutput = [&](const QByteArray& AOutput) {
            return Compose(At, {}, [&](quint64 AInode) {
                return AInode == Output->second    ? AOutput
                       : AInode == Journal->second ? Unannounced
                                                   : ContentAt(AInode, At);
            });
        };
        for (qsizetype End = (Before.size() / PageSize + 1) * PageSize; End < After.size();
             End += PageSize)
            Add(u"power cut after call %1: %2 as long as byte %3, a page's end inside the line, "
                u"the journal as after call %4"_s.arg(At)
                    .arg(FOutputName)
                    .arg(End)
                    .arg(Announced - 1),
                At, WithOutput(After.left(End)));
        // Or its size on disk and a page of it lost: zeros where the line was.
        for (qsizetype Page = Before.size() / PageSize; Page * PageSize < After.size(); ++Page)
            Add(u"power cut after call %1: %2 page %3 as before the line, the journal as after "
                u"call %4"_s.arg(At)
                    .arg(FOutputName)
                    .arg(Page)
                    .arg(Announced - 1),
                At, WithOutput(WithPage(After, Before, Page)));
    }
    // Each page and each size at a version drawn at random.
    std::mt19937_64 Random(ASeed);
    // The comparison of the sizes keeps the modulo below from dividing by zero when no call
    // changed the walk's files.
    for (int Sample = 0; Sample < ASamples && FSnapshots.size() > FFirstCall; ++Sample) {
        const size_t At = FFirstCall + Random() % (FSnapshots.size() - FFirstCall);
        Add(u"power cut, seed %1, sample %2"_s.arg(ASeed).arg(Sample), At,
            Compose(At, {}, [&](quint64 AInode) { return DrawnBytes(AInode, At, Random); }));
    }
    return States.Taken();
}

std::vector<TCrashSimulator::TState>
TCrashSimulator::NamesUndoneStates(std::uint64_t ASeed, int ASamples, bool AEvery) const {
    TStates States(*this, TKind::NamesUndone);
    const auto Add = [&](const QString& AName, size_t AAt, std::map<QString, QByteArray> AFiles) {
        States.Add(AName, AAt, std::move(AFiles));
    };
    const std::vector<QString> Each = Folders();
    for (size_t At = FFirstCall; AEvery && At < FSnapshots.size(); ++At) {
        std::vector<std::vector<size_t>> Choices;
        for (const QString& Folder : Each)
            Choices.push_back(NameVersions(Folder, At));
        // Every combination of the folders' versions but the one of now.
        std::vector<size_t> Pick(Each.size(), 0);
        for (;;) {
            std::map<QString, size_t> NamesAt;
            QStringList Told;
            for (size_t Folder = 0; Folder < Each.size(); ++Folder) {
                const size_t Version = Choices[Folder][Pick[Folder]];
                // The last version is the present one: it needs no entry, as Compose takes the
                // names as after AAt for folders it is not told about.
                if (Version == Choices[Folder].back())
                    continue;
                NamesAt[Each[Folder]] = Version;
                Told.append(u"%1 as after call %2"_s
                                .arg(Each[Folder].isEmpty() ? u"the file's folder"_s : Each[Folder])
                                .arg(Version));
            }
            if (!NamesAt.empty())
                Add(u"power cut after call %1: names of %2"_s.arg(At).arg(Told.join(u", "_s)), At,
                    Compose(At, NamesAt, [&](quint64 AInode) { return ContentAt(AInode, At); }));
            size_t Folder = 0;
            // Turns the first digit that still has a next version and sets those before it back to
            // 0. When every digit has gone round, Folder reaches the end and the loop is over.
            while (Folder < Each.size() && ++Pick[Folder] == Choices[Folder].size())
                Pick[Folder++] = 0;
            if (Folder == Each.size())
                break;
        }
    }
    // The changed seed gives other draws than PowerCutStates makes from the same ASeed.
    std::mt19937_64 Random(ASeed ^ 0x5DEECE66DULL);
    for (int Sample = 0; Sample < ASamples && FSnapshots.size() > FFirstCall; ++Sample) {
        const size_t At = FFirstCall + Random() % (FSnapshots.size() - FFirstCall);
        std::map<QString, size_t> NamesAt;
        for (const QString& Folder : Each) {
            const std::vector<size_t> Choices = NameVersions(Folder, At);
            NamesAt[Folder] = Choices[Random() % Choices.size()];
        }
        Add(u"power cut with names undone, seed %1, sample %2"_s.arg(ASeed).arg(Sample), At,
            Compose(At, NamesAt, [&](quint64 AInode) { return DrawnBytes(AInode, At, Random); }));
    }
    return States.Taken();
}

std::vector<TCrashSimulator::TState> TCrashSimulator::ForeignStates() const {
    // Collected without TStates, so equal files at different calls are each checked. MayCut, set
    // for each state, tells CheckWalk which outcome to expect.
    std::vector<TState> States;
    const auto OutputAt = [&](size_t AAt) -> QByteArray {
        const auto Found = FSnapshots[AAt].Names.find(FOutputName);
        return Found == FSnapshots[AAt].Names.end() ? QByteArray() : ContentAt(Found->second, AAt);
    };
    const QByteArray ForeignLine = "\"9999\",\"手で\r\n足した\",1\r\n";
    // The loop stops short of the forgotten journal: without it nothing could tell a foreign
    // change from the walk's own file. It also leaves a following snapshot to look ahead to.
    const size_t End = std::min(FForgottenAt, FSnapshots.size());
    for (size_t At = FFirstCall; At + 1 < End; ++At) {
        const TSnapshot& Now = FSnapshots[At];
        const QByteArray File = OutputAt(At);
        // The file must be there with its header, and the snapshot must be marked as lying between
        // two actions. A file changed in the midst of the journal's own calls would mix two kinds
        // of damage.
        if (!Now.Names.count(FOutputName) || !(Now.StepEnd || Now.Pending) ||
            File.size() < TRMSItemPageList::HeaderBytes().size())
            continue;
        const auto Add = [&](const QString& AName, const QByteArray* AFile, bool AMayCut,
                             const QString& AMovedTo = QString()) {
            std::map<QString, QByteArray> Files =
                Compose(At, {}, [&](quint64 AInode) { return ContentAt(AInode, At); });
            // The output is taken out first, so a null AFile leaves it missing. With AMovedTo its
            // bytes turn up under that other name.
            Files.erase(FOutputName);
            if (AFile)
                Files[FOutputName] = *AFile;
            if (!AMovedTo.isEmpty())
                Files[AMovedTo] = File;
            TState State = MakeState(TKind::Foreign, AName, At, std::move(Files));
            State.MayCut = AMayCut;
            States.push_back(std::move(State));
        };
        // Part of a line after the walk's that stops at a page's end may be the
        // walk's own, cut there by a power cut: the user is asked, and may cut it.
        const auto With = [&](const QString& AName, const QByteArray& AFile, bool AMayCut) {
            const bool PartAtPageEnd = AFile.size() > File.size() && AFile.startsWith(File) &&
                                       !AFile.endsWith("\r\n") && AFile.size() % PageSize == 0;
            Add(AName, &AFile, AMayCut || PartAtPageEnd);
        };
        // The line the walk is about to write, when it has not written it yet.
        const QByteArray Next = OutputAt(At + 1);
        // Pending is also set after the line was written, so the flag alone is not enough: the
        // next call has to make the file longer without changing what is there.
        const bool LineToCome = Now.Pending && Next.size() > File.size() && Next.startsWith(File);
        const qsizetype Coming = LineToCome ? Next.size() - File.size() : 0;
        With(u"after call %1, a whole line appended"_s.arg(At), File + ForeignLine, true);
        With(u"after call %1, two whole lines appended"_s.arg(At), File + ForeignLine + ForeignLine,
             true);
        // A partial line: torn only when it is shorter than the line to come and
        // ends without a line end, which a partial line of another's may too.
        // Up to a page's end, and one byte short of it.
        if (const qsizetype ToPageEnd = PageSize - File.size() % PageSize; ToPageEnd > 1) {
            for (const qsizetype Length : {ToPageEnd, ToPageEnd - 1})
                With(u"after call %1, %2 bytes of another's appended, up to %3"_s.arg(At)
                         .arg(Length)
                         .arg(File.size() + Length),
                     File + QByteArray(Length, 'x'), false);
        }
        if (!LineToCome) {
            // Nine bytes reach just past the quote that opens the second field, so the line breaks
            // off inside a quoted field.
            With(u"after call %1, part of a line appended"_s.arg(At), File + ForeignLine.first(9),
                 false);
        } else {
            // Shorter than the line to come but not its beginning, as long, or
            // longer: not the walk's.
            for (const qsizetype Length : {Coming / 2, Coming, Coming + 1})
                With(u"after call %1, %2 bytes of another's appended"_s.arg(At).arg(Length),
                     File + QByteArray(Length, 'x'), false);
            // The walk's coming line with one byte changed.
            QByteArray Line = Next.sliced(File.size());
            qsizetype Place = Line.size() / 2;
            // Moves on to a plain letter or digit, so that the quotes, commas, line ends and
            // multi-byte characters stay whole and the line keeps its form. The cast matters:
            // isalnum must not be given a negative char.
            while (Place + 1 < Line.size() &&
                   !std::isalnum(static_cast<unsigned char>(Line[Place])))
                ++Place;
            // The second choice makes sure that the byte really changes, whichever it was.
            Line[Place] = Line[Place] == 'y' ? 'z' : 'y';
            With(u"after call %1, the coming line changed in its middle"_s.arg(At), File + Line,
                 true);
        }
        // A byte changed in the header, the first line and the last recorded line.
        const QByteArray Before = OutputAt(At - 1);
        // When this very call made the file longer while a line is pending, that line does not
        // count as recorded, and the last recorded one ends where the file ended a call earlier.
        const QByteArray& Recorded = Now.Pending && Before.size() < File.size() ? Before : File;
        const std::set<int> Lines = LinesIn(Recorded);
        // The places are the header's second byte, the fourth byte of the line with the lowest
        // item number, and the byte just before the last recorded line's CR LF. All lie before the
        // end of the recorded part, so cutting the end of the file cannot undo the change.
        std::vector<qsizetype> Places{1};
        if (!Lines.empty()) {
            Places.push_back(FLines[size_t(*Lines.begin() - 1)].first + 3);
            Places.push_back(Recorded.size() - 3);
        }
        for (const qsizetype Place : Places) {
            QByteArray Changed = File;
            Changed[Place] = Changed[Place] == 'q' ? 'r' : 'q';
            With(u"after call %1, byte %2 changed"_s.arg(At).arg(Place), Changed, false);
        }
        // The file gone from its name between two steps.
        if (Now.StepEnd) {
            Add(u"after call %1, the file removed"_s.arg(At), nullptr, false);
            Add(u"after call %1, the file renamed away"_s.arg(At), nullptr, false, u"moved.csv"_s);
        }
    }
    return States;
}

// Returns what went wrong, or an empty string. Needs a successful Record. The walk beside is
// looked at only when the main walk passed, since each check puts the state's files on the disk
// anew.
QString TCrashSimulator::Check(const TState& AState) {
    if (const QString Failure = CheckWalk(AState); !Failure.isEmpty() || !(FLife & WalkBeside))
        return Failure;
    return CheckBeside(AState);
}

QString TCrashSimulator::CheckBeside(const TState& AState) {
    const QString JournalName =
        Walks + u'/' + QFileInfo(TWalkJournal::JournalPath(FFolder, FBesideFile)).fileName();
    // What the walk beside goes on from: its file and its journal. Many states differ only in the
    // main walk's files, and these share one verdict.
    std::map<QString, QByteArray> Own;
    for (const QString& Name : {FBesideName, JournalName}) {
        if (const auto File = AState.Files.find(Name); File != AState.Files.end())
            Own.insert(*File);
    }
    // The kind goes into the key because the same files can be judged in two ways: being asked
    // about unrecorded lines is a failure after a kill and allowed after a power cut.
    const QByteArray Seen = Key(Own, AState.Kind == TKind::Kill ? "kill" : "");
    if (const auto Known = FBesideVerdicts.find(Seen); Known != FBesideVerdicts.end())
        return Known->second;
    // As the user would: 続行 for it, 開始 again when there is nothing to pick up.
    // A walk in the window must go on: a refusal is a fault.
    const auto PickUp = [&]() -> QString {
        if (const QString Error = Put(AState.Files); !Error.isEmpty())
            return Error;
        TRun Run(FPages, FCollation);
        try {
            std::unique_ptr<TWalkJournal> Journal = TWalkJournal::Find(FFolder, FBesideFile);
            if (!Journal) {
                Journal = TWalkJournal::Lock(FFolder, FBesideFile);
                Run.Start(FBesideFile, Journal.get());
            } else {
                bool Asked = false;
                Journal->SetUnrecordedLinesPolicy([&](const auto&) {
                    Asked = true;
                    return true;
                });
                // False when no page is waiting any more: the walk was cut between its last line
                // and its finish, and there is nothing left but to finish it.
                const bool More = Journal->Resume(Run.ItemListPageURLList, Run.ItemPageURLList);
                if (AState.Kind == TKind::Kill && Asked)
                    return u"asked about lines after the journal's records, which a kill cannot "
                           u"leave"_s;
                if (More) {
                    Run.Walk.SetObserver(Journal.get());
                    Run.Walk.Resume(FBesideFile, Journal->SkippedURLs(), Journal->StartURL());
                }
            }
            if (Run.Walk.RunState() == TRMSItemWalk::TRunState::Running) {
                if (const QString Error = Run.RunToEnd(); !Error.isEmpty())
                    return Error;
            }
            TExportFinish::Finish(*Journal);
        } catch (const EWalkError& AError) {
            return u"refused: %1"_s.arg(AError.Message());
        } catch (const std::exception& AError) {
            return u"error: %1"_s.arg(QString::fromLocal8Bit(AError.what()));
        }
        // The journal was destroyed at the end of the try block, so the file is read after
        // everything that holds it has let go.
        const QByteArray File = ReadFile(FBesideFile);
        if (File != FBesideReference)
            return u"its file ended with %1 bytes, not its uninterrupted walk's %2"_s
                .arg(File.size())
                .arg(FBesideReference.size());
        if (QFile::exists(FFolder + u'/' + QFileInfo(JournalName).fileName()))
            return u"its finish left its journal"_s;
        return QString();
    };
    QString Verdict = PickUp();
    if (!Verdict.isEmpty())
        Verdict = u"the walk beside: "_s + Verdict;
    // Failures are remembered too: the next state with the same two files reports the same one
    // without walking again.
    FBesideVerdicts.emplace(Seen, Verdict);
    return Verdict;
}

// First judges the state's files as they are, then puts them on the disk, picks the walk up as a
// user would and compares the outcome with the uninterrupted walk. An empty string means that all
// went well.
QString TCrashSimulator::CheckWalk(const TState& AState) {
    const QString TargetName = QFileInfo(FTarget).fileName();
    const QString JournalName =
        Walks + u'/' + QFileInfo(TWalkJournal::JournalPath(FFolder, FOutputFile)).fileName();
    const auto FileNow = [&](const QString& APath) {
        QFile File(APath);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    };
    const bool JournalThere = AState.Files.count(JournalName) > 0;
    // No journal, at a moment between its removal and the next start. From FNextStartAt on a new
    // walk may have begun, and the output file need not be whole.
    const bool Forgotten = !JournalThere && AState.At >= FForgottenAt && AState.At < FNextStartAt;
    const auto Whole = [&](const QString& AName) -> QString {
        const auto File = AState.Files.find(AName);
        if (File == AState.Files.end())
            return u"%1 is gone"_s.arg(AName);
        // In the window only the finished walk's bytes will do. An export may still show
        // yesterday's file, as long as it is complete.
        if (File->second != FReference && (FPath == TPath::Window || File->second != FOld))
            return (FPath == TPath::Window ? u"%1 is not the finished walk's whole (%2 bytes)"_s
                                           : u"%1 is neither yesterday's nor today's whole (%2 "
                                             u"bytes)"_s)
                .arg(AName)
                .arg(File->second.size());
        return QString();
    };
    // The program forgot a finished walk: what it left must be whole, since no
    // journal tells of it any more.
    if (Forgotten) {
        if (const QString Error = Whole(TargetName); !Error.isEmpty())
            return u"the walk was finished and forgotten, but %1"_s.arg(Error);
        // For an export Whole accepts yesterday's file, but a walk that was forgotten must have
        // put today's in place. The name is there, or Whole would have returned an error.
        if (AState.Files.at(TargetName) != FReference)
            return u"the walk was finished and forgotten, but %1 is yesterday's"_s.arg(TargetName);
    }
    // An export's FILE changes by one rename only, and so does the copy of
    // yesterday's kept beside it: it is there whole or not at all.
    if (FPath == TPath::Export && AState.Kind != TKind::Foreign) {
        if (const QString Error = Whole(TargetName); !Error.isEmpty())
            return Error;
        const QString PreviousName = QFileInfo(TPreviousExport::NameFor(FTarget)).fileName();
        // The copy may be missing, as it exists only from a certain point of the finish on; if it
        // is there, it has to be complete.
        if (const auto Previous = AState.Files.find(PreviousName);
            Previous != AState.Files.end() && Previous->second != FOld)
            return u"%1 is not yesterday's whole (%2 bytes)"_s.arg(PreviousName)
                .arg(Previous->second.size());
    }

    struct TOutcome {
        QString Refusal; // the pick-up's error
        QString Failure; // anything else that went wrong
        bool Asked = false;
        bool Started = false; // nothing to pick up: a new walk was started
        std::set<int> ReadAgain;
    };
    // The rest of a walk depends on nothing but the files it goes on from: many
    // states come to the same, and it is walked once for all of them.
    const auto RestFor = [&](const QByteArray& AKey, TOutcome& AOutcome, auto AWalk) {
        auto Rest = FRests.find(AKey);
        if (Rest == FRests.end()) {
            TRest Walked = AWalk();
            Walked.End = Files();
            Rest = FRests.emplace(AKey, std::move(Walked)).first;
        } else if (const QString Error = Put(Rest->second.End); !Error.isEmpty()) {
            AOutcome.Failure = Error;
        }
        if (AOutcome.Failure.isEmpty())
            AOutcome.Failure = Rest->second.Failure;
        return Rest->second;
    };
    // The next start as a user makes it: 続行 with a walk to pick up (answering
    // ACut when asked), 開始 without.
    const auto PickUp = [&](bool ACut) {
        TOutcome Outcome;
        TRun Run(FPages, FCollation);
        std::unique_ptr<TWalkJournal> Journal;
        const auto Finish = [&] { TExportFinish::Finish(*Journal); };
        try {
            Journal = TWalkJournal::Find(FFolder, FOutputFile);
            if (!Journal) {
                Outcome.Started = true;
                Journal = TWalkJournal::Lock(FFolder, FOutputFile);
                if (FPath == TPath::Export)
                    Journal->SetTargetFile(FTarget);
                Run.Start(FOutputFile, Journal.get());
                // The key is taken after the start has made its own changes to the files. "new
                // walk" keeps it apart from a pick-up that comes upon the same files.
                RestFor(Key(Files(), "new walk"), Outcome, [&] {
                    TRest Walked;
                    if (const QString Error = Run.RunToEnd(); !Error.isEmpty())
                        Walked.Failure = Error;
                    else
                        Finish();
                    return Walked;
                });
                return Outcome;
            }
            Journal->SetUnrecordedLinesPolicy([&](const auto&) {
                Outcome.Asked = true;
                return ACut;
            });
            if (FPath == TPath::Export && !QFileInfo::exists(FOutputFile)) {
                // A journal that outlived the rename of its file is let go; one
                // whose file's name a power cut undid cannot go on: the export
                // starts afresh, FILE as it is.
                if (Journal->RecordedWhole(FTarget))
                    Journal->Finish();
                else
                    Outcome.Refusal = u"the walk's file is gone"_s;
                return Outcome;
            }
            const bool More = Journal->Resume(Run.ItemListPageURLList, Run.ItemPageURLList);
            const QByteArray Kept = FileNow(FOutputFile);
            // Whatever the pick-up cut off, what is left must be a beginning of the finished file,
            // since the walk now adds its lines at the end.
            if (!FReference.startsWith(Kept))
                Outcome.Failure = u"the pick-up left a file that is no beginning of the "
                                  u"walk's (%1 bytes)"_s.arg(Kept.size());
            const std::set<int> LinesKept = LinesIn(Kept);
            // Every page was done before the cut, so the finish is all that was missing.
            if (!More) {
                Finish();
                return Outcome;
            }
            const TRest& Rest = RestFor(Key(Files()), Outcome, [&] {
                TRest Walked;
                Run.Walk.SetObserver(Journal.get());
                // Only the pages visited from here on belong to the rest of the walk. List pages
                // are filtered out below, where ItemOf gives 0 for them.
                const qsizetype From = Run.Browser.Navigations.size();
                Run.Walk.Resume(FOutputFile);
                if (const QString Error = Run.RunToEnd(); !Error.isEmpty())
                    Walked.Failure = Error;
                else
                    Finish();
                for (const QString& URL : Run.Browser.Navigations.sliced(From)) {
                    if (const int Id = ItemOf(URL); Id > 0)
                        Walked.Read.push_back(Id);
                }
                return Walked;
            });
            for (const int Id : Rest.Read) {
                // Measured against the state before the pick-up: the line was complete in the
                // file, yet the item was fetched again. The next test is stricter, as an item read
                // again although its line was kept would stand in the file twice.
                if (AState.LinesIn.count(Id))
                    Outcome.ReadAgain.insert(Id);
                if (LinesKept.count(Id))
                    Outcome.Failure = u"item %1, whose line was kept, was read again"_s.arg(Id);
            }
        } catch (const EWalkError& AError) {
            Outcome.Refusal = AError.Message();
        } catch (const std::exception& AError) {
            Outcome.Failure = u"error: %1"_s.arg(QString::fromLocal8Bit(AError.what()));
        }
        return Outcome;
    };
    const auto Exact = [&]() -> QString {
        const QByteArray File = FileNow(FTarget);
        if (File != FReference) {
            qsizetype Differ = 0;
            // Where one file is the beginning of the other, this ends at the shorter one's size.
            while (Differ < std::min(File.size(), FReference.size()) &&
                   File[Differ] == FReference[Differ])
                ++Differ;
            return u"the walk ended with a file of %1 bytes, not the uninterrupted walk's %2; "
                   u"they differ from byte %3"_s.arg(File.size())
                       .arg(FReference.size())
                       .arg(Differ);
        }
        if (QFile::exists(FFolder + u'/' + QFileInfo(JournalName).fileName()))
            return u"the finished walk left its journal"_s;
        if (FPath == TPath::Export && QFile::exists(FOutputFile))
            return u"the finished export left %1"_s.arg(FOutputName);
        return QString();
    };
    // A refusal must leave the user's files and the journal as they were, apart from the locks
    // that SameFiles leaves out.
    const auto Unchanged = [&]() -> QString {
        if (!SameFiles(Files(), AState.Files))
            return u"the refusal changed the files"_s;
        return QString();
    };

    if (const QString Error = Put(AState.Files); !Error.isEmpty())
        return Error;
    if (AState.Kind != TKind::Foreign) {
        // The user is taken to agree when asked, as after a power cut the program cannot always
        // tell the walk's own torn line from another's.
        const TOutcome Outcome = PickUp(true);
        if (!Outcome.Failure.isEmpty())
            return Outcome.Failure;
        if (!Outcome.Refusal.isEmpty()) {
            // An export that cannot go on starts afresh the next night, its FILE
            // whole (checked above); a walk in the window must go on.
            if (FPath == TPath::Export && AState.Kind != TKind::Kill)
                return Unchanged();
            return u"refused: %1"_s.arg(Outcome.Refusal);
        }
        if (AState.Kind == TKind::Kill && Outcome.Asked)
            return u"asked about lines after the journal's records, which a kill cannot leave"_s;
        // One item is allowed: a kill can fall between writing its line and recording it, and the
        // pick-up then reads that page once more. Two would mean that a finished step was lost.
        if (AState.Kind == TKind::Kill && Outcome.ReadAgain.size() > 1)
            return u"%1 items whose lines were in the file were read again"_s.arg(
                Outcome.ReadAgain.size());
        return Exact();
    }

    // Foreign: refused and left as it is, unless the user cuts the bytes.
    const TOutcome Left = PickUp(false);
    if (Left.Refusal.isEmpty())
        return u"not refused with the foreign change left (%1)"_s.arg(Left.Failure);
    if (const QString Error = Unchanged(); !Error.isEmpty())
        return Error;
    // No Put is needed before the second try: Unchanged has just shown that the disk still holds
    // the state.
    const TOutcome Cut = PickUp(true);
    if (AState.MayCut) {
        if (!Cut.Refusal.isEmpty())
            return u"refused after the user agreed to cut: %1"_s.arg(Cut.Refusal);
        if (!Cut.Failure.isEmpty())
            return Cut.Failure;
        if (!Cut.Asked)
            return u"the foreign lines were cut without asking"_s;
        return Exact();
    }
    // A change inside the recorded part cannot be put right by cutting the end, so the pick-up has
    // to refuse even though the answer was yes.
    if (Cut.Refusal.isEmpty())
        return u"a foreign change before the walk's last line was not refused"_s;
    if (const QString Error = Unchanged(); !Error.isEmpty())
        return Error;
    // A new walk always gets past it, and leaves a file moved away as it is.
    try {
        TRun Run(FPages, FCollation);
        const std::unique_ptr<TWalkJournal> Journal = TWalkJournal::Lock(FFolder, FOutputFile);
        Run.Start(FOutputFile, Journal.get());
        if (const QString Error = Run.RunToEnd(); !Error.isEmpty())
            return u"a new walk after the refusal: %1"_s.arg(Error);
        TExportFinish::Finish(*Journal);
    } catch (const std::exception& AError) {
        return u"a new walk after the refusal: %1"_s.arg(QString::fromLocal8Bit(AError.what()));
    }
    // Compared with the bytes the state gave it. In the other states there is no such file, and
    // the test is passed over.
    if (const auto Moved = AState.Files.find(u"moved.csv"_s);
        Moved != AState.Files.end() && FileNow(FRoot + u"/moved.csv"_s) != Moved->second)
        return u"the file moved away was changed"_s;
    return Exact();
}

} // namespace orvanta::test
