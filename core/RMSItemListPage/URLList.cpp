#include "URLList.h"

#include <algorithm>
#include <vector>

namespace orvanta {

// A sorted list of (key, URL) entries without duplicates: sorted blocks of at
// most 2 * BlockSize entries, and an index of the blocks with each block's first
// slice. Every entry carries the slice of its key (the eight bytes after the
// list's common beginning), so binary searches compare integers in contiguous
// arrays and read a key only where slices are equal.
class TURLList::TSortedList final {
public:
    explicit TSortedList(const TURLList& AOwner) : FOwner(AOwner) {}

    bool Empty() const { return FBlocks.empty(); }
    size_t Size() const { return FSize; }
    const QString& FirstURL() const { return FBlocks.front()->Entries.front().URL; }

    bool Contains(const TURLCollation::TKey& AKey, std::uint64_t ASlice) const
    {
        return Find(AKey, ASlice).Found;
    }

    // Inserts unless an equal key is present; true when inserted.
    bool Insert(TURLCollation::TKey AKey, std::uint64_t ASlice, const QString& AURL)
    {
        const TPlace Place = Find(AKey, ASlice);
        if (Place.Found)
            return false;
        InsertAt(Place, TEntry{ASlice, AURL, std::move(AKey)});
        return true;
    }

    // Moves the first entry of this list into AOther.
    void MoveFirstTo(TSortedList& AOther) { MoveTo({0, 0, true}, AOther); }

    // Moves the entry equal to AKey into AOther; false when there is none.
    bool MoveTo(const TURLCollation::TKey& AKey, std::uint64_t ASlice, TSortedList& AOther)
    {
        const TPlace Place = Find(AKey, ASlice);
        if (!Place.Found)
            return false;
        MoveTo(Place, AOther);
        return true;
    }

    // The URLs of the first ACount entries.
    void AppendFirst(qsizetype ACount, TURLArray& AURLs) const
    {
        for (const auto& Block : FBlocks) {
            for (const TEntry& Entry : Block->Entries) {
                if (AURLs.size() >= ACount)
                    return;
                AURLs.append(Entry.URL);
            }
        }
    }

    void Clear()
    {
        FBlocks.clear();
        FFirstSlices.clear();
        FSize = 0;
    }

    void RecomputeSlices()
    {
        for (size_t i = 0; i < FBlocks.size(); ++i) {
            for (TEntry& Entry : FBlocks[i]->Entries)
                Entry.Slice = FOwner.SliceOf(Entry.Key);
            FFirstSlices[i] = FBlocks[i]->Entries.front().Slice;
        }
    }

private:
    static constexpr size_t BlockSize = 64;

    // The text and the key live in the entry itself, so taking the first URL
    // and moving it reads the block's array alone.
    struct TEntry {
        std::uint64_t Slice;
        QString URL;
        TURLCollation::TKey Key;
    };
    struct TBlock {
        std::vector<TEntry> Entries;
    };
    struct TPlace {
        size_t Block = 0;
        size_t Index = 0;
        bool Found = false;
    };

    // <0, 0, >0 as the probe is before, equal to or after the entry.
    int Order(const TURLCollation::TKey& AKey, std::uint64_t ASlice, const TEntry& AEntry) const
    {
        if (FOwner.FCommonLength > 0) {
            if (ASlice != AEntry.Slice)
                return ASlice < AEntry.Slice ? -1 : 1;
            const int Result = AKey.compare(AEntry.Key);
            return Result < 0 ? -1 : (Result > 0 ? 1 : 0);
        }
        return FOwner.FCollation->CompareKeys(AKey, AEntry.Key);
    }

    TPlace Find(const TURLCollation::TKey& AKey, std::uint64_t ASlice) const
    {
        if (FBlocks.empty())
            return {};
        // The last block whose first entry is not after the probe (or block 0).
        size_t Low = 0;
        size_t High = FBlocks.size();
        while (High - Low > 1) {
            const size_t Mid = (Low + High) / 2;
            const bool NotAfter =
                FOwner.FCommonLength > 0 && ASlice != FFirstSlices[Mid]
                    ? FFirstSlices[Mid] < ASlice
                    : Order(AKey, ASlice, FBlocks[Mid]->Entries.front()) >= 0;
            (NotAfter ? Low : High) = Mid;
        }
        const std::vector<TEntry>& Entries = FBlocks[Low]->Entries;
        const auto At = std::lower_bound(Entries.begin(), Entries.end(), 0,
                                         [&](const TEntry& AEntry, int) {
                                             return Order(AKey, ASlice, AEntry) > 0;
                                         });
        const bool Found = At != Entries.end() && Order(AKey, ASlice, *At) == 0;
        return {Low, static_cast<size_t>(At - Entries.begin()), Found};
    }

    void MoveTo(const TPlace& APlace, TSortedList& AOther)
    {
        TBlock& Block = *FBlocks[APlace.Block];
        const auto At = Block.Entries.begin() + static_cast<std::ptrdiff_t>(APlace.Index);
        TEntry Entry = std::move(*At);
        Block.Entries.erase(At);
        --FSize;
        const auto BlockAt = static_cast<std::ptrdiff_t>(APlace.Block);
        if (Block.Entries.empty()) {
            FBlocks.erase(FBlocks.begin() + BlockAt);
            FFirstSlices.erase(FFirstSlices.begin() + BlockAt);
        } else {
            FFirstSlices[APlace.Block] = Block.Entries.front().Slice;
        }
        const TPlace Place = AOther.Find(Entry.Key, Entry.Slice);
        if (!Place.Found)
            AOther.InsertAt(Place, std::move(Entry));
    }

