/*
 * Runs each row of a table through Choose and Keep of TExportStartPage on an INI file made for
 * that row. A page kept earlier is stored first when the row has one, then Choose picks a page
 * from the settings, the option and the window's last page. Keep is called with that choice when
 * the row says a walk went on. The key is checked last, so a page that was chosen but not kept
 * shows up as the old value.
 */
#include "ExportStartPage.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;

// Which page an export starts from, and what it keeps for the next one.
class TestExportStartPage final : public QObject {
    Q_OBJECT

private slots:
    void choose_data();
    void choose();
};

void TestExportStartPage::choose_data() {
    QTest::addColumn<QString>("kept");        // the export's own before, empty: none
    QTest::addColumn<QString>("windowsLast"); // the window's last walk's start page
    QTest::addColumn<QString>("option");      // --start
    QTest::addColumn<bool>("walked");         // a walk went on from the page chosen
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("keptAfter"); // empty: none kept

    const QString A = QStringLiteral("https://office.test.invalid/list?page=1");
    const QString B = QStringLiteral("https://office.test.invalid/list?filter=new");
    const QString C = QStringLiteral("https://office.test.invalid/list?page=2");
    QTest::newRow("the first export takes the window's last walk's")
        << QString() << A << QString() << false << A << A;
    QTest::newRow("later walks in the window do not change it")
        << A << B << QString() << true << A << A;
    QTest::newRow("--start replaces it once walked from") << A << B << C << true << C << C;
    // Choose gives C for the option, but walked is false, so Keep is not called and the A stored
    // beforehand is still there.
    QTest::newRow("--start that no walk went on from leaves it") << A << B << C << false << C << A;
    QTest::newRow("--start with none kept keeps not the window's")
        << QString() << B << C << false << C << QString();
    QTest::newRow("--start before any walk in the window")
        << QString() << QString() << C << true << C << C;
    QTest::newRow("no start page anywhere")
        << QString() << QString() << QString() << false << QString() << QString();
}

void TestExportStartPage::choose() {
    QFETCH(QString, kept);
    QFETCH(QString, windowsLast);
    QFETCH(QString, option);
    QFETCH(bool, walked);
    QFETCH(QString, chosen);
    QFETCH(QString, keptAfter);

    const QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    // The explicit path puts the settings in the temporary folder, apart from those of the user
    // running the test.
    QSettings Settings(Dir.filePath(QStringLiteral("Orvanta.conf")), QSettings::IniFormat);
    if (!kept.isEmpty())
        Settings.setValue(TExportStartPage::Key(), kept);

    const QString Chosen = TExportStartPage::Choose(Settings, option, windowsLast);
    QCOMPARE(Chosen, chosen);
    if (walked)
        TExportStartPage::Keep(Settings, Chosen);
    // A missing key and a stored empty string both read as empty through value(), so contains() is
    // what tells that nothing was kept.
    QCOMPARE(Settings.contains(TExportStartPage::Key()), !keptAfter.isEmpty());
    QCOMPARE(Settings.value(TExportStartPage::Key()).toString(), keptAfter);
}

QTEST_GUILESS_MAIN(TestExportStartPage)

#include "tst_exportstartpage.moc"
