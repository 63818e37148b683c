/*
 * Compares two CSV exports held whole in memory and turns the differences into change rows, a
 * report and an exit status. Each file's contents are scanned once into a TExportFile, which
 * checks the format, notes where each record lies and indexes the keys. The comparison then walks
 * the new records, looks each up in the old file and splits into fields just those pairs whose
 * bytes differ; old records left unmatched come last, as removed. Records, keys and fields are
 * views, so the contents must outlive the TExportFile, while the resulting changes own their text.
 * Run wraps all this and turns what is thrown into a status and a message.
 */
#include "ExportComparison.h"

#include "ExportTarget.h"
#include "RMSItemListPage/RMSItemPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::size_t FieldCount = TRMSItemPage::FieldCount;
// Counted from 0: the header begins mng_number,item_number,item_name.
constexpr qsizetype ItemNameColumn = 2;

using TFieldViews = std::array<std::string_view, FieldCount>;

// The first byte decides, because Scan refuses a quote further on in a field that does not begin
// with one.
bool IsQuoted(std::string_view ARaw) {
    return !ARaw.empty() && ARaw.front() == '"';
}

// A field's value from its bytes in the file: the enclosing quotes dropped and
// doubled quotes made single.
std::string Unquote(std::string_view ARaw) {
    if (!IsQuoted(ARaw))
        return std::string(ARaw);
    std::string Value;
    Value.reserve(ARaw.size());
    // Runs between the enclosing quotes. For the six bytes "a""b" it takes a, then one quote while
    // skipping its twin, then b, and stops before the last byte: a"b. Scan has made sure that each
    // inner quote is doubled.
    for (std::size_t i = 1; i + 1 < ARaw.size(); ++i) {
        Value += ARaw[i];
        if (ARaw[i] == '"')
            ++i;
    }
    return Value;
}

QString Decode(std::string_view ARaw) {
    if (!IsQuoted(ARaw))
        return QString::fromUtf8(ARaw.data(), qsizetype(ARaw.size()));
    const std::string Value = Unquote(ARaw);
    return QString::fromUtf8(Value.data(), qsizetype(Value.size()));
}

// Equal bytes are equal values; otherwise only a quoted field can still hold the
// value that the other one holds.
bool SameValue(std::string_view AOld, std::string_view ANew) {
    if (AOld == ANew)
        return true;
    if (!IsQuoted(AOld) && !IsQuoted(ANew))
        return false;
    // Quoting alone is no difference: "abc" in quotes and a bare abc both come to abc.
    return Unquote(AOld) == Unquote(ANew);
}

QString DisplayName(const QString& AFileName) {
    return QDir::toNativeSeparators(QFileInfo(AFileName).absoluteFilePath());
}

} // namespace

// One export read: its records located in the contents, which it borrows, and
// its items indexed by mng_number.
class TExportFile final {
    // Messages raised here are looked up under TExportComparer's translation context, not under
    // this class's own name.
    Q_DECLARE_TR_FUNCTIONS(TExportComparer)

public:
    struct TRecord {
        qsizetype Begin = 0; // its first byte
        qsizetype End = 0;   // after its last field, before its line end
        qsizetype Line = 0;  // the line it begins on, from 1
        // Points into the file's contents, or into FUnquotedKeys when the key stood in quotes.
        std::string_view Key; // mng_number's value
    };

    TExportFile(QByteArrayView AContents, const QString& AName);

    const std::vector<TRecord>& Records() const { return FRecords; }
    // The record of the item with AKey (not empty); -1 when there is none.
    qsizetype Find(std::string_view AKey) const {
        const auto Found = FIndex.find(AKey);
        return Found == FIndex.end() ? -1 : Found->second;
    }
    // The line end is left out, so a record ended by CR LF equals the same one ended by LF or by
    // the end of the file.
    std::string_view Bytes(const TRecord& ARecord) const {
        return {FData + ARecord.Begin, std::size_t(ARecord.End - ARecord.Begin)};
    }
    // The record's 72 fields as they stand in the file, quotes included.
    void Split(const TRecord& ARecord, TFieldViews& AFields) const;

private:
    // Scans the record that begins at APos, calling AField(index, begin, end) for
    // each field's bytes, and returns where the next one begins; ALine follows the
    // line breaks crossed. Raises EExportError for broken quoting.
    template <typename F> qsizetype Scan(qsizetype APos, qsizetype& ALine, F&& AField) const;
    [[noreturn]] void Broken(const QString& AMessage, qsizetype ALine) const;

