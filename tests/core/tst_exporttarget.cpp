// The export's file replaces its target only once the walk has finished, in one
// rename that respects other programs' locks and keeps a symbolic link a link;
// the walk's journal names the target and goes only after the rename.

#include "Errors.h"
#include "ExportFinish.h"
#include "ExportTarget.h"
#include "ForeignLock.h"
#include "PreviousExport.h"
#include "RMSItemListPage/RMSItemPage.h"
#include "WalkJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// WriteOnly truncates a file that exists and goes on with the same inode, so its owner, mode and
// hard links stay as they were. The tests of modes write into a .part already made and count on
// that.
bool Write(const QString& APath, const QByteArray& AContents) {
    QFile File(APath);
    return File.open(QIODevice::WriteOnly) && File.write(AContents) == AContents.size();
}

// A file that cannot be opened reads as "<missing>" rather than as empty bytes, so a comparison
// can tell a lost file from an emptied one.
QByteArray Read(const QString& APath) {
    QFile File(APath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

// The mode is set to 0 when the call fails, so a missing file has neither type nor permissions.
// With AFollow false a symbolic link is described itself instead of the file it leads to.
struct stat Status(const QString& APath, bool AFollow = true) {
    struct stat Result {};
    const QByteArray Name = QFile::encodeName(APath);
    if ((AFollow ? ::stat(Name.constData(), &Result) : ::lstat(Name.constData(), &Result)) != 0)
        Result.st_mode = 0;
    return Result;
}

// The mask drops the file type and keeps the permissions with the setuid, setgid and sticky bits:
// a regular file's 0100640 gives 0640. A missing file gives 0.
int Mode(const QString& APath) {
    return int(Status(APath).st_mode & 07777);
}

// Another user's id for files the test plants as that user (root only).
constexpr uid_t OtherUser = 65534;

// The message of the EFileError ACall raises; empty when it raises none.
template <typename TCall> QString Refusal(TCall ACall) {
    // Exceptions of an unrelated type pass through and fail the test, so an empty result means
    // that ACall returned normally or threw an EFileError without a message.
    try {
        ACall();
    } catch (const EFileError& Error) {
        return Error.Message();
    }
    return QString();
}

} // namespace

// Qt Test runs init() before each row of a _data table, so a row starts in an empty folder and
// sees no file of the row before. The tests plant files, links, owners or locks there, call the
// export's functions, and then look at the disk. Rows that need another user's files or a device
// node skip themselves when the process may not make them.
class TestExportTarget final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void replace_data();
    void replace();
    void journalReplacesTargetThenGoes_data();
    void journalReplacesTargetThenGoes();
    void finishNeverWorse_data();
    void finishNeverWorse();
    void previousCopyNeverFails_data();
    void previousCopyNeverFails();
    void outlivedJournal_data();
    void outlivedJournal();
    void namesSameFile_data();
    void namesSameFile();
    void reportNamingTheExport_data();
    void reportNamingTheExport();
    void sharedFolderLinks_data();
    void sharedFolderLinks();
    void partFile_data();
    void partFile();
    void modesOfFilesMade_data();
    void modesOfFilesMade();
    void outputNotRegular_data();
    void outputNotRegular();
    void failureBeforeReplaceLeavesTarget();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString Path(const QString& AName) const { return FDir->filePath(AName); }
};

void TestExportTarget::init() {
    // The assignment destroys the QTemporaryDir of the row before, which removes its folder and
    // what that row left in it.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestExportTarget::replace_data() {
    QTest::addColumn<QString>("target"); // "none", "file" or "link"
    QTest::addColumn<int>("lock");       // -1: none, else a TForeignLock::TKind
    QTest::newRow("no target yet") << u"none"_qs << -1;
    QTest::newRow("a target") << u"file"_qs << -1;
    QTest::newRow("a symbolic link to the target") << u"link"_qs << -1;
    QTest::newRow("a target another program holds by flock")
        << u"file"_qs << int(TForeignLock::TKind::Flock);
    QTest::newRow("a target another program holds by a record lock")
        << u"file"_qs << int(TForeignLock::TKind::RecordLock);
    QTest::newRow("a link whose target another program holds")
        << u"link"_qs << int(TForeignLock::TKind::Flock);
}

