#pragma once

// The journal's record format, shared by the units of TWalkJournal: how a record
// is laid out, written and read. Not for use outside them.

#include "WalkJournal.h"

#include "Errors.h"
#include "FileCalls.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <unistd.h>
#include <xxhash.h>

namespace orvanta {

// A journal, byte by byte: records one after the other, each
//   u32 size of kind and contents | u8 kind | contents | u32 hash
// the hash the low half of an XXH3 of the size, the kind and the contents. The
// first record starts the walk; each further one is one step, or the line an
// item step is about to write. Fixed-size integers are little-endian; lengths,
// counts and the file's identity are unsigned LEB128.
//
// A text shares its beginning with the text written before it (in this record
// or an earlier one): the length of that shared beginning, then the rest's
// length times two (plus one for UTF-16 code units, else Latin-1 bytes) and its
// characters. The addresses of a walk differ in their last few characters, so
// a step takes a few dozen bytes, and every address comes back exactly as it
// was entered.
//
// Start:     "OrvWalk2", output file, target file (empty: the output file), start
//            address and collation name as texts, i64 when it began (ms since
//            1970), the output file's device and inode, the header's length, u64
//            its hash; then, for a walk with a target file (journals of earlier
//            versions end before it), the target as it was when the walk began:
//            0 when it did not exist, else 1, its device, inode and size, and
//            i64 its modification time (ns since 1970)
// List page: its address, the count and the addresses entered into the list of
//            list pages, then into the list of item pages
// Pending:   the length of the line an item step is about to append, u64 its
//            hash; written before the line, so that a pick-up knows it. Kind
//            'P' of earlier versions ends there; kind 'Q' is followed by the
//            line's bytes, so that a pick-up can tell the beginning of that line
//            from anyone else's bytes
// Item:      its address, then how far its line starts after the end of the line
//            before it (0 unless another program wrote in between), a signed
//            number in zigzag form; the line is the pending one before it (a
//            record without one is invalid)
// Skipped:   the address of an item page finished without a line
// File:      the output file's device and inode, when a pick-up found the file
//            replaced under its name (saved by renaming another file over it);
//            the pending line before it stays pending
namespace walkjournal {

using namespace Qt::Literals::StringLiterals;

constexpr char StartRecord = 'S';
constexpr char ListPageRecord = 'L';
constexpr char ItemRecord = 'I';
constexpr char PendingRecord = 'P';
constexpr char PendingLineRecord = 'Q';
constexpr char SkippedRecord = 'K';
constexpr char FileRecord = 'F';
constexpr QByteArrayView Magic = "OrvWalk2";
constexpr qint64 SizeLength = 4;
constexpr qint64 HashLength = 4;
constexpr quint32 MaxRecordSize = 256u << 20;
constexpr qint64 MaxNumberLength = 10;
// Far beyond any output file, and small enough that sums of lengths never
// overflow.
constexpr qint64 MaxFileLength = qint64(1) << 48;
inline const QString JournalSuffix = u".walk"_s;
// A journal moved aside: no lookup of journals matches it.
inline const QString AsideSuffix = u".aside"_s;
constexpr size_t KeptAsides = 5;

// A signed number as an unsigned one, small in size when small in magnitude.
inline quint64 ZigzagNumber(qint64 AValue) {
    return quint64(AValue) << 1 ^ quint64(AValue >> 63);
}

inline qint64 SignedNumber(quint64 AValue) {
    return qint64(AValue >> 1) ^ -qint64(AValue & 1);
}

inline QString SystemReason(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

[[noreturn]] inline void RaiseJournalError(const QString& AMessage, const QString& APath,
                                           int AError) {
    throw EFileError(AMessage.arg(QDir::toNativeSeparators(APath), SystemReason(AError)));
}

inline std::uint64_t Hash(const char* AData, qint64 ALength) {
    return XXH3_64bits(AData, static_cast<size_t>(ALength));
}

inline quint32 RecordHash(const char* ARecord, qint64 ALength) {
    return static_cast<quint32>(Hash(ARecord, ALength));
}

// The most bytes a text takes: both lengths and every character as UTF-16.
inline qint64 TextBound(const QString& AText) {
    return 2 * MaxNumberLength + 2 * AText.size();
}

inline qint64 TextsBound(const TURLArray& ATexts) {
    qint64 Bound = MaxNumberLength;
    for (const QString& Text : ATexts)
        Bound += TextBound(Text);
    return Bound;
}

// Reads the bytes [AFrom, AFrom + ALength) of a file: 0, or the error (EIO when
// the file ends before).
inline int ReadAt(int AHandle, qint64 AFrom, qint64 ALength, QByteArray& ABytes) {
    ABytes.resize(ALength);
    qint64 Done = 0;
    while (Done < ALength) {
        const ssize_t Count = ::pread(AHandle, ABytes.data() + Done, ALength - Done, AFrom + Done);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            return errno;
        if (Count == 0)
            return EIO;
        Done += Count;
    }
    return 0;
}

// Writes ABytes at AFrom: 0, or the error (ENOSPC when the file takes no more).
inline int WriteAt(int AHandle, qint64 AFrom, QByteArrayView ABytes) {
    qint64 Done = 0;
    while (Done < ABytes.size()) {
        const ssize_t Count = FileCalls().PWrite(
            AHandle, ABytes.data() + Done, static_cast<size_t>(ABytes.size() - Done), AFrom + Done);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            return errno;
        if (Count == 0)
            return ENOSPC;
        Done += Count;
    }
    return 0;
}

// Reads one record's contents; any read past its end makes it invalid.
class TRecordReader final {
public:
    TRecordReader(const char* AAt, const char* AEnd, QString& ALastText)
        : FAt(AAt), FEnd(AEnd), FLastText(ALastText) {}

    bool Ok() const { return FOk; }
    bool AtEnd() const { return FAt == FEnd; }

    template <typename T> T Fixed() {
        if (!Take(sizeof(T)))
            return 0;
        return qFromLittleEndian<T>(FAt - sizeof(T));
    }

    quint64 Number() {
        quint64 Value = 0;
        for (int Shift = 0; Shift < 64; Shift += 7) {
            if (!Take(1))
                return 0;
            const auto Byte = static_cast<quint8>(FAt[-1]);
            Value |= quint64(Byte & 0x7F) << Shift;
            if (!(Byte & 0x80))
                return Value;
        }
        FOk = false;
        return 0;
    }

    const QString& Text() {
        const quint64 Shared = Number();
        const quint64 Rest = Number();
        const quint64 Length = Rest >> 1;
        const quint64 Bytes = Rest & 1 ? 2 * Length : Length;
        if (!FOk || Shared > quint64(FLastText.size()) || Length > MaxRecordSize ||
            !Take(qint64(Bytes)))
            return Fail();
        QString Text(qsizetype(Shared + Length), Qt::Uninitialized);
        std::copy_n(FLastText.constData(), Shared, Text.data());
        if (Rest & 1)
            qFromLittleEndian<quint16>(FAt - Bytes, qsizetype(Length), Text.data() + Shared);
        else
            std::transform(FAt - Bytes, FAt, Text.data() + Shared,
                           [](char AByte) { return QChar(char16_t(static_cast<quint8>(AByte))); });
        FLastText = std::move(Text);
        return FLastText;
    }

    QByteArrayView Bytes(qsizetype ALength) {
        if (!Take(ALength))
            return QByteArrayView();
        return QByteArrayView(FAt - ALength, ALength);
    }

private:
    bool Take(qint64 ALength) {
        if (!FOk || FEnd - FAt < ALength) {
            FOk = false;
            return false;
        }
        FAt += ALength;
        return true;
    }

    const QString& Fail() {
        static const QString None;
        FOk = false;
        return None;
    }

    const char* FAt;
    const char* FEnd;
    QString& FLastText;
    bool FOk = true;
};

// The target's identity at the end of a start record, when there is one.
inline bool ReadTargetIdentity(TRecordReader& AReader,
                               std::optional<TWalkJournal::TFileIdentity>& AIdentity) {
    AIdentity.reset();
    if (AReader.AtEnd())
        return true;
    TWalkJournal::TFileIdentity Identity;
    const quint64 Exists = AReader.Number();
    if (Exists > 1)
        return false;
    if (Exists == 1) {
        Identity.Exists = true;
        Identity.Device = AReader.Number();
        Identity.Inode = AReader.Number();
        Identity.Size = qint64(AReader.Number());
        Identity.Modified = AReader.Fixed<qint64>();
    }
    if (!AReader.Ok())
        return false;
    AIdentity = Identity;
    return true;
}

} // namespace walkjournal

using namespace walkjournal;

// Writes one record's contents at AAt, which has room for them.
class TWalkJournal::TRecordWriter final {
public:
    TRecordWriter(char* AAt, QString& ALastText) : FAt(AAt), FLastText(ALastText) {}

