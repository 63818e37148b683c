// The walk journal's reader and the pick-up, on journals that are torn,
// truncated, zero-filled, changed byte by byte or made of random bytes, and on
// output files that lost their end or gained bytes. Nothing may crash, and a
// pick-up either refuses, leaving the file as it was, or leaves the file the
// uncut walk writes once the walk has gone on to its end.
//
// Input: a byte choosing the journal (0: the real journal damaged by the
// operations that follow; 1: the rest of the input as the journal; 2: the real
// journal's records changed by the operations that follow, each record sealed
// again with its length and hash, so that the reader behind the hash gets the
// changed contents), then a byte choosing how the file changes and operations of
// four bytes each (kind, position high and low, argument).

#include "FuzzSupport.h"

#include "Errors.h"
#include "RMSItemPageList.h"
#include "ShopPages.h"
#include "WalkJournal.h"
#include "WalkJournalFormat.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

using namespace orvanta;
using namespace orvanta::fuzz;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::ItemURL;
using test::ListURL;

const QString Locale = u"en_US.UTF-8"_s;

struct TPage {
    QStringList ListLinks;
    QStringList ItemLinks;
};

// The shop: page 1 links to itself in capitals and to pages 2 and 3; page 2
// to page 3 in capitals; items 1 to 5, item 2 on two pages.
const QHash<QString, TPage>& Shop() {
    static const QHash<QString, TPage> Pages = {
        {ListURL(1).toLower(),
         {{test::Site() + u"LIST?p=1"_s, ListURL(2), ListURL(3)},
          {ItemURL(3), ItemURL(1), ItemURL(2)}}},
        {ListURL(2).toLower(),
         {{ListURL(1), test::Site() + u"List?P=3"_s}, {ItemURL(2), ItemURL(4)}}},
        {ListURL(3).toLower(), {{}, {ItemURL(5)}}},
    };
    return Pages;
}

int ItemId(const QString& AURL) {
    return AURL.section(u'=', -1).toInt();
}

// Takes the walk's steps as the page states do, journaled; AMaxSteps < 0: to
// its end.
void Walk(TURLList& AListPages, TURLList& AItems, TRMSItemPageList& AWriter, TWalkJournal& AJournal,
          int AMaxSteps) {
    for (int Step = 0; AMaxSteps < 0 || Step < AMaxSteps; ++Step) {
        if (!AItems.IsEmpty()) {
            const QString URL = AItems.GetFirstURL();
            AWriter.Add(test::TwoLineTeaRecord(ItemId(URL)), &AJournal);
            AJournal.ItemWritten(URL, AWriter.FileLength());
            AItems.FinishURL(URL);
        } else if (!AListPages.IsEmpty()) {
            const QString URL = AListPages.GetFirstURL();
            const TPage Page = Shop().value(URL.toLower());
            QStringList ListLinks;
            QStringList ItemLinks;
            for (const QString& Link : Page.ListLinks)
                if (AListPages.Add(Link))
                    ListLinks.append(Link);
            for (const QString& Link : Page.ItemLinks)
                if (AItems.Add(Link))
                    ItemLinks.append(Link);
            AJournal.ListPageRead(URL, ListLinks, ItemLinks);
            AListPages.FinishURL(URL);
        } else {
            return;
        }
    }
}