// Named is the path the user gives and Real the file it ends at; they differ in the link rows
// alone. A locked row first has the replacement refused, then goes on to the same checks as a free
// one.
void TestExportTarget::replace() {
    QFETCH(QString, target);
    QFETCH(int, lock);
    // With the target one folder down, a link row has the link and the .part in different folders,
    // so a .part placed beside the link would be noticed.
    QVERIFY(QDir(FDir->path()).mkpath(u"real"_qs));
    const QString Real = Path(u"real/items.csv"_qs);
    const QString Named = target == u"link"_qs ? Path(u"items.csv"_qs) : Real;
    if (target != u"none"_qs)
        QVERIFY(Write(Real, "yesterday\r\n"));
    if (target == u"link"_qs)
        QVERIFY(QFile::link(Real, Named));
    QCOMPARE(ResolveExportTarget(Named), Real);
    const QString Part = ExportPartFile(ResolveExportTarget(Named));
    // The name is built on the resolved path: for items.csv linking to real/items.csv it is
    // real/items.csv.part. The rename then stays within the target's own folder.
    QCOMPARE(Part, Real + u".part"_qs);
    QVERIFY(Write(Part, "today\r\n"));

    std::unique_ptr<TForeignLock> Held;
    if (lock >= 0) {
        Held = std::make_unique<TForeignLock>(Real, TForeignLock::TKind(lock));
        QVERIFY(Held->IsHeld());
        // The replacement is tried twice under the lock: here for the type of the exception, below
        // for its message. That works because a refusal leaves the .part in place. Should the
        // second try go through, the comparison of Real after it fails.
        QVERIFY_THROWS_EXCEPTION(EFileError, ReplaceExportTarget(Part, Named));
        try {
            ReplaceExportTarget(Part, Named);
        } catch (const EFileError& Error) {
            QVERIFY2(Error.Message().contains(Real), qPrintable(Error.Message()));
            QVERIFY2(Error.Message().contains(u"another program is using it"_qs),
                     qPrintable(Error.Message()));
        }
        QCOMPARE(Read(Real), QByteArray("yesterday\r\n"));
        QCOMPARE(Read(Part), QByteArray("today\r\n"));
        // Once the lock is gone the same .part is used again below, without being rewritten, so a
        // refusal costs nothing but another call.
        Held.reset();
    }
    ReplaceExportTarget(Part, Named);
    QCOMPARE(Read(Named), QByteArray("today\r\n"));
    QVERIFY(!QFile::exists(Part));
    // Reading through Named cannot tell a link from a file put in its place, so the link itself is
    // looked at. A rename onto Named instead of Real would have turned it into a plain file.
    QCOMPARE(QFileInfo(Named).isSymLink(), target == u"link"_qs);
}

void TestExportTarget::journalReplacesTargetThenGoes_data() {
    QTest::addColumn<bool>("locked");
    QTest::newRow("target free") << false;
    QTest::newRow("target held by another program") << true;
}

void TestExportTarget::journalReplacesTargetThenGoes() {
    QFETCH(bool, locked);
    const QString Folder = Path(u"walks"_qs);
    const QString Target = Path(u"items"_qs);
    const QString Part = ExportPartFile(Target);
    QVERIFY(Write(Target, "yesterday\r\n"));
    QVERIFY(Write(Part, "\xEF\xBB\xBFheader\r\n"));
    {
        // The block destroys this journal object before Find is called, so the checks below are
        // made on values read back from the folder, not on those still in memory.
        const auto Journal = TWalkJournal::Lock(Folder, Part);
        Journal->SetTargetFile(Target);
        Journal->Begin(u"https://shop.test.invalid/list"_qs, u"en_US"_qs);
    }
    const auto Journal = TWalkJournal::Find(Folder, Part);
    QVERIFY(Journal);
    QCOMPARE(Journal->OutputFile(), Part);
    QCOMPARE(Journal->TargetFile(), Target);
    QCOMPARE(Journal->StartURL(), u"https://shop.test.invalid/list"_qs);

    std::unique_ptr<TForeignLock> Held;
    if (locked) {
        Held = std::make_unique<TForeignLock>(Target);
        QVERIFY(Held->IsHeld());
        // The lock on the target makes Finish throw before it has moved anything: the target keeps
        // its old line and the .part is still under its own name.
        QVERIFY_THROWS_EXCEPTION(EFileError, TExportFinish::Finish(*Journal));
        QCOMPARE(Read(Target), QByteArray("yesterday\r\n"));
        QVERIFY(QFile::exists(Part));
        // The walk is still there to be finished again.
        Held.reset();
        return;
    }
    TExportFinish::Finish(*Journal);
    QCOMPARE(Read(Target), QByteArray("\xEF\xBB\xBFheader\r\n"));
    QVERIFY(!QFile::exists(Part));
    // Find returns a null pointer when the folder has no journal for this .part, which is how a
    // finished walk is told from one to be picked up.
    QVERIFY(!TWalkJournal::Find(Folder, Part));
}

namespace {

// These are the byte order mark, the column names and a line end, so a file of exactly these bytes
// holds no item. The tests add a line to it wherever a file is to count as one with items.
QByteArray Header() {
    return "\xEF\xBB\xBF" + TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
}

const QString StartURL = u"https://shop.test.invalid/list"_qs;

// A walk to APart for ATarget whose start page linked to AWaiting alone: with
// none, as an export leaves it once every page was read. Picked up from its
// journal.
std::unique_ptr<TWalkJournal> FinishedWalk(const QString& AFolder, const QString& APart,
                                           const QString& ATarget,
                                           const TURLArray& AWaiting = {}) {
    {
        // The callers write APart before they call this; outlivedJournal removes it again only
        // once the journal has been picked up.
        const auto Journal = TWalkJournal::Lock(AFolder, APart);
        Journal->SetTargetFile(ATarget);
        Journal->Begin(StartURL, u"en_US"_qs);
        Journal->ListPageRead(StartURL, {}, AWaiting);
    }
    // The result is null when no journal is found, so callers check it before they use it.
    return TWalkJournal::Find(AFolder, APart);
}

} // namespace