    char* At() const { return FAt; }

    void Kind(char AKind) { *FAt++ = AKind; }

    template <typename T> void Fixed(T AValue) {
        qToLittleEndian<T>(AValue, FAt);
        FAt += sizeof(T);
    }

    void Number(quint64 AValue) {
        while (AValue >= 0x80) {
            *FAt++ = static_cast<char>(AValue | 0x80);
            AValue >>= 7;
        }
        *FAt++ = static_cast<char>(AValue);
    }

    void Text(const QString& AText) {
        const qsizetype Limit = std::min(AText.size(), FLastText.size());
        const QChar* const Text = AText.constData();
        const QChar* const Last = FLastText.constData();
        // Four characters at a time, then one by one.
        qsizetype Shared = 0;
        for (std::uint64_t A = 0, B = 0; Shared + 4 <= Limit; Shared += 4) {
            std::memcpy(&A, Text + Shared, sizeof A);
            std::memcpy(&B, Last + Shared, sizeof B);
            if (A != B)
                break;
        }
        while (Shared < Limit && Text[Shared] == Last[Shared])
            ++Shared;
        const QChar* const Rest = Text + Shared;
        const qsizetype Length = AText.size() - Shared;
        // Without a branch per character: the loop is done in vector registers.
        char16_t Bits = 0;
        for (qsizetype i = 0; i < Length; ++i)
            Bits |= Rest[i].unicode();
        const bool Latin1 = Bits < 0x100;
        Number(quint64(Shared));
        Number(quint64(Length) << 1 | (Latin1 ? 0 : 1));
        if (Latin1) {
            for (qsizetype i = 0; i < Length; ++i)
                *FAt++ = static_cast<char>(Rest[i].unicode());
        } else {
            qToLittleEndian<quint16>(Rest, Length, FAt);
            FAt += 2 * Length;
        }
        FLastText = AText;
    }

