#pragma once

// Shared by the fuzz targets: reading structured choices out of the fuzzer's
// bytes, and stopping with a readable report when a result is wrong.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace orvanta::fuzz {

// Takes choices from the front of the input; once it runs dry every choice is 0
// and every text empty, so each input decodes to exactly one run.
class TFuzzInput final {
public:
    TFuzzInput(const std::uint8_t* AData, std::size_t ASize) : FData(AData), FSize(ASize) {}

    bool AtEnd() const { return FPosition >= FSize; }
    std::size_t Remaining() const { return AtEnd() ? 0 : FSize - FPosition; }

    std::uint8_t Byte() { return AtEnd() ? 0 : FData[FPosition++]; }
    // 0 .. ACount - 1.
    unsigned Choice(unsigned ACount) { return ACount == 0 ? 0 : Byte() % ACount; }
    bool Flag() { return Byte() & 1; }

    // A text of up to AMaxUnits raw UTF-16 code units (lone surrogates included).
    QString UTF16(std::size_t AMaxUnits) {
        const std::size_t Units = Byte() % (AMaxUnits + 1);
        return UTF16Units(std::min(Units, Remaining() / 2));
    }

    // Up to AMaxBytes bytes read as UTF-8 (malformed sequences become U+FFFD).
    QString UTF8(std::size_t AMaxBytes) {
        const std::size_t Bytes = std::min<std::size_t>(Byte() % (AMaxBytes + 1), Remaining());
        const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(FData + FPosition),
                                               static_cast<qsizetype>(Bytes));
        FPosition += Bytes;
        return Text;
    }

    // The rest of the input as UTF-8.
    QString RestAsUTF8() {
        const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(FData + FPosition),
                                               static_cast<qsizetype>(Remaining()));
        FPosition = FSize;
        return Text;
    }

    // The rest of the input as UTF-16LE code units; an odd last byte is dropped.
    QString RestAsUTF16() { return UTF16Units(Remaining() / 2); }

private:
    QString UTF16Units(std::size_t AUnits) {
        QString Text(static_cast<qsizetype>(AUnits), Qt::Uninitialized);
        for (std::size_t i = 0; i < AUnits; ++i) {
            const unsigned Low = Byte();
            Text[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(Low | (Byte() << 8)));
        }
        return Text;
    }

    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPosition = 0;
};

// A text with every code unit outside printable ASCII written as \uXXXX, so that
// a report shows exactly what differed.
inline QByteArray Printable(const QString& AText) {
    QByteArray Result = "\"";
    for (const QChar Char : AText) {
        const char16_t Unit = Char.unicode();
        if (Unit >= 0x20 && Unit < 0x7F && Unit != u'\\' && Unit != u'"')
            Result += static_cast<char>(Unit);
        else
            Result += QByteArray("\\u") + QByteArray::number(Unit, 16).rightJustified(4, '0');
    }
    return Result + "\"";
}

inline QByteArray Printable(const QStringList& ATexts) {
    QByteArray Result = "[";
    for (qsizetype i = 0; i < ATexts.size(); ++i)
        Result += (i ? ", " : "") + Printable(ATexts[i]);
    return Result + "]";
}

// Stops the run as a crash, which makes libFuzzer keep the input.
[[noreturn]] inline void Fail(const char* AWhat, const QByteArray& ADetails = {}) {
    std::fprintf(stderr, "\nWRONG RESULT: %s\n%s\n", AWhat, ADetails.constData());
    std::abort();
}

inline void Check(bool ACondition, const char* AWhat) {
    if (!ACondition)
        Fail(AWhat);
}

// ADetails makes the report's text; it runs only when the check fails.
template <typename F> void Check(bool ACondition, const char* AWhat, F&& ADetails) {
    if (!ACondition)
        Fail(AWhat, ADetails());
}

} // namespace orvanta::fuzz