void TestExportTarget::finishNeverWorse_data() {
    QTest::addColumn<QByteArray>("target"); // "<none>": no file
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("replaced");
    const QByteArray Items = Header() + "a,line\r\n";
    QTest::newRow("items over items") << Items << Header() + "b\r\n" << true;
    QTest::newRow("items where there was none") << QByteArray("<none>") << Items << true;
    QTest::newRow("no item where there was none") << QByteArray("<none>") << Header() << true;
    QTest::newRow("no item over no item") << Header() << Header() << true;
    QTest::newRow("no item over items") << Items << Header() << false;
    // A single character after the header is no complete line, yet the target holds more than the
    // header, so it is kept just as a file with items is.
    QTest::newRow("no item over a file of something else") << QByteArray(Header() + "x") << Header()
                                                            << false;
}

// A walk that read no item never replaces a file that holds items: the start
// page it names is told, the target stays byte for byte, and the walk is set
// aside so that no later pick-up renames it in.
void TestExportTarget::finishNeverWorse() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, written);
    QFETCH(bool, replaced);
    const QString Folder = Path(u"walks"_qs);
    const QString Target = Path(u"items.csv"_qs);
    const QString Part = ExportPartFile(Target);
    if (target != "<none>")
        QVERIFY(Write(Target, target));
    QVERIFY(Write(Part, written));
    const auto Journal = FinishedWalk(Folder, Part, Target);
    QVERIFY(Journal);
    if (replaced) {
        TExportFinish::Finish(*Journal);
        QCOMPARE(Read(Target), written);
        QVERIFY(!QFile::exists(Part));
        QVERIFY(!TWalkJournal::Find(Folder, Part));
        return;
    }
    try {
        // This refusal is an EWalkError and ends the walk. A failure such as the one in
        // failureBeforeReplaceLeavesTarget is an EFileError instead and leaves the journal for
        // another try. QFAIL returns from the test, so a finish that goes through stops here.
        TExportFinish::Finish(*Journal);
        QFAIL("a file with items was replaced by one with none");
    } catch (const EWalkError& Error) {
        QVERIFY2(Error.Message().contains(StartURL),
                 qPrintable(Error.Message()));
        QVERIFY2(Error.Message().contains(Target), qPrintable(Error.Message()));
    }
    QCOMPARE(Read(Target), target);
    // A finish that is refused does not leave a copy of the target behind either, since nothing
    // was replaced.
    QVERIFY(!QFile::exists(TPreviousExport::NameFor(Target)));
    // Nothing is left for the next export to pick up and rename in.
    QVERIFY(!TWalkJournal::Find(Folder, Part));
}

void TestExportTarget::previousCopyNeverFails_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a read-only target") << u"read-only"_qs;
    QTest::newRow("a copy's name past 255 bytes") << u"long"_qs;
    QTest::newRow("a folder where the copy goes") << u"folder"_qs;
}

// The copy of the file replaced is a convenience: when it cannot be made the
// note says why, and the target is replaced all the same.
void TestExportTarget::previousCopyNeverFails() {
    QFETCH(QString, kind);
    const QString Folder = Path(u"walks"_qs);
    // The lengths are chosen so that just the copy's name is too long. 246 letters and ".csv" make
    // 250 bytes, and ".part" brings that to 255, the most a name may have on the usual Linux file
    // systems. With ".previous" before ".csv" the copy would need 259.
    const QString Target = Path(kind == u"long"_qs ? QString(246, u'n') + u".csv"_qs : u"items.csv"_qs);
    const QString Part = ExportPartFile(Target);
    const QByteArray Yesterday = Header() + "yesterday\r\n";
    QVERIFY(Write(Target, Yesterday));
    QVERIFY(Write(Part, Header() + "today\r\n"));
    // The file loses its write permission, but a rename asks for write permission on the folder
    // and not on the file, so the target can still be replaced.
    if (kind == u"read-only"_qs)
        QVERIFY(QFile::setPermissions(Target, QFileDevice::ReadOwner));
    // The folder holds another folder, so neither a rename of a file onto it nor an rmdir can
    // clear the copy's name.
    if (kind == u"folder"_qs)
        QVERIFY(QDir().mkpath(TPreviousExport::NameFor(Target) + u"/inside"_qs));
    const auto Journal = FinishedWalk(Folder, Part, Target);
    QVERIFY(Journal);
    const TExportFinish Finished = TExportFinish::Finish(*Journal);
    QCOMPARE(Read(Target), Header() + "today\r\n");
    QVERIFY(!TWalkJournal::Find(Folder, Part));
    // A read-only file can still be read, so its copy is made and there is no note. In the other
    // two rows the copy's name cannot be used, and the note has to say so although Finish returned
    // normally.
    if (kind == u"read-only"_qs) {
        QCOMPARE(Finished.Previous.Outcome, TPreviousExport::TOutcome::Kept);
        QCOMPARE(Read(TPreviousExport::NameFor(Target)), Yesterday);
        QVERIFY(Finished.Note.isEmpty());
    } else {
        QVERIFY(Finished.Previous.Outcome != TPreviousExport::TOutcome::Kept);
        QVERIFY2(Finished.Note.startsWith(u"The file replaced is not kept: "_qs),
                 qPrintable(Finished.Note));
    }
}

