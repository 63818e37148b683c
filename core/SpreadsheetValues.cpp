/*
 * Counts CSV values that begin like a formula or hold control characters, using a byte-wise state
 * machine that keeps its place between calls. Feed splits the bytes into values and hands their
 * content to Content, which sets flags; EndField turns the flags into counts and clears them for
 * the next value. CountFile runs a whole file through one counter, block by block.
 */
#include "SpreadsheetValues.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvanta {

void TSpreadsheetValueCounter::Content(unsigned char AByte) {
    // A quoted value's opening quote never gets here, so "=A1" counts with or without quotes,
    // while 5-3 does not.
    if (FFirst && (AByte == '=' || AByte == '+' || AByte == '-' || AByte == '@'))
        FFormula = true;
    FFirst = false;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if ((AByte < 0x20 && AByte != '\t' && AByte != '\r' && AByte != '\n') || AByte == 0x7F ||
        (FAfterC2 && AByte >= 0x80 && AByte <= 0x9F))
        FControl = true;
    // Kept between Feed calls, so a C2 that ends one piece still pairs with the next piece's first
    // byte.
    FAfterC2 = AByte == 0xC2;
}

void TSpreadsheetValueCounter::EndField() {
    if (!FHeader) {
        FCounts.Formulas += FFormula ? 1 : 0;
        FCounts.ControlCharacters += FControl ? 1 : 0;
    }
    FState = TState::FieldStart;
    FFirst = true;
    FAfterC2 = false;
    FFormula = false;
    FControl = false;
}

void TSpreadsheetValueCounter::Feed(QByteArrayView ABytes) {
    for (const char Char : ABytes) {
        const auto Byte = static_cast<unsigned char>(Char);
        FAnyByte = true;
        switch (FState) {
        case TState::Quoted:
            if (Byte == '"')
                FState = TState::QuoteInQuoted;
            else
                Content(Byte);
            continue;
        case TState::QuoteInQuoted:
            // Only the byte after a quote tells a doubled quote, which is content, from the
            // closing one.
            if (Byte == '"') {
                Content(Byte);
                FState = TState::Quoted;
                continue;
            }
            break; // the value's closing quote: what follows ends it
        case TState::FieldStart:
            if (Byte == '"') {
                FState = TState::Quoted;
                continue;
            }
            break;
        case TState::Unquoted:
            break;
        }
        if (Byte == ',') {
            EndField();
        } else if (Byte == '\n') {
            EndField();
            // A line break inside quotes goes to Content instead, so it ends neither the header
            // nor a record.
            FHeader = false;
            FAnyByte = false;
        } else if (Byte != '\r') {
            if (FState == TState::FieldStart || FState == TState::QuoteInQuoted)
                FState = TState::Unquoted;
            Content(Byte);
        }
    }
}

TSpreadsheetValues TSpreadsheetValueCounter::Result() const {
    if (!FAnyByte || FHeader)
        return FCounts;
    // Closing the unfinished value on a copy leaves this counter able to take more bytes.
    TSpreadsheetValueCounter Rest = *this;
    Rest.EndField();
    return Rest.FCounts;
}

TSpreadsheetValues TSpreadsheetValueCounter::CountFile(const QString& AFileName) {
    QFile File(AFileName);
    const auto Failed = [&] {
        return EFileError(
            tr("Cannot read the file \"%1\": %2.")
                .arg(QDir::toNativeSeparators(QFileInfo(AFileName).absoluteFilePath()),
                     File.errorString()));
    };
    if (!File.open(QIODevice::ReadOnly))
        throw Failed();
    TSpreadsheetValueCounter Counter;
    QByteArray Block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 Read = File.read(Block.data(), Block.size());
        if (Read < 0)
            throw Failed();
        if (Read == 0)
            break;
        // A read may fill only part of the block; the bytes past Read are not file content.
        Counter.Feed(QByteArrayView(Block.constData(), Read));
    }
    return Counter.Result();
}

} // namespace orvanta
