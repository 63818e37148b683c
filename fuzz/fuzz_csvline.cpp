// The CSV line of a record with arbitrary values: a small reference parser must
// split it back into exactly the 72 values, and a value is enclosed in double
// quotes exactly when it holds a code unit from U+0001 to U+0020, a double quote
// or a comma.

#include "FuzzSupport.h"

#include "RMSItemListPage/RMSItemPage.h"

#include <optional>
#include <vector>

using namespace orvanta;
using namespace orvanta::fuzz;

namespace {

struct TParsedValue {
    QString Value;
    bool Quoted = false;
};

// The line's values; none when the line is malformed (a quote inside an
// unquoted value, an unclosed quote, text after a closing quote).
std::optional<std::vector<TParsedValue>> ParseLine(const QString& ALine) {
    std::vector<TParsedValue> Values;
    qsizetype At = 0;
    while (true) {
        TParsedValue Parsed;
        if (At < ALine.size() && ALine[At] == u'"') {
            Parsed.Quoted = true;
            ++At;
            while (true) {
                if (At >= ALine.size())
                    return std::nullopt;
                if (ALine[At] == u'"') {
                    if (At + 1 < ALine.size() && ALine[At + 1] == u'"') {
                        Parsed.Value += u'"';
                        At += 2;
                        continue;
                    }
                    ++At;
                    break;
                }
                Parsed.Value += ALine[At++];
            }
        } else {
            while (At < ALine.size() && ALine[At] != u',') {
                if (ALine[At] == u'"')
                    return std::nullopt;
                Parsed.Value += ALine[At++];
            }
        }
        Values.push_back(Parsed);
        if (At == ALine.size())
            return Values;
        if (ALine[At] != u',')
            return std::nullopt;
        ++At;
    }
}

bool NeedsEnclosing(const QString& AValue) {
    for (const QChar Char : AValue) {
        const char16_t Unit = Char.unicode();
        if ((Unit >= 1 && Unit <= 0x20) || Unit == u'"' || Unit == u',')
            return true;
    }
    return false;
}

void CheckLine(const QString& ALine, const QStringList& AValues, const char* AWhat) {
    const auto Parsed = ParseLine(ALine);
    Check(Parsed.has_value(), AWhat,
          [&] { return QByteArray("malformed line " + Printable(ALine)); });
    Check(Parsed->size() == TRMSItemPage::FieldCount, AWhat, [&] {
        return QByteArray(QByteArray::number(Parsed->size()) + " values in " + Printable(ALine));
    });
    for (std::size_t i = 0; i < TRMSItemPage::FieldCount; ++i) {
        const QString& Value = AValues[static_cast<qsizetype>(i)];
        Check((*Parsed)[i].Value == Value, AWhat, [&] {
            return QByteArray("column " + QByteArray::number(i + 1) + ": got " +
                              Printable((*Parsed)[i].Value) + ", expected " + Printable(Value));
        });
        Check((*Parsed)[i].Quoted == NeedsEnclosing(Value), AWhat, [&] {
            return QByteArray("column " + QByteArray::number(i + 1) +
                              " enclosed wrongly: " + Printable(Value));
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    static const bool HeaderChecked = [] {
        QStringList Names;
        for (const TRMSItemPageField& Field : TRMSItemPage::Fields)
            Names.append(Field.Name);
        CheckLine(TRMSItemPage::CSVHeaderString(), Names, "the header line is wrong");
        return true;
    }();
    (void)HeaderChecked;

    // Each value: a length and that many code units, raw UTF-16 (every code unit
    // reachable, lone surrogates too) or UTF-8 as the mode byte says.
    TFuzzInput Input(AData, ASize);
    const bool UTF16 = Input.Flag();
    TRMSItemPage Record;
    QStringList Values;
    for (const TRMSItemPageField& Field : TRMSItemPage::Fields) {
        Record.*Field.Member = UTF16 ? Input.UTF16(64) : Input.UTF8(96);
        Values.append(Record.*Field.Member);
    }
    const TRMSItemPage Copy = Record;
    CheckLine(Record.ToCSV(), Values, "the record's line does not give its values back");
    Check(Record == Copy, "ToCSV changed the record");
    return 0;
}