void TestExportTarget::outlivedJournal_data() {
    QTest::addColumn<QString>("target"); // what the target holds beside the walk's file
    QTest::addColumn<bool>("waiting");   // an item of the walk still waits
    QTest::addColumn<bool>("whole");
    QTest::newRow("the walk's file, nothing waiting") << u"same"_qs << false << true;
    QTest::newRow("the walk's file, an item waiting") << u"same"_qs << true << false;
    QTest::newRow("a byte more") << u"longer"_qs << false << false;
    QTest::newRow("a byte changed") << u"changed"_qs << false << false;
    QTest::newRow("no file") << u"none"_qs << false << false;
}

// A crash between the rename of the walk's file onto its target and the
// journal's removal leaves a journal whose every record the target holds and
// nothing to read: that, and only that, is recognised.
void TestExportTarget::outlivedJournal() {
    QFETCH(QString, target);
    QFETCH(bool, waiting);
    QFETCH(bool, whole);
    const QString Folder = Path(u"walks"_qs);
    const QString Target = Path(u"items.csv"_qs);
    const QString Part = ExportPartFile(Target);
    QVERIFY(Write(Part, Header()));
    // With one address waiting the walk is not over, so the row that has it expects false even
    // though the target's bytes are those of the walk's file.
    const auto Journal = FinishedWalk(
        Folder, Part, Target,
        waiting ? TURLArray{u"https://shop.test.invalid/item?id=1"_qs} : TURLArray{});
    QVERIFY(Journal);
    QByteArray Bytes = Header();
    if (target == u"longer"_qs)
        Bytes += "x";
    // Index 5 lies past the three bytes of the mark, inside the column names. The length stays the
    // same, so comparing sizes would not be enough to tell this file from the walk's.
    if (target == u"changed"_qs)
        Bytes[5] = 'X';
    if (target != u"none"_qs)
        QVERIFY(Write(Target, Bytes));
    // Writing the target by hand and removing the .part gives the state a crash right after the
    // rename leaves: the file under its final name and the journal still there.
    QVERIFY(QFile::remove(Part));
    QCOMPARE(Journal->RecordedWhole(Target), whole);
}

void TestExportTarget::namesSameFile_data() {
    QTest::addColumn<QString>("output"); // relative to the folder
    QTest::addColumn<bool>("same");
    QTest::newRow("the file itself") << u"items.csv"_qs << true;
    QTest::newRow("by another path") << u"sub/../items.csv"_qs << true;
    QTest::newRow("a symbolic link to it") << u"link.csv"_qs << true;
    // The test does not create later.csv, so there is no inode to compare and the match has to
    // come from the path.
    QTest::newRow("a file yet to be made, named as an input") << u"later.csv"_qs << true;
    QTest::newRow("another file") << u"other.csv"_qs << false;
    QTest::newRow("another file yet to be made") << u"new.csv"_qs << false;
}

void TestExportTarget::namesSameFile() {
    QFETCH(QString, output);
    QFETCH(bool, same);
    // The system looks up sub before it goes back through "..", so sub/../items.csv can be opened
    // only while sub exists.
    QVERIFY(QDir(FDir->path()).mkdir(u"sub"_qs));
    QVERIFY(Write(Path(u"items.csv"_qs), "a"));
    // Both files hold the same byte, so equal contents must not be taken for the same file.
    QVERIFY(Write(Path(u"other.csv"_qs), "a"));
    QVERIFY(QFile::link(Path(u"items.csv"_qs), Path(u"link.csv"_qs)));
    // The output is compared with a list, and a match with one of its names is enough: the
    // later.csv row matches the second.
    QCOMPARE(NamesSameFile(Path(output), {Path(u"items.csv"_qs), Path(u"later.csv"_qs)}), same);
}

void TestExportTarget::reportNamingTheExport_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("report"); // relative to the folder; "alias" links to "real"
    QTest::addColumn<bool>("refused");
    for (const bool Exists : {true, false}) {
        // The suffix keeps the names of the two passes apart in the test's output.
        const QString When = Exists ? QString() : u", FILE not made yet"_s;
        QTest::newRow(qPrintable(u"FILE through a link to its folder"_s + When))
            << Exists << u"alias/items.csv"_s << true;
        QTest::newRow(qPrintable(u"FILE.part through a link to its folder"_s + When))
            << Exists << u"alias/items.csv.part"_s << true;
        QTest::newRow(qPrintable(u"the previous file through a link to its folder"_s + When))
            << Exists << u"alias/items.previous.csv"_s << true;
        QTest::newRow(qPrintable(u"the previous file through .."_s + When))
            << Exists << u"real/sub/../items.previous.csv"_s << true;
        QTest::newRow(qPrintable(u"the previous file by a link to it"_s + When))
            << Exists << u"to-previous.csv"_s << true;
        QTest::newRow(qPrintable(u"another file in FILE's folder"_s + When))
            << Exists << u"alias/changes.csv"_s << false;
    }
    // This row stands outside the loop because a hard link can be made only to a file that already
    // exists.
    QTest::newRow("a hard link to the previous file") << true << u"hard.csv"_s << true;
}

