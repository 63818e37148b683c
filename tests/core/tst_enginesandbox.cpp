/*
 * Checks what TEngineSandbox::Inspect concludes from three inputs: the value of the disable
 * variable, the inherited flags and whether the program runs as root. Each table row holds those
 * inputs with the expected verdicts, and Qt Test runs inspect() once per row after inspect_data()
 * has filled the table. The sandbox can be off without a refusal, but no row refuses while it is
 * on.
 */
#include "EngineSandbox.h"

#include <QTest>

using namespace orvanta;

// Whatever turns the browser's sandbox off is said; flags inherited from the
// environment that turn it off are refused unless the program runs as root.
class TestEngineSandbox final : public QObject {
    Q_OBJECT

private slots:
    void inspect_data();
    void inspect();
};

void TestEngineSandbox::inspect_data() {
    QTest::addColumn<QByteArray>("disable");
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<bool>("root");
    QTest::addColumn<bool>("off");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("named"); // in the warning, and the refusal if any

    QTest::newRow("nothing") << QByteArray() << QByteArray() << false << false << false
                             << QString();
    QTest::newRow("other flags") << QByteArray() << QByteArray("--log-level=3 --lang=ja") << false
                                 << false << false << QString();
    // Flags are matched as whole words, so --no-sandboxing must not count as --no-sandbox; a
    // substring search would fail this row.
    QTest::newRow("a flag that only begins alike")
        << QByteArray() << QByteArray("--no-sandboxing") << false << false << false << QString();
    QTest::newRow("root") << QByteArray() << QByteArray() << true << true << false
                          << QStringLiteral("root");
    QTest::newRow("inherited disable") << QByteArray("1") << QByteArray() << false << true << false
                                       << QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX");
    // Being set is what counts: even "0" turns the sandbox off.
    QTest::newRow("disable with any value")
        << QByteArray("0") << QByteArray() << false << true << false
        << QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX");
    QTest::newRow("--no-sandbox") << QByteArray() << QByteArray("--log-level=0 --no-sandbox")
                                  << false << true << true << QStringLiteral("--no-sandbox");
    QTest::newRow("--single-process") << QByteArray() << QByteArray("--single-process") << false
                                      << true << true << QStringLiteral("--single-process");
    // The double space keeps a plain echo of the flags from matching, since the expected text has
    // the two names one space apart.
    QTest::newRow("both, and twice")
        << QByteArray() << QByteArray("--no-sandbox  --single-process --no-sandbox") << false
        << true << true << QStringLiteral("--no-sandbox --single-process");
    QTest::newRow("--no-sandbox as root") << QByteArray() << QByteArray("--no-sandbox") << true
                                          << true << false << QStringLiteral("--no-sandbox");
}

void TestEngineSandbox::inspect() {
    QFETCH(QByteArray, disable);
    QFETCH(QByteArray, flags);
    QFETCH(bool, root);
    QFETCH(bool, off);
    QFETCH(bool, refused);
    QFETCH(QString, named);
    const TEngineSandbox Sandbox = TEngineSandbox::Inspect(disable, flags, root);
    QCOMPARE(Sandbox.Off(), off);
    QCOMPARE(Sandbox.Refused(), refused);
    QCOMPARE(Sandbox.Warning().isEmpty(), !off);
    QCOMPARE(Sandbox.Refusal().isEmpty(), !refused);
    // Rows with the sandbox on leave named empty, and every string contains the empty string, so
    // this check passes for them.
    QVERIFY2(Sandbox.Warning().contains(named), qPrintable(Sandbox.Warning()));
    if (refused)
        QVERIFY2(Sandbox.Refusal().contains(named), qPrintable(Sandbox.Refusal()));
}

QTEST_GUILESS_MAIN(TestEngineSandbox)
#include "tst_enginesandbox.moc"
