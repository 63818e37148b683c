// The export's file replaces its target only once the walk has finished, in one
// rename that respects other programs' locks and keeps a symbolic link a link;
// the walk's journal names the target and goes only after the rename.

#include "Errors.h"
#include "ExportTarget.h"
#include "ForeignLock.h"
#include "WalkJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

namespace {

bool Write(const QString& APath, const QByteArray& AContents) {
    QFile File(APath);
    return File.open(QIODevice::WriteOnly) && File.write(AContents) == AContents.size();
}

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

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString Path(const QString& AName) const { return FDir->filePath(AName); }
};

void TestExportTarget::init() {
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

void TestExportTarget::replace() {
    QFETCH(QString, target);
    QFETCH(int, lock);
    QVERIFY(QDir(FDir->path()).mkpath(u"real"_qs));
    const QString Real = Path(u"real/items.csv"_qs);
    const QString Named = target == u"link"_qs ? Path(u"items.csv"_qs) : Real;
    if (target != u"none"_qs)
        QVERIFY(Write(Real, "yesterday\r\n"));
    if (target == u"link"_qs)
        QVERIFY(QFile::link(Real, Named));
    QCOMPARE(ResolveExportTarget(Named), Real);
    const QString Part = ExportPartFile(ResolveExportTarget(Named));
    QCOMPARE(Part, Real + u".part"_qs);
    QVERIFY(Write(Part, "today\r\n"));

    std::unique_ptr<TForeignLock> Held;
    if (lock >= 0) {
        Held = std::make_unique<TForeignLock>(Real, TForeignLock::TKind(lock));
        QVERIFY(Held->IsHeld());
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
        Held.reset();
    }
    ReplaceExportTarget(Part, Named);
    QCOMPARE(Read(Named), QByteArray("today\r\n"));
    QVERIFY(!QFile::exists(Part));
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
        QVERIFY_THROWS_EXCEPTION(EFileError, Journal->WalkFinished());
        QCOMPARE(Read(Target), QByteArray("yesterday\r\n"));
        QVERIFY(QFile::exists(Part));
        // The walk is still there to be finished again.
        Held.reset();
        return;
    }
    Journal->WalkFinished();
    QCOMPARE(Read(Target), QByteArray("\xEF\xBB\xBFheader\r\n"));
    QVERIFY(!QFile::exists(Part));
    QVERIFY(!TWalkJournal::Find(Folder, Part));
}

QTEST_GUILESS_MAIN(TestExportTarget)
#include "tst_exporttarget.moc"