// --changes is refused before anything is written when it names FILE, its
// .part or its previous file by any path, also while they do not exist yet.
void TestExportTarget::reportNamingTheExport() {
    QFETCH(bool, fileExists);
    QFETCH(QString, report);
    QFETCH(bool, refused);
    QVERIFY(QDir(FDir->path()).mkpath(u"real/sub"_s));
    // Both alias/items.csv and real/items.csv lead to one file, though the two names differ as
    // text.
    QVERIFY(QFile::link(Path(u"real"_s), Path(u"alias"_s)));
    const QString File = Path(u"real/items.csv"_s);
    const QString Previous = TPreviousExport::NameFor(File);
    if (fileExists) {
        QVERIFY(Write(File, Header()));
        QVERIFY(Write(Previous, Header()));
        // A hard link has nothing to resolve and its name shares nothing with the previous file's,
        // so the two can be matched only by the identity of the file on disk.
        QCOMPARE(::link(QFile::encodeName(Previous).constData(),
                        QFile::encodeName(Path(u"hard.csv"_s)).constData()),
                 0);
    }
    // This link is made in both passes. While FILE is not made yet it points to nothing, so the
    // path it holds is all there is to compare.
    QVERIFY(QFile::link(Previous, Path(u"to-previous.csv"_s)));
    const QString Message = Refusal([&] { CheckExportFiles(File, Path(report)); });
    // The comparison fails in both directions: when a row to be refused gives no message and when
    // an allowed one gives some.
    QVERIFY2(Message.isEmpty() != refused, qPrintable(Message));
    if (refused)
        QVERIFY2(Message.contains(u"would overwrite the export"_s), qPrintable(Message));
}

void TestExportTarget::sharedFolderLinks_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("folderOfOther"); // the folder belongs to the other user
    QTest::addColumn<bool>("linkOfOther");   // the link belongs to the other user
    QTest::addColumn<bool>("viaFolder");     // the link leads to a folder of the owner's
    QTest::addColumn<bool>("followed");
    // The first four cases run twice: once with the link as the last part of the name given, once
    // with it as a folder on the way.
    for (const bool Via : {false, true}) {
        const QString To = Via ? u", to a folder"_s : QString();
        QTest::newRow(qPrintable(u"sticky folder, another user's link"_s + To))
            << 01777 << false << true << Via << false;
        QTest::newRow(qPrintable(u"folder others may write to, another user's link"_s + To))
            << 0777 << false << true << Via << false;
        // Here the group may write and others may not, so a check for the world's write bit alone
        // would miss this folder.
        QTest::newRow(qPrintable(u"sticky folder of a group, another user's link"_s + To))
            << 01770 << false << true << Via << false;
        QTest::newRow(qPrintable(u"sticky folder, the user's own link"_s + To))
            << 01777 << false << false << Via << true;
    }
    // The link and the folder have the same owner in this row, and such a link is followed
    // although others may write to the folder.
    QTest::newRow("sticky folder, a link of the folder's owner")
        << 01777 << true << true << false << true;
    // With 0755 nobody but the folder's owner can add names to it, so the link's owner makes no
    // difference here.
    QTest::newRow("private folder, another user's link") << 0755 << false << true << false << true;
}

