/*
 * Checks how a Retry-After header is turned into a delay in milliseconds. One table goes through
 * the overload that finds the header among all those received, the other through the overload that
 * reads a single value. Both take the current time as an argument, which HTTP dates are measured
 * against, and both give -1 when there is no usable value.
 */
#include "RetryAfter.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace orvanta;

using THeaders = QMultiMap<QByteArray, QByteArray>;

class TestRetryAfter final : public QObject {
    Q_OBJECT

private slots:
    void lookedUpWithoutCase_data();
    void lookedUpWithoutCase();
    void delay_data();
    void delay();
};

void TestRetryAfter::lookedUpWithoutCase_data() {
    QTest::addColumn<THeaders>("headers");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("HTTP/1.1 spelling") << THeaders{{"Retry-After", "30"}} << qint64(30000);
    QTest::newRow("HTTP/2: lower case")
        << THeaders{{"content-type", "text/html"}, {"retry-after", "7"}} << qint64(7000);
    QTest::newRow("upper case") << THeaders{{"RETRY-AFTER", "1"}} << qint64(1000);
    // Sorted by name, upper case first: the first one sent in either case counts.
    QTest::newRow("two spellings")
        << THeaders{{"retry-after", "9"}, {"Retry-After", "2"}} << qint64(2000);
    // The whole name must match; a longer name that begins or ends with it does not count.
    QTest::newRow("none") << THeaders{{"retry-afterx", "5"}, {"x-retry-after", "5"}} << qint64(-1);
    QTest::newRow("no headers at all") << THeaders{} << qint64(-1);
}

void TestRetryAfter::lookedUpWithoutCase() {
    // The THeaders alias keeps the comma between QMultiMap's template arguments out of the macro,
    // which would split there.
    QFETCH(THeaders, headers);
    QFETCH(qint64, delay);
    // The real clock will do here, since the values in this table are plain seconds and do not
    // depend on it.
    const QDateTime Now = QDateTime::currentDateTimeUtc();
    QCOMPARE(RetryAfterDelay(headers, Now), delay);
}

void TestRetryAfter::delay_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("seconds") << QByteArray("120") << qint64(120000);
    QTest::newRow("seconds, blanks around") << QByteArray(" 3 ") << qint64(3000);
    // Zero is a valid answer, "at once", and must stay distinct from -1.
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    QTest::newRow("words") << QByteArray("soon") << qint64(-1);
    // The value is capped at 365 days, or 31,536,000,000 ms. Multiplying it by 1000 first would
    // overflow qint64.
    QTest::newRow("huge: a year, no overflow")
        << QByteArray("9223372036854775807") << qint64(365LL * 86400 * 1000);
    QTest::newRow("HTTP date 90 s ahead")
        << QByteArray("Wed, 21 Oct 2015 07:29:30 GMT") << qint64(90000);
    // 09:29:00 at +0200 is 07:29:00 GMT, 60 s after the fixed time of 07:28:00.
    QTest::newRow("HTTP date with an offset")
        << QByteArray("Wed, 21 Oct 2015 09:29:00 +0200") << qint64(60000);
    QTest::newRow("not a date") << QByteArray("Wed, 32 Oct 2015 07:29:30 GMT") << qint64(-1);
    // A moment already past gives 0 and not a negative delay, which could be mistaken for -1.
    QTest::newRow("HTTP date passed") << QByteArray("Wed, 21 Oct 2015 07:00:00 GMT") << qint64(0);
}

void TestRetryAfter::delay() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, delay);
    // A fixed time makes the differences in the table exact.
    const QDateTime Now(QDate(2015, 10, 21), QTime(7, 28), Qt::UTC);
    QCOMPARE(RetryAfterDelay(value, Now), delay);
}

QTEST_GUILESS_MAIN(TestRetryAfter)
#include "tst_retryafter.moc"