    void InsertAt(const TPlace& APlace, TEntry AEntry)
    {
        ++FSize;
        if (FBlocks.empty()) {
            FBlocks.push_back(std::make_unique<TBlock>());
            FFirstSlices.push_back(AEntry.Slice);
        }
        std::vector<TEntry>& Entries = FBlocks[APlace.Block]->Entries;
        Entries.insert(Entries.begin() + static_cast<std::ptrdiff_t>(APlace.Index), std::move(AEntry));
        FFirstSlices[APlace.Block] = Entries.front().Slice;
        if (Entries.size() < 2 * BlockSize)
            return;
        // Split a full block in two halves.
        auto Upper = std::make_unique<TBlock>();
        Upper->Entries.reserve(2 * BlockSize);
        std::move(Entries.begin() + BlockSize, Entries.end(), std::back_inserter(Upper->Entries));
        Entries.resize(BlockSize);
        const auto Next = static_cast<std::ptrdiff_t>(APlace.Block + 1);
        FFirstSlices.insert(FFirstSlices.begin() + Next, Upper->Entries.front().Slice);
        FBlocks.insert(FBlocks.begin() + Next, std::move(Upper));
    }

    const TURLList& FOwner;
    std::vector<std::unique_ptr<TBlock>> FBlocks;
    std::vector<std::uint64_t> FFirstSlices;
    size_t FSize = 0;
};

TURLList::TURLList() : TURLList(TURLCollation::UserDefault()) {}

TURLList::TURLList(std::shared_ptr<const TURLCollation> ACollation)
    : FCollation(std::move(ACollation)), FWaitingList(std::make_unique<TSortedList>(*this)),
      FFinishedList(std::make_unique<TSortedList>(*this))
{
}

TURLList::~TURLList() = default;

void TURLList::Clear()
{
    FWaitingList->Clear();
    FFinishedList->Clear();
    FReferenceKey.clear();
    FCommonLength = 0;
}

std::uint64_t TURLList::SliceOf(const TURLCollation::TKey& AKey) const
{
    return KeySlice(AKey, FCommonLength);
}

void TURLList::SetCommonLength(size_t ALength)
{
    FCommonLength = ALength;
    // The order of the entries stays; only the place their slices come from moves.
    FWaitingList->RecomputeSlices();
    FFinishedList->RecomputeSlices();
}

TURLCollation::TKey TURLList::MakeKey(const QString& AURL)
{
    TURLCollation::TKey Key = FCollation->Key(AURL);
    if (FWaitingList->Empty() && FFinishedList->Empty()) {
        FReferenceKey = Key;
        SetCommonLength(Key.size());
    } else if (FCommonLength > 0) {
        const size_t Shared = CommonKeyLength(FReferenceKey, Key, FCommonLength);
        if (Shared < FCommonLength)
            SetCommonLength(Shared);
    }
    return Key;
}

bool TURLList::Add(const QString& AURL)
{
    TURLCollation::TKey Key = MakeKey(AURL);
    const std::uint64_t Slice = SliceOf(Key);
    if (FFinishedList->Contains(Key, Slice))
        return false;
    // An equal waiting entry stays as it is, and with it the form offered first.
    return FWaitingList->Insert(std::move(Key), Slice, AURL);
}

bool TURLList::Contains(const QString& AURL) const
{
    if (FWaitingList->Empty() && FFinishedList->Empty())
        return false;
    const TURLCollation::TKey Key = FCollation->Key(AURL);
    // Every entry's key shares its first FCommonLength bytes with the reference
    // key; one that does not is equal to none.
    if (CommonKeyLength(FReferenceKey, Key, FCommonLength) < FCommonLength)
        return false;
    const std::uint64_t Slice = SliceOf(Key);
    return FWaitingList->Contains(Key, Slice) || FFinishedList->Contains(Key, Slice);
}

void TURLList::Add(const TURLArray& AURLs)
{
    for (const QString& URL : AURLs)
        Add(URL);
}

const QString& TURLList::GetFirstURL() const
{
    static const QString None;
    return FWaitingList->Empty() ? None : FWaitingList->FirstURL();
}

bool TURLList::IsEmpty() const
{
    return FWaitingList->Empty();
}

void TURLList::FinishFirstUrl()
{
    if (!FWaitingList->Empty())
        FWaitingList->MoveFirstTo(*FFinishedList);
}

bool TURLList::FinishURL(const QString& AURL)
{
    if (FWaitingList->Empty())
        return false;
    // Not through MakeKey: a URL that no list holds must leave the lists as they
    // are. Equal keys have equal slices, so a key without the common beginning
    // simply finds nothing.
    const TURLCollation::TKey Key = FCollation->Key(AURL);
    return FWaitingList->MoveTo(Key, SliceOf(Key), *FFinishedList);
}

TURLArray TURLList::GetFirstURLs(qsizetype ACount) const
{
    TURLArray URLs;
    if (ACount > 0) {
        URLs.reserve(std::min<qsizetype>(ACount, WaitingCount()));
        FWaitingList->AppendFirst(ACount, URLs);
    }
    return URLs;
}

qsizetype TURLList::WaitingCount() const
{
    return static_cast<qsizetype>(FWaitingList->Size());
}

qsizetype TURLList::FinishedCount() const
{
    return static_cast<qsizetype>(FFinishedList->Size());
}

} // namespace orvanta