// A link another user planted in a shared folder never has the export replace,
// copy or read the file it points to, nor the report be written there: refused
// before the walk, naming the link, and the file it points to stays as it was.
void TestExportTarget::sharedFolderLinks() {
    QFETCH(int, folderMode);
    QFETCH(bool, folderOfOther);
    QFETCH(bool, linkOfOther);
    QFETCH(bool, viaFolder);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("Planting another user's link needs root: the test gives a link away with lchown.");
    const QString Shared = Path(u"shared"_s);
    const QString Home = Path(u"home"_s);
    const QString Victim = Home + u"/.profile"_s;
    QVERIFY(QDir(FDir->path()).mkpath(u"shared"_s));
    QVERIFY(QDir(FDir->path()).mkpath(u"home"_s));
    QVERIFY(Write(Victim, "the owner's own\n"));
    QVERIFY(QFile::setPermissions(Victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The names given, and the links planted for them.
    const QString Link = viaFolder ? Shared + u"/dir/.profile"_s : Shared + u"/items.csv"_s;
    const QString ReportLink =
        viaFolder ? Shared + u"/dir/changes.csv"_s : Shared + u"/changes.csv"_s;
    // In the direct rows both names link to the same file, so a report that is followed replaces
    // the victim's contents. Through the folder it becomes a new file in home.
    const QString ReportLanding = viaFolder ? Home + u"/changes.csv"_s : Victim;
    // In the folder rows the one link planted is shared/dir, in the middle of both names given.
    // Otherwise each name given is itself a link.
    const QStringList Planted = viaFolder ? QStringList{Shared + u"/dir"_s}
                                          : QStringList{Link, ReportLink};
    for (const QString& Name : Planted) {
        QVERIFY(QFile::link(viaFolder ? Home : Victim, Name));
        // lchown changes the owner of the link; chown would follow it and give away the file or
        // folder it points to.
        if (linkOfOther)
            QCOMPARE(::lchown(QFile::encodeName(Name).constData(), OtherUser, OtherUser), 0);
    }
    if (folderOfOther)
        QCOMPARE(::chown(QFile::encodeName(Shared).constData(), OtherUser, OtherUser), 0);
    // The mode is set by chmod because a mode given when the folder is made is cut down by the
    // umask.
    QCOMPARE(::chmod(QFile::encodeName(Shared).constData(), mode_t(folderMode)), 0);

    const QString Resolved = ResolveExportTarget(Link, nullptr);
    // For shared/items.csv the result is home/.profile when the link is followed, and
    // shared/items.csv unchanged when it is not.
    QCOMPARE(Resolved, followed ? Victim : Link);
    const QString Refused = Refusal([&] { CheckExportFiles(Link, QString()); });
    // own.csv is a plain new name in the test's folder, so a refusal here can come only from the
    // report's name.
    const QString ReportRefused = Refusal([&] { CheckExportFiles(Path(u"own.csv"_s), ReportLink); });
    // WriteWholeFile is called directly, as it has to refuse the link by itself even when no check
    // was made before.
    const QString WriteRefused = Refusal([&] { WriteWholeFile(ReportLink, "report\r\n"); });
    if (followed) {
        QVERIFY2(Refused.isEmpty(), qPrintable(Refused));
        QVERIFY2(ReportRefused.isEmpty(), qPrintable(ReportRefused));
        QVERIFY2(WriteRefused.isEmpty(), qPrintable(WriteRefused));
        QCOMPARE(Read(ReportLanding), QByteArray("report\r\n"));
        return;
    }
    // The name is looked for within its quotation marks. In the folder rows it is shared/dir, the
    // link to blame, and not the longer path that was given.
    for (const QString& Message : {Refused, ReportRefused, WriteRefused})
        QVERIFY2(Message.contains(u"symbolic link"_s) &&
                     std::any_of(Planted.cbegin(), Planted.cend(),
                                 [&](const QString& AName) {
                                     return Message.contains(u'"' + AName + u'"');
                                 }),
                 qPrintable(Message));
    QVERIFY(!QFile::exists(Home + u"/changes.csv"_s));
    // Reached at the finish all the same (planted during the walk), it is still
    // never followed: neither replaced nor copied beside the link.
    const QString Part = ExportPartFile(Resolved);
    // The test's own Write follows links, so in the folder rows this .part lands in home. The
    // refusal is expected of the calls below, not of this step.
    QVERIFY(Write(Part, Header() + "secret\r\n"));
    QVERIFY_THROWS_EXCEPTION(EFileError, ReplaceExportTarget(Part, Link));
    // Keep is called on its own because the replacement above has already thrown, and a copy of
    // the linked file would put its contents in the shared folder.
    const QString KeepRefused = Refusal([&] { TPreviousExport::Keep(Link); });
    QVERIFY2(KeepRefused.contains(Planted.first()), qPrintable(KeepRefused));
    QVERIFY(!QFile::exists(TPreviousExport::NameFor(Link)));
    QCOMPARE(Read(Victim), QByteArray("the owner's own\n"));
    QVERIFY(QFileInfo(Planted.first()).isSymLink());
}

void TestExportTarget::partFile_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("made");
    QTest::newRow("no .part") << u"none"_s << true;
    QTest::newRow("the user's own .part an earlier walk left") << u"own"_s << true;
    QTest::newRow("another user's .part, open to all") << u"other"_s << false;
    QTest::newRow("a .part that is a link") << u"link"_s << false;
    QTest::newRow("a .part with a second name") << u"hard link"_s << false;
    QTest::newRow("a .part another program holds") << u"held"_s << false;
}

// A .part that is not this export's own leftover never receives the walk's
// lines; the one made is empty and 0600, whatever the umask.
void TestExportTarget::partFile() {
    QFETCH(QString, planted);
    QFETCH(bool, made);
    const QString Part = ExportPartFile(Path(u"items.csv"_s));
    const QString Elsewhere = Path(u"elsewhere"_s);
    const QByteArray Old = "planted\n";
    // In the link row the name has to stay free, since QFile::link does not replace a file that
    // exists.
    if (planted != u"none"_s && planted != u"link"_s)
        QVERIFY(Write(Part, Old));
    // Mode 0666 lets anyone open the file for writing, so a refusal has to come from a look at its
    // owner and not from a failed open.
    if (planted == u"other"_s) {
        if (::geteuid() != 0)
            QSKIP("Planting another user's file needs root.");
        QCOMPARE(::chown(QFile::encodeName(Part).constData(), OtherUser, OtherUser), 0);
        QCOMPARE(::chmod(QFile::encodeName(Part).constData(), 0666), 0);
    }
    if (planted == u"link"_s) {
        QVERIFY(Write(Elsewhere, Old));
        QVERIFY(QFile::link(Elsewhere, Part));
    }
    // Part and Elsewhere become two names of one inode, so a line written to the .part would show
    // in the other file as well.
    if (planted == u"hard link"_s)
        QCOMPARE(::link(QFile::encodeName(Part).constData(),
                        QFile::encodeName(Elsewhere).constData()),
                 0);
    std::unique_ptr<TForeignLock> Held;
    if (planted == u"held"_s) {
        // The lock is held until the test returns, so it covers the call below and the reading of
        // the old contents after it.
        Held = std::make_unique<TForeignLock>(Part);
        QVERIFY(Held->IsHeld());
    }
    // With a umask of 0 nothing is taken off the mode asked for, so 0600 can come only from
    // CreateExportPart itself. The umask belongs to the whole process and is put back before the
    // first check, because a failing check returns at once.
    const mode_t Umask = ::umask(0);
    const QString Message = Refusal([&] { CreateExportPart(Part); });
    ::umask(Umask);
    if (made) {
        QVERIFY2(Message.isEmpty(), qPrintable(Message));
        // In the row with an earlier leftover this shows that its old line is gone and the walk
        // starts on an empty file.
        QCOMPARE(Read(Part), QByteArray());
        QCOMPARE(Mode(Part), 0600);
        QCOMPARE(Status(Part).st_uid, ::geteuid());
        return;
    }
    QVERIFY2(Message.contains(Part), qPrintable(Message));
    // In both link rows the old bytes are looked for under the other name, the file that would
    // have been spoiled.
    QCOMPARE(Read(planted == u"link"_s || planted == u"hard link"_s ? Elsewhere : Part), Old);
    if (planted == u"link"_s)
        QVERIFY(QFileInfo(Part).isSymLink());
}

void TestExportTarget::modesOfFilesMade_data() {
    QTest::addColumn<int>("fileMode"); // 0: no FILE yet
    QTest::addColumn<bool>("otherGroup");
    QTest::newRow("first export") << 0 << false;
    QTest::newRow("FILE 0600") << 0600 << false;
    QTest::newRow("FILE 0640 of another group") << 0640 << true;
    QTest::newRow("FILE 0644") << 0644 << false;
}

// Under the usual umask every file made is 0600; a file replaced keeps its mode
// (and group), and so does the copy kept of it.
void TestExportTarget::modesOfFilesMade() {
    QFETCH(int, fileMode);
    QFETCH(bool, otherGroup);
    if (otherGroup && ::geteuid() != 0)
        QSKIP("Giving FILE another group the test is not in needs root.");
    // Under 022 a file made with the usual 0666 comes out as 0644, which the checks for 0600 would
    // notice.
    const mode_t Umask = ::umask(022);
    // A failing check returns from the middle of the test, so the guard is what keeps this umask
    // from reaching the tests that run after it.
    const auto RestoreUmask = qScopeGuard([Umask] { ::umask(Umask); });
    const QString Folder = Path(u"walks"_s);
    const QString File = Path(u"items.csv"_s);
    const QString Part = ExportPartFile(File);
    const QString Report = Path(u"changes.csv"_s);
    if (fileMode != 0) {
        QVERIFY(Write(File, Header() + "yesterday\r\n"));
        QCOMPARE(::chmod(QFile::encodeName(File).constData(), mode_t(fileMode)), 0);
        // An owner of -1 tells chown to leave the owner as it is and change the group alone.
        if (otherGroup)
            QCOMPARE(::chown(QFile::encodeName(File).constData(), uid_t(-1), OtherUser), 0);
    }
    // The group is read before the finish replaces the file. With no file yet, the process's own
    // group is expected of the new one.
    const gid_t Group = fileMode != 0 ? Status(File).st_gid : ::getegid();
    CreateExportPart(Part);
    QCOMPARE(Mode(Part), 0600);
    // Write empties the .part without making a new file, so it goes into the finish with the 0600
    // just checked.
    QVERIFY(Write(Part, Header() + "today\r\n"));
    const auto Journal = FinishedWalk(Folder, Part, File);
    QVERIFY(Journal);
    const TExportFinish Finished = TExportFinish::Finish(*Journal);
    QCOMPARE(Read(File), Header() + "today\r\n");
    // For a FILE of 0640 the .part was 0600 all through the walk, and the finished file has 0640
    // again. A first export has no mode to take over and stays at 0600.
    QCOMPARE(Mode(File), fileMode != 0 ? fileMode : 0600);
    QCOMPARE(Status(File).st_gid, Group);
    if (fileMode != 0) {
        QCOMPARE(Finished.Previous.Outcome, TPreviousExport::TOutcome::Kept);
        QCOMPARE(Mode(Finished.Previous.FileName), fileMode);
        QCOMPARE(Status(Finished.Previous.FileName).st_gid, Group);
    }
    WriteWholeFile(Report, "report\r\n");
    QCOMPARE(Mode(Report), 0600);
    // The report is given a mode other than the default, so the second write shows whether a
    // replaced report keeps its own.
    QCOMPARE(::chmod(QFile::encodeName(Report).constData(), 0640), 0);
    WriteWholeFile(Report, "report again\r\n");
    QCOMPARE(Read(Report), QByteArray("report again\r\n"));
    QCOMPARE(Mode(Report), 0640);
    // Nothing is left beside them.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden).size(),
             fileMode != 0 ? 3 : 2);
}