QByteArray ReadAll(const QString& APath) {
    QFile File(APath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void WriteAll(const QString& APath, const QByteArray& ABytes) {
    QFile File(APath);
    Check(File.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              File.write(ABytes) == ABytes.size(),
          "a fixture file cannot be written");
}

struct TFixture {
    QTemporaryDir Dir;
    QString Folder;
    QString FileName;
    QString JournalPath;
    QByteArray Journal;  // after the first six steps, item 4's line the last
    QByteArray File;     // as the journal knows it
    QByteArray Expected; // the uncut walk's
};

const TFixture& TheFixture() {
    static const TFixture* const Made = [] {
        auto* Fixture = new TFixture;
        Fixture->Folder = Fixture->Dir.filePath(u"walks"_s);
        Fixture->FileName = Fixture->Dir.filePath(u"items.csv"_s);
        const auto Collation = std::make_shared<const TURLCollation>(Locale);
        TURLList ListPages(Collation);
        TURLList Items(Collation);
        {
            const auto Journal = TWalkJournal::Lock(Fixture->Folder, Fixture->FileName);
            TRMSItemPageList Writer(Fixture->FileName);
            Writer.WriteBOM();
            ListPages.Add(ListURL(1));
            Journal->Begin(ListURL(1), Locale);
            Walk(ListPages, Items, Writer, *Journal, 6);
            const QStringList Journals = QDir(Fixture->Folder).entryList(QDir::Files);
            Check(Journals.size() == 1, "the walk has no journal");
            Fixture->JournalPath = Fixture->Folder + u'/' + Journals.front();
            Fixture->Journal = ReadAll(Fixture->JournalPath);
            Fixture->Journal.truncate(Journal->Length());
            Fixture->File = ReadAll(Fixture->FileName);
            Walk(ListPages, Items, Writer, *Journal, -1);
            Fixture->Expected = ReadAll(Fixture->FileName);
            Journal->Finish();
        }
        return Fixture;
    }();
    return *Made;
}

QByteArray DamagedJournal(TFuzzInput& AInput, QByteArray AJournal) {
    while (AInput.Remaining() >= 4) {
        const unsigned Kind = AInput.Choice(5);
        const qsizetype At = ((AInput.Byte() << 8) | AInput.Byte()) % (AJournal.size() + 1);
        const std::uint8_t Argument = AInput.Byte();
        switch (Kind) {
        case 0: // torn: the program died while the record was copied
            AJournal.truncate(At);
            break;
        case 1: // zeros where room was reserved or a page never reached the disk
            for (qsizetype i = At; i < std::min(AJournal.size(), At + Argument); ++i)
                AJournal[i] = '\0';
            break;
        case 2:
            if (At < AJournal.size())
                AJournal[At] = static_cast<char>(AJournal[At] ^ (Argument | 1));
            break;
        case 3:
            AJournal.append(QByteArray(Argument, '\0'));
            break;
        default:
            AJournal.insert(At, QByteArray(1, static_cast<char>(Argument)));
            break;
        }
    }
    return AJournal;
}

// The records of AJournal changed inside, each sealed again: its length and hash
// fit its new contents.
QByteArray ResealedJournal(TFuzzInput& AInput, const QByteArray& AJournal) {
    using namespace walkjournal;
    std::vector<QByteArray> Records; // each record's kind and contents
    for (qsizetype At = 0; At + SizeLength <= AJournal.size();) {
        const auto Size = qsizetype(qFromLittleEndian<quint32>(AJournal.constData() + At));
        if (At + SizeLength + Size + HashLength > AJournal.size())
            break;
        Records.push_back(AJournal.mid(At + SizeLength, Size));
        At += SizeLength + Size + HashLength;
    }
    Check(!Records.empty(), "the fixture's journal has no record");
    while (AInput.Remaining() >= 4) {
        const unsigned Kind = AInput.Choice(4);
        QByteArray& Record = Records[AInput.Byte() % Records.size()];
        const qsizetype At = AInput.Byte() % (Record.size() + 1);
        const auto Argument = static_cast<char>(AInput.Byte());
        switch (Kind) {
        case 0:
            if (At < Record.size())
                Record[At] = Argument;
            break;
        case 1:
            Record.insert(At, Argument);
            break;
        case 2:
            Record.remove(At, 1 + Argument % 8);
            break;
        default: // a number made long: its last byte continued
            if (At < Record.size()) {
                Record[At] = static_cast<char>(Record[At] | 0x80);
                Record.insert(At + 1, Argument);
            }
            break;
        }
    }
    QByteArray Sealed;
    for (const QByteArray& Record : Records) {
        char Size[SizeLength];
        qToLittleEndian<quint32>(static_cast<quint32>(Record.size()), Size);
        const qsizetype Start = Sealed.size();
        Sealed.append(Size, SizeLength);
        Sealed.append(Record);
        char Hash[HashLength];
        qToLittleEndian<quint32>(RecordHash(Sealed.constData() + Start, SizeLength + Record.size()),
                                 Hash);
        Sealed.append(Hash, HashLength);
    }
    return Sealed;
}

QByteArray ChangedFile(unsigned AChange, const QByteArray& AFile, const QByteArray& AExpected) {
    const qsizetype Header = TheFixture().File.indexOf("\r\n") + 2;
    switch (AChange) {
    case 1: // the last line lost
        return AFile.left(AFile.lastIndexOf("tea-"));
    case 2: // half of it lost
        return AFile.left((AFile.lastIndexOf("tea-") + AFile.size()) / 2);
    case 3: // the next line, written and never recorded
        return AExpected.left(AExpected.indexOf("tea-", AFile.size() + 1));
    case 4: // part of the next line
        return AExpected.left(AFile.size() + 7);
    case 5: // a line of someone else's
        return AFile + "note\r\n";
    case 6: // only the header
        return AFile.left(Header);
    default:
        return AFile;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const TFixture& Fixture = TheFixture();
    TFuzzInput Input(AData, ASize);
    const unsigned Source = Input.Choice(3);
    const unsigned Change = Input.Choice(7);
    QByteArray Journal;
    if (Source == 1) {
        while (!Input.AtEnd())
            Journal.append(static_cast<char>(Input.Byte()));
    } else if (Source == 2) {
        Journal = ResealedJournal(Input, Fixture.Journal);
    } else {
        Journal = DamagedJournal(Input, Fixture.Journal);
    }
    const QByteArray File = ChangedFile(Change, Fixture.File, Fixture.Expected);
    QDir(Fixture.Folder).removeRecursively();
    QDir().mkpath(Fixture.Folder);
    WriteAll(Fixture.JournalPath, Journal);
    WriteAll(Fixture.FileName, File);

    std::unique_ptr<TWalkJournal> Found;
    try {
        Found = TWalkJournal::Find(Fixture.Folder);
    } catch (const EOrvantaError&) {
        Fail("a damaged journal was refused by Find instead of passed over");
    }
    if (!Found)
        return 0;
    // A journal sealed again after its change is the program's own as far as any
    // reader can tell: it may name another file, and its walk may be another.
    // Only that nothing crashes and a refusal leaves the file alone is asked of it.
    const bool Forged = Source == 2;
    if (Forged && Found->OutputFile() != Fixture.FileName)
        return 0;
    Check(Found->OutputFile() == Fixture.FileName, "the journal names another file");
    const auto Collation = std::make_shared<const TURLCollation>(Locale);
    TURLList ListPages(Collation);
    TURLList Items(Collation);
    try {
        Found->Resume(ListPages, Items);
    } catch (const EOrvantaError&) {
        Check(ReadAll(Fixture.FileName) == File, "a refused pick-up changed the file");
        return 0;
    }
    TRMSItemPageList Writer(Fixture.FileName);
    Walk(ListPages, Items, Writer, *Found, -1);
    Check(Forged || ReadAll(Fixture.FileName) == Fixture.Expected,
          "a picked-up walk did not write the uncut walk's file", [&]() -> QByteArray {
              return QByteArray("got ") + ReadAll(Fixture.FileName).toHex() + "\nexpected " +
                     Fixture.Expected.toHex();
          });
    Found->Finish();
    return 0;
}
