// The CSV writer: 10,000 realistic records (about 1 KB each, Japanese included)
// appended with Add, against the floor of the same bytes appended by a plain loop
// of open, write and close per line. A third loop adds only the lock that the
// writer holds while the file is open, to show what "no sharing" costs by itself.
// Best of several alternating rounds.
#include "RMSItemPageList.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace orvanta;
using namespace Qt::Literals::StringLiterals;

namespace {

// The index runs from 0 to 9999, so it fits the five-digit padding of mng_number and every record
// gets its own number.
constexpr int LineCount = 10000;
constexpr int Rounds = 5;

// Builds the record from AIndex alone, so each run measures the same data. Index 7 gives
// mng_number tokusen-00007, item_number 4901234000007, a pack of 7 % 5 + 1 = 3, price 1007 and
// inventory 7.
TRMSItemPage MakeRecord(int AIndex) {
    TRMSItemPage Record;
    Record.mng_number = u"tokusen-%1"_s.arg(AIndex, 5, 10, QChar(u'0'));
    Record.item_number = u"4901234%1"_s.arg(AIndex, 6, 10, QChar(u'0'));
    Record.item_name =
        u"【送料無料】静岡県産 特選 深蒸し煎茶 100g×%1袋 ギフト 贈答用"_s.arg(AIndex % 5 + 1);
    Record.catch_copy = u"香り高い一番茶だけを使用。のし対応、ラッピング無料"_s;
    Record.price = QString::number(1000 + AIndex % 4000);
    Record.tax_flag = u"1"_s;
    Record.postage_flag = u"0"_s;
    Record.sell_flag = u"1"_s;
    Record.release_date_year = u"2024"_s;
    Record.release_date_month = u"4"_s;
    Record.release_date_day = u"1"_s;
    Record.inventory_type = u"1"_s;
    Record.inventory = QString::number(AIndex % 300);
    // The caption carries double quotes and line breaks, characters that have a meaning of their
    // own in CSV.
    Record.catalog_caption =
        u"<p class=\"caption\">静岡県牧之原産の一番茶を、じっくり深蒸しで仕上げました。\r\n"
        "まろやかな甘みと濃い緑色が特長です。</p>\r\n<ul><li>内容量: 100g</li>"
        "<li>賞味期限: 製造より12か月</li><li>保存方法: 高温多湿を避けて保存</li></ul>"_s;
    Record.mobile_caption = u"静岡県牧之原産の一番茶。深蒸しならではのまろやかな甘み。"
                            "100g入り、のし・ラッピング無料。"_s;
    Record.smart_caption = u"深蒸し煎茶 100g。まろやかな甘みと濃い緑色。"_s;
    Record.image_url1 = u"https://image.shop.example/tokusen/images/item/%1_1.jpg"_s.arg(AIndex);
    Record.image_alt1 = u"深蒸し煎茶 パッケージ"_s;
    Record.image_url2 = u"https://image.shop.example/tokusen/images/item/%1_2.jpg"_s.arg(AIndex);
    Record.image_alt2 = u"深蒸し煎茶 茶葉と水色"_s;
    Record.genre_id = u"100316"_s;
    Record.category_1 = u"日本茶"_s;
    Record.category_2 = u"ギフト"_s;
    Record.item_weight = u"120"_s;
    Record.inventory_disp = u"1"_s;
    return Record;
}

// Reads the timer without stopping it; nanoseconds keep the fraction that whole milliseconds would
// lose.
double SecondsOf(QElapsedTimer& ATimer) {
    return static_cast<double>(ATimer.nsecsElapsed()) / 1e9;
}

} // namespace

int main() {
    QTemporaryDir Dir;
    if (!Dir.isValid())
        return 1;
    const QString WriterPath = Dir.filePath(u"writer.csv"_s);
    // Encoded once here, since ::open takes bytes and the conversion should not count in the timed
    // loop.
    const QByteArray FloorPath = QFile::encodeName(Dir.filePath(u"floor.csv"_s));

    std::vector<TRMSItemPage> Records;
    std::vector<QByteArray> Lines;
    qsizetype Bytes = 0;
    for (int i = 0; i < LineCount; ++i) {
        Records.push_back(MakeRecord(i));
        // The lines are finished before any timer starts, so the floor pays for file calls only
        // and not for turning a record into text.
        Lines.push_back(Records.back().ToCSV().toUtf8() + "\r\n");
        Bytes += Lines.back().size();
    }

    // Starts far above any real round, so the first std::min always takes the measured time.
    double BestWriter = 1e9;
    double BestFloor = 1e9;
    double BestLockedFloor = 1e9;
    for (int Round = 0; Round < Rounds; ++Round) {
        TRMSItemPageList Writer(WriterPath);
        // Done before the timer starts, so that only the Add calls are measured.
        Writer.WriteBOM();
        QElapsedTimer Timer;
        Timer.start();
        for (const TRMSItemPage& Record : Records)
            Writer.Add(Record);
        BestWriter = std::min(BestWriter, SecondsOf(Timer));

        for (const bool Lock : {false, true}) {
            // Both floor passes use one path and append to it; without the removal the file would
            // grow with each pass and fail the size check below.
            QFile::remove(QFile::decodeName(FloorPath));
            Timer.restart();
            for (const QByteArray& Line : Lines) {
                const int Handle =
                    ::open(FloorPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
                // flock is tried only in the locked pass, and LOCK_NB makes it fail rather than
                // wait. A short write counts as a failure too. Closing the handle releases the
                // lock.
                if (Handle < 0 || (Lock && ::flock(Handle, LOCK_EX | LOCK_NB) != 0) ||
                    ::write(Handle, Line.constData(), Line.size()) != Line.size())
                    return 1;
                ::close(Handle);
            }
            double& Best = Lock ? BestLockedFloor : BestFloor;
            Best = std::min(Best, SecondsOf(Timer));
        }
    }

    // Proves that the work was done before any figure is printed. The sizes allow for one round of
    // lines only, and the floor file is that of the last locked pass.
    if (QFile(WriterPath).size() != 959 + Bytes ||
        QFile(QFile::decodeName(FloorPath)).size() != Bytes)
        return 1;
    std::printf("csv-writer: %d lines of %.0f bytes on average, best of %d rounds\n", LineCount,
                static_cast<double>(Bytes) / LineCount, Rounds);
    std::printf(
        "csv-writer: writer %.3f s (%.0f lines/s), floor %.3f s (%.0f lines/s), ratio %.2f\n",
        BestWriter, LineCount / BestWriter, BestFloor, LineCount / BestFloor,
        BestWriter / BestFloor);
    // Seconds for the whole round become microseconds per line: 0.05 s over 10,000 lines is 5 us.
    std::printf("csv-writer: floor with lock %.3f s (%.0f lines/s), ratio to floor %.2f; "
                "writer per line %.2f us, floor %.2f us\n",
                BestLockedFloor, LineCount / BestLockedFloor, BestLockedFloor / BestFloor,
                BestWriter * 1e6 / LineCount, BestFloor * 1e6 / LineCount);
    return 0;
}