    // Borrowed, not copied: the buffer must stay alive and unchanged as long as this object and
    // any view taken from it.
    const char* FData;
    qsizetype FSize;
    QString FName;
    std::vector<TRecord> FRecords;
    // Maps a key to its position in FRecords, which stays valid when that vector grows.
    std::unordered_map<std::string_view, qsizetype> FIndex;
    // A deque, because appending to it leaves the earlier strings where they are. A vector would
    // move them as it grows, and the views in FIndex and FRecords would dangle. A copy of this
    // object would still view the strings of the original.
    std::deque<std::string> FUnquotedKeys; // keys that stood in quotes
};

TExportFile::TExportFile(QByteArrayView AContents, const QString& AName)
    : FData(AContents.data()), FSize(AContents.size()), FName(AName) {
    qsizetype Pos = AContents.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // True for no bytes at all and for a byte-order mark alone.
    if (Pos == FSize)
        throw EExportError(tr("The file \"%1\" is not an export: it is empty.").arg(FName));

    qsizetype Line = 1;
    bool Header = true;
    qsizetype Count = 0;
    Pos = Scan(Pos, Line, [&](qsizetype AIndex, qsizetype ABegin, qsizetype AEnd) {
        Count = AIndex + 1;
        // The index is tested first, so a header with too many columns does not read past Fields.
        // Names are compared decoded, so a quoted header name is accepted too.
        if (std::size_t(AIndex) >= FieldCount ||
            Decode({FData + ABegin, std::size_t(AEnd - ABegin)}) != TRMSItemPage::Fields[AIndex].Name)
            Header = false;
    });
    // Header stays true when the line has too few columns but those are right; the count catches
    // that.
    if (!Header || Count != qsizetype(FieldCount))
        throw EExportError(tr("The file \"%1\" is not an export: line 1 is not the header line of "
                              "the 72 columns (mng_number,item_number,item_name,...).")
                               .arg(FName));

    FRecords.reserve(std::size_t(FSize / 512));
    // A line end after the last record leaves Pos at FSize, so no further record is begun. A blank
    // line does count as a record: it has one empty field and is refused below.
    while (Pos < FSize) {
        TRecord Record;
        Record.Begin = Pos;
        Record.Line = Line;
        std::string_view Key;
        Count = 0;
        Pos = Scan(Pos, Line, [&](qsizetype AIndex, qsizetype ABegin, qsizetype AEnd) {
            Count = AIndex + 1;
            // Overwritten by each field, so it ends up after the last one.
            Record.End = AEnd;
            if (AIndex == 0)
                Key = {FData + ABegin, std::size_t(AEnd - ABegin)};
        });
        // Split relies on this check: it writes to an array of 72 views without testing the index.
        if (Count != qsizetype(FieldCount))
            throw EExportError(tr("The file \"%1\" is not an export: the record on line %2 has "
                                  "not 72 fields but %3.")
                                   .arg(FName)
                                   .arg(Record.Line)
                                   .arg(Count));
        // The key is stored unquoted so that an item is found even if just one of the two files
        // quotes its mng_number.
        if (IsQuoted(Key))
            Key = FUnquotedKeys.emplace_back(Unquote(Key));
        Record.Key = Key;
        const auto Index = qsizetype(FRecords.size());
        // Records without a key stay out of the index, so several of them are not taken for
        // duplicates.
        if (!Key.empty()) {
            // An existing entry is left as it is, so on a duplicate Found still gives the first
            // record, whose line the message names.
            const auto [Found, Added] = FIndex.try_emplace(Key, Index);
            if (!Added)
                throw EExportError(tr("The file \"%1\" holds the item with the mng_number \"%2\" "
                                      "twice: on line %3 and on line %4.")
                                       .arg(FName)
                                       .arg(QString::fromUtf8(Key.data(), qsizetype(Key.size())))
                                       .arg(FRecords[std::size_t(Found->second)].Line)
                                       .arg(Record.Line));
        }
        FRecords.push_back(Record);
    }
}

