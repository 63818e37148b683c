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
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// Opening with WriteOnly truncates, so an existing file ends up holding exactly AContents. A file
// that cannot be opened and a short write both give false, which callers turn into a failure with
// QVERIFY.
bool Write(const QString& APath, const QByteArray& AContents) {
    QFile File(APath);
    return File.open(QIODevice::WriteOnly) && File.write(AContents) == AContents.size();
}

// A file that cannot be opened reads as the marker "<missing>", while an empty file reads as an
// empty array, so a comparison tells the two apart and a failed one shows which it was.
QByteArray Read(const QString& APath) {
    QFile File(APath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

} // namespace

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

private:
    // Owns the folder the tests write in. Assigning a new one in init() destroys the old one,
    // which deletes that folder and whatever the previous row left there.
    std::unique_ptr<QTemporaryDir> FDir;
    QString Path(const QString& AName) const { return FDir->filePath(AName); }
};

// Qt Test calls this before each test function and again before each of its data rows, so no row
// sees another's targets, part files or journals. When the check here fails, the row is not run.
void TestExportTarget::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestExportTarget::replace_data() {
    QTest::addColumn<QString>("target"); // "none", "file" or "link"
    // Carried as a plain int and cast back to TKind in replace(), where zero or more means that a
    // lock is taken.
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

// Each row goes through the whole sequence: resolve the name, write the part file, be refused
// while a lock is held, then succeed. The refused call and the successful one use the same part
// file, which shows that a refusal costs nothing and can be retried.
void TestExportTarget::replace() {
    QFETCH(QString, target);
    QFETCH(int, lock);
    // The real file sits one folder below the link, so a part file placed beside the link would be
    // noticed. In the link row Named is items.csv, and the part file must be real/items.csv.part.
    QVERIFY(QDir(FDir->path()).mkpath(u"real"_qs));
    const QString Real = Path(u"real/items.csv"_qs);
    const QString Named = target == u"link"_qs ? Path(u"items.csv"_qs) : Real;
    if (target != u"none"_qs)
        QVERIFY(Write(Real, "yesterday\r\n"));
    if (target == u"link"_qs)
        QVERIFY(QFile::link(Real, Named));
    // Holds in the "none" row as well, where Real does not exist yet: a name with no file behind
    // it resolves to itself.
    QCOMPARE(ResolveExportTarget(Named), Real);
    const QString Part = ExportPartFile(ResolveExportTarget(Named));
    QCOMPARE(Part, Real + u".part"_qs);
    QVERIFY(Write(Part, "today\r\n"));

    std::unique_ptr<TForeignLock> Held;
    if (lock >= 0) {
        Held = std::make_unique<TForeignLock>(Real, TForeignLock::TKind(lock));
        QVERIFY(Held->IsHeld());
        // The macro checks the exception's type but gives no access to its message, so the call is
        // repeated in a try block. That works because the first refusal leaves both files in
        // place, and the content checks below cover both calls.
        QVERIFY_THROWS_EXCEPTION(EFileError, ReplaceExportTarget(Part, Named));
        try {
            ReplaceExportTarget(Part, Named);
        } catch (const EFileError& Error) {
            // The message has to name the file that is locked. In the link row that is
            // real/items.csv, not the link the caller passed in.
            QVERIFY2(Error.Message().contains(Real), qPrintable(Error.Message()));
            QVERIFY2(Error.Message().contains(u"another program is using it"_qs),
                     qPrintable(Error.Message()));
        }
        QCOMPARE(Read(Real), QByteArray("yesterday\r\n"));
        QCOMPARE(Read(Part), QByteArray("today\r\n"));
        // The lock has to go before the last call below, which would otherwise be refused like the
        // two before it.
        Held.reset();
    }
    ReplaceExportTarget(Part, Named);
    QCOMPARE(Read(Named), QByteArray("today\r\n"));
    QVERIFY(!QFile::exists(Part));
    // A rename onto the link's own path would have put a regular file there. Reading through Named
    // alone would not reveal that, since the contents would be the same.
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
        // The inner scope ends this journal object before Find is called, so the values checked
        // afterwards come from what was stored in the folder and not from this object's memory.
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
        // The lock must stop Finish with an exception before anything is lost: the old target
        // keeps its contents and the part file still exists.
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
    // Find is asked with the same folder and part file that found the journal above, so an empty
    // result means that finishing removed it.
    QVERIFY(!TWalkJournal::Find(Folder, Part));
}

namespace {

// What an export holds before its first item: the UTF-8 byte order mark, the column names and a
// line end. Tests append to it to make a file with items and use it bare for one without.
QByteArray Header() {
    return "\xEF\xBB\xBF" + TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
}

// The .invalid top-level domain is reserved and does not resolve, so the address cannot reach a
// real host.
const QString StartURL = u"https://shop.test.invalid/list"_qs;

// A walk to APart for ATarget whose start page linked to AWaiting alone: with
// none, as an export leaves it once every page was read. Picked up from its
// journal.
std::unique_ptr<TWalkJournal> FinishedWalk(const QString& AFolder, const QString& APart,
                                           const QString& ATarget,
                                           const TURLArray& AWaiting = {}) {
    {
        const auto Journal = TWalkJournal::Lock(AFolder, APart);
        Journal->SetTargetFile(ATarget);
        Journal->Begin(StartURL, u"en_US"_qs);
        // Reports the start page as read. With AWaiting empty nothing is left to read, while a URL
        // in it leaves the walk with an item outstanding.
        Journal->ListPageRead(StartURL, {}, AWaiting);
    }
    return TWalkJournal::Find(AFolder, APart);
}

} // namespace

void TestExportTarget::finishNeverWorse_data() {
    QTest::addColumn<QByteArray>("target"); // "<none>": no file
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("replaced");
    const QByteArray Items = Header() + "a,line\r\n";
    // The new file is shorter than the old one, 3 bytes after the header against 8, and still
    // replaces it. Having any item is what counts, not having as many as before.
    QTest::newRow("items over items") << Items << Header() + "b\r\n" << true;
    QTest::newRow("items where there was none") << QByteArray("<none>") << Items << true;
    QTest::newRow("no item where there was none") << QByteArray("<none>") << Header() << true;
    QTest::newRow("no item over no item") << Header() << Header() << true;
    QTest::newRow("no item over items") << Items << Header() << false;
    // One byte after the header, without even a line end, is enough to protect the target.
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
        // Finish has to throw EWalkError here. If it returns, QFAIL ends the test, and an
        // exception of another type is not caught and fails it too.
        TExportFinish::Finish(*Journal);
        QFAIL("a file with items was replaced by one with none");
    } catch (const EWalkError& Error) {
        QVERIFY2(Error.Message().contains(StartURL),
                 qPrintable(Error.Message()));
        QVERIFY2(Error.Message().contains(Target), qPrintable(Error.Message()));
    }
    QCOMPARE(Read(Target), target);
    // A refused replacement must not leave a copy of the target either, since nothing was
    // replaced.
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
    // The long name is 246 + 4 = 250 bytes. Adding ".part" brings it to 255, the usual limit for
    // one file name, so the part file can still be created while the longer name of the copy
    // cannot.
    const QString Target = Path(kind == u"long"_qs ? QString(246, u'n') + u".csv"_qs : u"items.csv"_qs);
    const QString Part = ExportPartFile(Target);
    const QByteArray Yesterday = Header() + "yesterday\r\n";
    QVERIFY(Write(Target, Yesterday));
    QVERIFY(Write(Part, Header() + "today\r\n"));
    // On POSIX systems a rename needs write permission on the folder, not on the file it replaces,
    // so this target can be read for the copy and then replaced.
    if (kind == u"read-only"_qs)
        QVERIFY(QFile::setPermissions(Target, QFileDevice::ReadOwner));
    // The folder is given a subfolder so that it is not empty: a plain removal or a rename over it
    // cannot clear the way for the copy.
    if (kind == u"folder"_qs)
        QVERIFY(QDir().mkpath(TPreviousExport::NameFor(Target) + u"/inside"_qs));
    const auto Journal = FinishedWalk(Folder, Part, Target);
    QVERIFY(Journal);
    const TExportFinish Finished = TExportFinish::Finish(*Journal);
    QCOMPARE(Read(Target), Header() + "today\r\n");
    QVERIFY(!TWalkJournal::Find(Folder, Part));
    // The read-only row is the one where the copy succeeds, so it expects yesterday's bytes under
    // the copy's name and no note. In the other two any outcome but Kept will do, as long as the
    // note explains it.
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
    const auto Journal = FinishedWalk(
        Folder, Part, Target,
        waiting ? TURLArray{u"https://shop.test.invalid/item?id=1"_qs} : TURLArray{});
    QVERIFY(Journal);
    QByteArray Bytes = Header();
    if (target == u"longer"_qs)
        Bytes += "x";
    // Index 5 lies past the three bytes of the byte order mark, in the column names. The length
    // stays the same, so comparing sizes alone would not notice the change.
    if (target == u"changed"_qs)
        Bytes[5] = 'X';
    if (target != u"none"_qs)
        QVERIFY(Write(Target, Bytes));
    // Stands for the state after the rename, when the part file's name is gone. RecordedWhole must
    // decide from the journal and the target alone.
    QVERIFY(QFile::remove(Part));
    QCOMPARE(Journal->RecordedWhole(Target), whole);
}

