#pragma once

#include <QByteArrayView>
#include <QCoreApplication>
#include <QString>

namespace orvanta {

// Values of an export that a spreadsheet may take for something else than text.
// The file holds them as the back-office does (it stays byte-exact); the count
// tells the user to open it with text columns.
struct TSpreadsheetValues {
    // Values that begin with "=", "+", "-" or "@": a spreadsheet that opens the
    // file as it is may run them as formulas.
    qsizetype Formulas = 0;
    // Values that hold a control character (C0 but tab and line breaks, DEL, C1).
    qsizetype ControlCharacters = 0;

    bool IsEmpty() const { return Formulas == 0 && ControlCharacters == 0; }
};

// Counts them in an export's records as the CSV writer writes them (the first
// line, the header, is not counted), fed in pieces of any size.
class TSpreadsheetValueCounter final {
    Q_DECLARE_TR_FUNCTIONS(TSpreadsheetValueCounter)

public:
    void Feed(QByteArrayView ABytes);
    // The counts so far; a last record without its line end counts as well.
    TSpreadsheetValues Result() const;

    // The counts of the file AFileName; raises EFileError naming it when it
    // cannot be read.
    static TSpreadsheetValues CountFile(const QString& AFileName);

private:
    enum class TState { FieldStart, Quoted, QuoteInQuoted, Unquoted };
    void Content(unsigned char AByte);
    void EndField();

    TSpreadsheetValues FCounts;
    TState FState = TState::FieldStart;
    bool FHeader = true;   // the header line is being read
    bool FFirst = true;    // the next content byte is the value's first
    bool FAfterC2 = false; // the last content byte began a two-byte UTF-8 sequence
    bool FFormula = false; // the value under way begins like a formula
    bool FControl = false; // the value under way holds a control character
    bool FAnyByte = false; // something stands since the last record's end
};

} // namespace orvanta