    void Texts(const TURLArray& ATexts) {
        Number(quint64(ATexts.size()));
        for (const QString& Text : ATexts)
            this->Text(Text);
    }

    void Bytes(QByteArrayView ABytes) {
        std::memcpy(FAt, ABytes.data(), static_cast<size_t>(ABytes.size()));
        FAt += ABytes.size();
    }

private:
    char* FAt;
    QString& FLastText;
};

template <typename TVisit> qint64 TWalkJournal::ForEachRecord(TVisit AVisit) {
    const char* const Data = FContent.constData();
    const qint64 Size = FContent.size();
    FLastText.clear();
    qint64 Offset = 0;
    while (Size - Offset >= SizeLength + 1 + HashLength) {
        const char* const Record = Data + Offset;
        const auto RecordSize = qFromLittleEndian<quint32>(Record);
        if (RecordSize == 0 || RecordSize > MaxRecordSize ||
            RecordSize > Size - Offset - SizeLength - HashLength ||
            qFromLittleEndian<quint32>(Record + SizeLength + RecordSize) !=
                RecordHash(Record, SizeLength + RecordSize))
            break;
        // A record is taken whole or not at all, texts shared with it included.
        const QString LastText = FLastText;
        TRecordReader Reader(Record + SizeLength + 1, Record + SizeLength + RecordSize, FLastText);
        const qint64 End = Offset + SizeLength + RecordSize + HashLength;
        if (!AVisit(Record[SizeLength], Reader, End) || !Reader.Ok() || !Reader.AtEnd()) {
            FLastText = LastText;
            break;
        }
        Offset = End;
    }
    return Offset;
}

} // namespace orvanta
