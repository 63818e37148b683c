// Two exports compared. Made by the writer from arbitrary items, the changes
// must be exactly what a plain reference comparison of the items finds, and a
// file that holds one mng_number twice must be refused. As arbitrary bytes
// after the header line, a file is refused or read, never more: read, it is
// equal to itself and the counts match the rows.

#include "FuzzSupport.h"

#include "ExportComparison.h"
#include "RMSItemListPage/RMSItemPage.h"

#include <QHash>
#include <QSet>

#include <vector>

using namespace orvanta;
using namespace orvanta::fuzz;
using namespace Qt::Literals::StringLiterals;

namespace {

// Made on first use: the field names are another unit's static data.
QByteArray Header() {
    static const QByteArray Line = TRMSItemPage::CSVHeaderString().toUtf8();
    return Line;
}

// One change as a list of five quoted texts, in the column order of the comparison report, for the
// details of a failed check.
QByteArray Row(const TExportChange& AChange) {
    return Printable(QStringList{AChange.mng_number, TExportChange::KindName(AChange.Kind),
                                 AChange.Field, AChange.Old, AChange.New});
}

// Added and Removed count rows, while Changed counts items: an item with three differing fields
// has three Changed rows but adds one to the count, hence the set of mng_number values.
void CheckCounts(const TExportComparison& AComparison) {
    QSet<QString> Changed;
    qsizetype Added = 0;
    qsizetype Removed = 0;
    for (const TExportChange& Change : AComparison.Changes) {
        Added += Change.Kind == TExportChange::TKind::Added;
        Removed += Change.Kind == TExportChange::TKind::Removed;
        if (Change.Kind == TExportChange::TKind::Changed)
            Changed.insert(Change.mng_number);
    }
    Check(Added == AComparison.Added && Removed == AComparison.Removed &&
              Changed.size() == AComparison.Changed,
          "the counts do not match the rows");
}

std::vector<TRMSItemPage> Items(TFuzzInput& AInput) {
    // So few keys that the two files often share items and one file often repeats a key. The empty
    // key stands for an item that cannot be matched, and the last three contain characters that
    // need quoting in CSV.
    static const QString Keys[] = {QString(), u"A"_s, u"B"_s, u"a,b"_s, u"\"q\""_s, u"C\r\nD"_s};
    // Zero to five items, so a file with nothing but its header occurs too.
    std::vector<TRMSItemPage> Items(AInput.Choice(6));
    for (TRMSItemPage& Item : Items) {
        Item.mng_number = Keys[AInput.Choice(std::size(Keys))];
        // A few columns, the first, the last and one between, take any text.
        for (const std::size_t Column : {std::size_t(2), std::size_t(41), TRMSItemPage::FieldCount - 1})
            Item.*TRMSItemPage::Fields[Column].Member = AInput.UTF8(10);
    }
    return Items;
}

// Writes the items as a file, with the byte order mark, the kind of line end and the final line
// end chosen by the input, since the comparer has to accept each combination.
QByteArray File(const std::vector<TRMSItemPage>& AItems, TFuzzInput& AInput) {
    const bool BOM = AInput.Flag();
    const QByteArray End = AInput.Flag() ? "\n" : "\r\n";
    QByteArray Contents = (BOM ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + Header() + End;
    for (const TRMSItemPage& Item : AItems)
        Contents += Item.ToCSV().toUtf8() + End;
    // Removes one or two bytes, depending on End. Without items it is the header line that loses
    // its line end.
    if (AInput.Flag())
        Contents.chop(End.size());
    return Contents;
}

bool HasDuplicate(const std::vector<TRMSItemPage>& AItems) {
    QSet<QString> Seen;
    for (const TRMSItemPage& Item : AItems) {
        // Items without an mng_number may repeat freely: the keys "", "", "A" hold no duplicate,
        // while "A", "B", "A" do.
        if (Item.mng_number.isEmpty())
            continue;
        if (Seen.contains(Item.mng_number))
            return true;
        Seen.insert(Item.mng_number);
    }
    return false;
}

// The expected changes, in the expected order, because the lists are compared element by element:
// first the new items in file order, then the removed items in the order of the old file. Neither
// file may repeat an mng_number, as the index keeps one position for each.
QList<TExportChange> Reference(const std::vector<TRMSItemPage>& AOld,
                               const std::vector<TRMSItemPage>& ANew) {
    QHash<QString, std::size_t> Old;
    for (std::size_t i = 0; i < AOld.size(); ++i)
        if (!AOld[i].mng_number.isEmpty())
            Old.insert(AOld[i].mng_number, i);
    std::vector<bool> Matched(AOld.size());
    QList<TExportChange> Changes;
    for (const TRMSItemPage& Item : ANew) {
        // An item without an mng_number counts as not found, so it appears as added on the new
        // side and as removed on the old side, even if both files hold the same one.
        const auto Found = Item.mng_number.isEmpty() ? Old.cend() : Old.constFind(Item.mng_number);
        if (Found == Old.cend()) {
            Changes.append({Item.mng_number, TExportChange::TKind::Added, {}, {}, Item.item_name});
            continue;
        }
        Matched[*Found] = true;
        // One row for each differing field, in the order of Fields.
        for (const TRMSItemPageField& Field : TRMSItemPage::Fields)
            if (AOld[*Found].*Field.Member != Item.*Field.Member)
                Changes.append({Item.mng_number, TExportChange::TKind::Changed, Field.Name,
                                AOld[*Found].*Field.Member, Item.*Field.Member});
    }
    for (std::size_t i = 0; i < AOld.size(); ++i)
        if (!Matched[i])
            Changes.append(
                {AOld[i].mng_number, TExportChange::TKind::Removed, {}, AOld[i].item_name, {}});
    return Changes;
}

void Structured(TFuzzInput& AInput) {
    const std::vector<TRMSItemPage> Old = Items(AInput);
    const std::vector<TRMSItemPage> New = Items(AInput);
    const QByteArray OldFile = File(Old, AInput);
    const QByteArray NewFile = File(New, AInput);
    // Worked out from the items themselves, so the verdict does not depend on the comparer under
    // test.
    const bool Refused = HasDuplicate(Old) || HasDuplicate(New);
    try {
        const TExportComparison Comparison =
            TExportComparer::Compare(OldFile, u"old"_s, NewFile, u"new"_s);
        // A failed check aborts the process instead of throwing, so the handler below cannot
        // swallow it.
        Check(!Refused, "a file with an mng_number twice was read");
        const QList<TExportChange> Expected = Reference(Old, New);
        Check(Comparison.Changes == Expected, "the changes differ from the reference", [&] {
            QByteArray Details = "got:\n";
            for (const TExportChange& Change : Comparison.Changes)
                Details += "  " + Row(Change) + "\n";
            Details += "expected:\n";
            for (const TExportChange& Change : Expected)
                Details += "  " + Row(Change) + "\n";
            return Details;
        });
        CheckCounts(Comparison);
    } catch (const EExportError& Error) {
        Check(Refused, "a writer's file was refused", [&] { return Printable(Error.Message()); });
    }
}

void Raw(TFuzzInput& AInput) {
    const bool WithHeader = AInput.Flag();
    const std::size_t Split = AInput.Choice(256);
    // Decoding and encoding again replaces malformed sequences by U+FFFD, though the cut below may
    // still fall inside a character.
    const QByteArray Rest = AInput.RestAsUTF8().toUtf8();
    // Split is a fraction in 256ths: 1000 bytes with a Split of 64 give 250 bytes to the old file
    // and 750 to the new one.
    const qsizetype At = Rest.size() * qsizetype(Split) / 256;
    const QByteArray Prefix = WithHeader ? Header() + "\r\n" : QByteArray();
    const QByteArray Old = Prefix + Rest.left(At);
    const QByteArray New = Prefix + Rest.mid(At);
    try {
        const TExportComparison Comparison = TExportComparer::Compare(Old, u"old"_s, New, u"new"_s);
        CheckCounts(Comparison);
        Check(TExportComparer::Compare(Old, u"old"_s, Old, u"old"_s).IsEmpty(),
              "a file differs from itself");
        // Holds for a report without changes too: the byte order mark and the column names come
        // first in either case.
        Check(TExportComparer::Report(Comparison).startsWith(
                  "\xEF\xBB\xBFmng_number,change,field,old,new\r\n"),
              "the report lacks its header");
    } catch (const EExportError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    TFuzzInput Input(AData, ASize);
    if (Input.Flag())
        Raw(Input);
    else
        Structured(Input);
    return 0;
}