template <typename F>
qsizetype TExportFile::Scan(qsizetype APos, qsizetype& ALine, F&& AField) const {
    const char* const Data = FData;
    const qsizetype Size = FSize;
    qsizetype Pos = APos;
    // Each pass reads one field, hands it over, then lets the byte after it decide: a comma starts
    // another pass, a line break or the end of the data ends the record.
    for (qsizetype Index = 0;; ++Index) {
        const qsizetype Begin = Pos;
        if (Pos < Size && Data[Pos] == '"') {
            // ALine moves on with line breaks inside the value; a missing closing quote is
            // reported on the line where the value began.
            const qsizetype FirstLine = ALine;
            ++Pos;
            for (;;) {
                const auto* Quote =
                    static_cast<const char*>(std::memchr(Data + Pos, '"', std::size_t(Size - Pos)));
                const char* const Stop = Quote ? Quote : Data + Size;
                // Counting line feeds alone makes a CR LF inside a value one line.
                ALine += std::count(Data + Pos, Stop, '\n');
                if (!Quote)
                    Broken(tr("The file \"%1\" is not an export: the value that begins on line %2 "
                              "has no closing double quote."),
                           FirstLine);
                Pos = Quote - Data + 1;
                // Two quotes in a row are one quote within the value, so the search goes on behind
                // both. Any other byte means that the value is closed.
                if (Pos < Size && Data[Pos] == '"') {
                    ++Pos;
                    continue;
                }
                break;
            }
            if (Pos < Size && Data[Pos] != ',' && Data[Pos] != '\n' &&
                !(Data[Pos] == '\r' && Pos + 1 < Size && Data[Pos + 1] == '\n'))
                Broken(tr("The file \"%1\" is not an export: on line %2, other text follows the "
                          "double quote that closes a value."),
                       ALine);
        } else {
            while (Pos < Size && Data[Pos] != ',' && Data[Pos] != '\n' && Data[Pos] != '\r' &&
                   Data[Pos] != '"')
                ++Pos;
            if (Pos < Size && Data[Pos] == '"')
                Broken(tr("The file \"%1\" is not an export: on line %2, a double quote stands "
                          "inside a value that is not enclosed in double quotes."),
                       ALine);
            if (Pos < Size && Data[Pos] == '\r' && !(Pos + 1 < Size && Data[Pos + 1] == '\n'))
                Broken(tr("The file \"%1\" is not an export: on line %2, a carriage return stands "
                          "outside double quotes without a line feed after it."),
                       ALine);
        }
        // Also called for empty fields. With the data "a," the comma moves Pos to the end, and the
        // next pass reports an empty second field before returning.
        AField(Index, Begin, Pos);
        // Must come before Data[Pos] is read, which would lie past the end.
        if (Pos == Size)
            return Pos;
        if (Data[Pos] == ',') {
            ++Pos;
            continue;
        }
        // Both branches above refuse a carriage return without a line feed after it, so skipping
        // two bytes is right here.
        Pos += Data[Pos] == '\r' ? 2 : 1;
        ++ALine;
        return Pos;
    }
}

void TExportFile::Broken(const QString& AMessage, qsizetype ALine) const {
    // AMessage needs %1 for the file name and %2 for the line.
    throw EExportError(AMessage.arg(FName).arg(ALine));
}

void TExportFile::Split(const TRecord& ARecord, TFieldViews& AFields) const {
    // A scratch copy for Scan to advance. The constructor has already scanned these same bytes, so
    // no quoting error can arise here.
    qsizetype Line = ARecord.Line;
    Scan(ARecord.Begin, Line, [&](qsizetype AIndex, qsizetype ABegin, qsizetype AEnd) {
        AFields[std::size_t(AIndex)] = {FData + ABegin, std::size_t(AEnd - ABegin)};
    });
}

QString TExportChange::KindName(TKind AKind) {
    switch (AKind) {
    case TKind::Added:
        return u"added"_s;
    case TKind::Removed:
        return u"removed"_s;
    case TKind::Changed:
        break;
    }
    return u"changed"_s;
}

TExportComparison TExportComparer::Compare(QByteArrayView AOldContents, const QString& AOldName,
                                           QByteArrayView ANewContents, const QString& ANewName) {
    const TExportFile Old(AOldContents, AOldName);
    const TExportFile New(ANewContents, ANewName);
    TExportComparison Result;
    // One flag per old record, by its index; those still false after the first loop are the
    // removed items.
    std::vector<bool> Matched(Old.Records().size());
    TFieldViews OldFields;
    TFieldViews NewFields;
    const auto Key = [](const TExportFile::TRecord& ARecord) {
        return QString::fromUtf8(ARecord.Key.data(), qsizetype(ARecord.Key.size()));
    };

    for (const TExportFile::TRecord& Record : New.Records()) {
        // An item without a key counts as added, and one in the old file as removed, even if both
        // records are identical.
        const qsizetype Index = Record.Key.empty() ? -1 : Old.Find(Record.Key);
        if (Index < 0) {
            New.Split(Record, NewFields);
            const QString Name = Decode(NewFields[ItemNameColumn]);
            Result.Changes.append(
                {Key(Record), TExportChange::TKind::Added, QString(), QString(), Name, Name});
            ++Result.Added;
            continue;
        }
        const TExportFile::TRecord& OldRecord = Old.Records()[std::size_t(Index)];
        Matched[std::size_t(Index)] = true;
        // Unchanged records end here without being split.
        if (Old.Bytes(OldRecord) == New.Bytes(Record))
            continue;
        Old.Split(OldRecord, OldFields);
        New.Split(Record, NewFields);
        // Differing bytes need not mean a change: if one file has 5 and the other "5" in quotes,
        // no row is made and the item is not counted.
        bool Changed = false;
        for (std::size_t i = 0; i < FieldCount; ++i) {
            if (SameValue(OldFields[i], NewFields[i]))
                continue;
            Result.Changes.append({Key(Record), TExportChange::TKind::Changed,
                                   TRMSItemPage::Fields[i].Name, Decode(OldFields[i]),
                                   Decode(NewFields[i]), Decode(NewFields[ItemNameColumn])});
            Changed = true;
        }
        Result.Changed += Changed ? 1 : 0;
    }

    for (std::size_t i = 0; i < Old.Records().size(); ++i) {
        if (Matched[i])
            continue;
        const TExportFile::TRecord& Record = Old.Records()[i];
        Old.Split(Record, OldFields);
        const QString Name = Decode(OldFields[ItemNameColumn]);
        Result.Changes.append(
            {Key(Record), TExportChange::TKind::Removed, QString(), Name, QString(), Name});
        ++Result.Removed;
    }
    return Result;
}

