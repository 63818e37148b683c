// Two exports of 20,000 items, 1 % of their fields changed, compared as
// --compare compares them: the time taken (files read, matched, the changes
// decoded) and the memory it took at its peak, beside the two files' size.
//
// Usage: bench_exportcompare [items] [rounds]

#include "ExportComparison.h"
#include "RMSItemListPage/RMSItemPage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace orvanta;

namespace {

// A value of the kind the column holds, some of them long and over several
// lines, as shops write their captions.
QString Value(std::size_t AColumn, int AItem, std::mt19937& ARandom)
{
    const QString Name = TRMSItemPage::Fields[AColumn].Name;
    // The first column draws nothing from ARandom and gives every item its own key, padded to at
    // least six digits: item 7 becomes shop-000007. The two files' rows are paired by this key, so
    // it has to stay unique.
    if (AColumn == 0)
        return QStringLiteral("shop-%1").arg(AItem, 6, 10, QLatin1Char('0'));
    if (Name.contains(QStringLiteral("caption"))) {
        QString Caption;
        // Two to thirteen lines: a draw of 25 gives 25 % 12 + 2 = 3. The quotes, commas and line
        // breaks inside make the CSV reader work through quoted fields that span lines.
        const int Lines = int(ARandom() % 12) + 2;
        for (int Line = 0; Line < Lines; ++Line)
            Caption += QStringLiteral(u"<p>商品 %1 の説明、%2 行目: \"素材\" 綿 100%, サイズ M</p>\r\n")
                           .arg(AItem)
                           .arg(Line);
        return Caption;
    }
    if (Name.startsWith(QStringLiteral("image_url")))
        return QStringLiteral("https://image.example.jp/shop/%1/%2.jpg").arg(AItem).arg(Name);
    if (Name == QStringLiteral("item_name"))
        return QStringLiteral(u"【送料無料】商品 %1 ギフト, 人気").arg(AItem);
    // Each remaining column is empty, a number below 100000, a text unique to the item, or the
    // same "1" everywhere, with about equal chances.
    switch (ARandom() % 4) {
    case 0:
        return QString();
    case 1:
        return QString::number(ARandom() % 100000);
    case 2:
        return QStringLiteral("%1-%2").arg(Name).arg(AItem);
    default:
        return QStringLiteral("1");
    }
}

// Finds the line starting with AKey, colon included, and reads the number after it. std::stoll
// skips the blanks before the number and stops at the unit, so "VmRSS:   5120 kB" gives 5120. The
// result is -1 when no line matches or the file cannot be opened.
qint64 StatusKiB(const char* AKey)
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    const std::string Key = AKey;
    while (std::getline(Status, Line))
        if (Line.compare(0, Key.size(), Key) == 0)
            return std::stoll(Line.substr(Key.size()));
    return -1;
}

// The peak resident size counts from here on (Linux 4.0 and later).
bool ResetPeak()
{
    std::ofstream ClearRefs("/proc/self/clear_refs");
    ClearRefs << "5";
    return bool(ClearRefs);
}

bool Write(const QString& AFileName, const QByteArray& AContents)
{
    QFile File(AFileName);
    // A short write counts as a failure too, since the bytes written must equal the size asked
    // for.
    return File.open(QIODevice::WriteOnly) && File.write(AContents) == AContents.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication Application(argc, argv);
    // std::atoi gives 0 for text that is no number, and std::max raises that to 1. With at least
    // one round, Times is never empty when the median is taken.
    const int Items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int Rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QTemporaryDir Folder;
    const QString OldFile = Folder.filePath(QStringLiteral("old.csv"));
    const QString NewFile = Folder.filePath(QStringLiteral("new.csv"));
    qint64 Bytes = 0;
    qsizetype FieldsChanged = 0;
    {
        // The constant seed makes repeated runs compare the same data. The block around this frees
        // both files' contents before the memory baseline is read.
        std::mt19937 Random(20261215);
        std::bernoulli_distribution Changed(0.01);
        QByteArray Old = "\xEF\xBB\xBF" + TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
        QByteArray New = Old;
        for (int Item = 1; Item <= Items; ++Item) {
            TRMSItemPage OldPage;
            TRMSItemPage NewPage;
            for (std::size_t Column = 0; Column < TRMSItemPage::FieldCount; ++Column) {
                const auto Member = TRMSItemPage::Fields[Column].Member;
                OldPage.*Member = Value(Column, Item, Random);
                NewPage.*Member = OldPage.*Member;
                // mng_number stays: a changed one would be an item removed and one added.
                if (Column > 0 && Changed(Random)) {
                    // Appending always makes the value differ, even from an empty one, so
                    // FieldsChanged is an exact count for the check at the end.
                    NewPage.*Member = OldPage.*Member + QStringLiteral(u" 改");
                    ++FieldsChanged;
                }
            }
            Old += OldPage.ToCSV().toUtf8() + "\r\n";
            New += NewPage.ToCSV().toUtf8() + "\r\n";
        }
        if (!Write(OldFile, Old) || !Write(NewFile, New)) {
            std::fprintf(stderr, "bench_exportcompare: cannot write the files in %s.\n",
                         qPrintable(Folder.path()));
            return 1;
        }
        Bytes = Old.size() + New.size();
    }

    std::vector<qint64> Times;
    qint64 Memory = -1;
    qsizetype Rows = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
        // Only the first round is measured: later ones could reuse heap memory the first left
        // behind, and their growth would look too small.
        const bool Measured = Round == 0 && ResetPeak();
        const qint64 Before = StatusKiB("VmRSS:");
        QElapsedTimer Clock;
        Clock.start();
        const TExportComparison Comparison = TExportComparer::Compare(OldFile, NewFile);
        Times.push_back(Clock.elapsed());
        // Growth over the resident size before the comparison, in bytes: a peak of 300000 KiB from
        // 60000 KiB gives 240000 * 1024 = 245760000. Memory stays -1 when the peak could not be
        // reset.
        if (Measured)
            Memory = (StatusKiB("VmHWM:") - Before) * 1024;
        Rows = Comparison.Changes.size();
    }
    std::sort(Times.begin(), Times.end());
    // With three rounds this is index 1, the middle one; with an even number, the slower of the
    // middle two.
    const qint64 Median = Times[Times.size() / 2];

    std::printf("bench_exportcompare: %d items, two files of %.1f MB together, %lld fields changed "
                "(%.2f %%), %lld rows in the report\n",
                Items, double(Bytes) / 1e6, static_cast<long long>(FieldsChanged),
                100.0 * double(FieldsChanged) / (double(Items) * 71),
                static_cast<long long>(Rows));
    std::printf("  time: %lld ms (median of %d; fastest %lld ms, slowest %lld ms); target under "
                "1000 ms: %s\n",
                static_cast<long long>(Median), Rounds, static_cast<long long>(Times.front()),
                static_cast<long long>(Times.back()), Median < 1000 ? "met" : "MISSED");
    if (Memory >= 0)
        std::printf("  memory at its peak: %.1f MB, %.2fx the two files; target at most 3x: %s\n",
                    double(Memory) / 1e6, double(Memory) / double(Bytes),
                    Memory <= 3 * Bytes ? "met" : "MISSED");
    else
        std::printf("  memory: not measured (no /proc/self/clear_refs)\n");
    // The exit status tells only whether the report has one row per changed field; a missed time
    // or memory target is printed but does not fail the run.
    return Rows == FieldsChanged ? 0 : 1;
}