void TestExportTarget::namesSameFile_data() {
    QTest::addColumn<QString>("output"); // relative to the folder
    QTest::addColumn<bool>("same");
    QTest::newRow("the file itself") << u"items.csv"_qs << true;
    QTest::newRow("by another path") << u"sub/../items.csv"_qs << true;
    QTest::newRow("a symbolic link to it") << u"link.csv"_qs << true;
    QTest::newRow("a file yet to be made, named as an input") << u"later.csv"_qs << true;
    QTest::newRow("another file") << u"other.csv"_qs << false;
    QTest::newRow("another file yet to be made") << u"new.csv"_qs << false;
}

void TestExportTarget::namesSameFile() {
    QFETCH(QString, output);
    QFETCH(bool, same);
    // The path sub/../items.csv can be followed by the file system only if sub exists.
    QVERIFY(QDir(FDir->path()).mkdir(u"sub"_qs));
    QVERIFY(Write(Path(u"items.csv"_qs), "a"));
    // Has the same contents as items.csv, so a comparison by contents would wrongly report the two
    // as one file.
    QVERIFY(Write(Path(u"other.csv"_qs), "a"));
    QVERIFY(QFile::link(Path(u"items.csv"_qs), Path(u"link.csv"_qs)));
    // later.csv is never created, so it can match only by its path. new.csv is missing as well but
    // must not match: two absent files are not the same file for that reason alone.
    QCOMPARE(NamesSameFile(Path(output), {Path(u"items.csv"_qs), Path(u"later.csv"_qs)}), same);
}

QTEST_GUILESS_MAIN(TestExportTarget)
#include "tst_exporttarget.moc"