void TestExportTarget::outputNotRegular_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a null device") << u"device"_s;
    QTest::newRow("a FIFO") << u"fifo"_s;
    QTest::newRow("a link to a FIFO") << u"link to fifo"_s;
}

// A device or a pipe given as the report is written to as it is, never
// replaced by a file; as FILE of an export it is refused before the walk.
void TestExportTarget::outputNotRegular() {
    QFETCH(QString, kind);
    const QString Special = Path(kind == u"device"_s ? u"null"_s : u"fifo"_s);
    const QByteArray Name = QFile::encodeName(Special);
    if (kind == u"device"_s) {
        // Major 1 and minor 3 are the numbers of the null device on Linux, so the node made here
        // swallows what is written to it.
        if (::mknod(Name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("Making a device node needs root (CAP_MKNOD).");
    } else {
        QCOMPARE(::mkfifo(Name.constData(), 0600), 0);
    }
    const QString Given = kind == u"link to fifo"_s ? Path(u"report.csv"_s) : Special;
    if (Given != Special)
        QVERIFY(QFile::link(Special, Given));
    const mode_t Type = Status(Special).st_mode & S_IFMT;

    const QString Refused = Refusal([&] { CheckExportFiles(Given, QString()); });
    QVERIFY2(Refused.contains(u"not a regular file"_s), qPrintable(Refused));

    int Reader = -1;
    if (kind != u"device"_s) {
        // The reading end is opened first, since a writer that opens a FIFO without a reader waits
        // for one, and this test has a single thread. O_NONBLOCK lets this open return although
        // there is no writer yet.
        Reader = ::open(Name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(Reader >= 0);
    }
    const QByteArray Bytes = "\xEF\xBB\xBFmng_number,change,field,old,new\r\n";
    // The 36 bytes fit in the pipe's buffer, so the write returns before anything has been read.
    WriteWholeFile(Given, Bytes);
    // The name is looked at without following links, so a regular file or a link put in its place
    // would show as another type.
    QCOMPARE(Status(Special, false).st_mode & S_IFMT, Type);
    if (Given != Special)
        QVERIFY(QFileInfo(Given).isSymLink());
    if (Reader >= 0) {
        // The buffer has 16 bytes to spare, so anything written beyond the expected line would be
        // read too and fail the comparison.
        QByteArray Got(Bytes.size() + 16, '\0');
        const ssize_t Count = ::read(Reader, Got.data(), Got.size());
        ::close(Reader);
        QCOMPARE(Got.left(Count), Bytes);
    }
    // Nothing was staged beside it and left.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(),
             Given != Special ? 2 : 1);
}

// What goes with the new file is made before the target is replaced: a
// failure there leaves the target as it was and the walk to be finished again.
void TestExportTarget::failureBeforeReplaceLeavesTarget() {
    const QString Folder = Path(u"walks"_s);
    const QString Target = Path(u"items.csv"_s);
    const QString Part = ExportPartFile(Target);
    const QByteArray Yesterday = Header() + "yesterday\r\n";
    const QByteArray Today = Header() + "today\r\n";
    QVERIFY(Write(Target, Yesterday));
    QVERIFY(Write(Part, Today));
    // The hook is set on the class and not on one finish, and it refers to locals of this test.
    // The guard clears it when a failing check returns early.
    const auto ClearHook = qScopeGuard([] { TExportFinish::SetBeforeReplace({}); });
    QByteArray SeenTarget;
    // The hook runs when the copy of the old file is made and the new one is written, but before
    // the rename. A check that fails inside it returns from the lambda alone, so the throw is
    // skipped and the missing message fails the test further down.
    TExportFinish::SetBeforeReplace([&](const TPreviousExport& AKept, const QString& AWritten) {
        SeenTarget = Read(Target);
        QCOMPARE(AKept.Outcome, TPreviousExport::TOutcome::Kept);
        QCOMPARE(Read(AKept.FileName), Yesterday);
        QCOMPARE(Read(AWritten), Today);
        throw EFileError(u"no report"_s);
    });
    {
        const auto Journal = FinishedWalk(Folder, Part, Target);
        QVERIFY(Journal);
        // The hook's exception comes out of Finish with its message unchanged, so the caller sees
        // the real cause.
        const QString Message = Refusal([&] { TExportFinish::Finish(*Journal); });
        QCOMPARE(Message, u"no report"_s);
    }
    // SeenTarget stays empty if the hook was not called, so this also shows that it ran, and ran
    // while the target was still the old file.
    QCOMPARE(SeenTarget, Yesterday);
    QCOMPARE(Read(Target), Yesterday);
    QCOMPARE(Read(Part), Today);
    // The hook has to go before the second try, which it would make fail in the same way.
    TExportFinish::SetBeforeReplace({});
    const auto Again = TWalkJournal::Find(Folder, Part);
    QVERIFY(Again);
    // The copy made by the first try is still there, and the second finish has to go through all
    // the same.
    TExportFinish::Finish(*Again);
    QCOMPARE(Read(Target), Today);
}

QTEST_GUILESS_MAIN(TestExportTarget)
#include "tst_exporttarget.moc"