TExportComparison TExportComparer::Compare(const QString& AOldFileName,
                                           const QString& ANewFileName) {
    const auto Read = [](const QString& AFileName) {
        QFile File(AFileName);
        if (!File.open(QIODevice::ReadOnly))
            throw EFileError(tr("Cannot read the file \"%1\": %2.")
                                 .arg(DisplayName(AFileName), File.errorString()));
        QByteArray Contents = File.readAll();
        // readAll returns what it got even when reading fails midway. Unchecked, a file cut short
        // between two records would show its missing items as removed or added.
        if (File.error() != QFileDevice::NoError)
            throw EFileError(tr("Cannot read the file \"%1\": %2.")
                                 .arg(DisplayName(AFileName), File.errorString()));
        return Contents;
    };
    // Both buffers live until Compare returns, as the views into them require.
    const QByteArray Old = Read(AOldFileName);
    const QByteArray New = Read(ANewFileName);
    return Compare(Old, DisplayName(AOldFileName), New, DisplayName(ANewFileName));
}

QByteArray TExportComparer::Report(const TExportComparison& AComparison) {
    QByteArray Report = "\xEF\xBB\xBF"
                        "mng_number,change,field,old,new\r\n";
    for (const TExportChange& Change : AComparison.Changes) {
        // Kept in a variable because Values holds views; a view of a temporary string would dangle
        // by the time CSVLine reads it.
        const QString Kind = TExportChange::KindName(Change.Kind);
        const std::array<QStringView, 5> Values{Change.mng_number, Kind, Change.Field, Change.Old,
                                                Change.New};
        Report += CSVLine(Values).toUtf8();
        Report += "\r\n";
    }
    return Report;
}

void TExportComparer::WriteReport(const TExportComparison& AComparison, const QString& AFileName) {
    // It holds item passwords: made 0600, or with the mode of the file it replaces;
    // a device or a pipe is written to as it is.
    WriteWholeFile(AFileName, Report(AComparison));
}

TExportComparer::TRun TExportComparer::Run(const QString& AOldFileName,
                                           const QString& ANewFileName,
                                           const QString& AOutputFile) {
    TRun Result;
    try {
        // The report would replace what it was made from.
        if (!AOutputFile.isEmpty() && NamesSameFile(AOutputFile, {AOldFileName, ANewFileName}))
            throw EFileError(tr("The report \"%1\" would overwrite a file it compares: name "
                                "another file with --output.")
                                 .arg(QDir::toNativeSeparators(
                                     QFileInfo(AOutputFile).absoluteFilePath())));
        const TExportComparison Comparison = Compare(AOldFileName, ANewFileName);
        // Without changes this is the header line alone, and it is still written when an output
        // file is named.
        Result.Report = Report(Comparison);
        if (!AOutputFile.isEmpty())
            WriteWholeFile(AOutputFile, Result.Report);
        // Set last, so success is reported only once the report has been written.
        Result.ExitStatus = Comparison.IsEmpty() ? TRun::NoChange : TRun::Changes;
    } catch (const EOrvantaError& Error) {
        // Replaces the whole result, dropping a report that was made but could not be written.
        // This handler stands first because EOrvantaError is itself a std::exception, and
        // Message() keeps the full text.
        Result = {TRun::Trouble, QByteArray(), Error.Message()};
    } catch (const std::exception& Error) {
        Result = {TRun::Trouble, QByteArray(), QString::fromLocal8Bit(Error.what())};
    }
    return Result;
}

} // namespace orvanta
