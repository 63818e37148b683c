#include "URLList.h"

namespace orvanta {

TURLList::TURLList() : TURLList(TURLCollation::UserDefault()) {}

TURLList::TURLList(std::shared_ptr<const TURLCollation> ACollation)
    : FCollation(std::move(ACollation))
{
}

void TURLList::Clear()
{
    FWaitingList.clear();
    FFinishedList.clear();
}

void TURLList::Add(const QString& AURL)
{
    std::string Key = FCollation->Key(AURL);
    if (FFinishedList.contains(Key))
        return;
    // try_emplace leaves an equal entry, and so the form offered first, in place.
    FWaitingList.try_emplace(std::move(Key), AURL);
}

void TURLList::Add(const TURLArray& AURLs)
{
    for (const QString& URL : AURLs)
        Add(URL);
}

QString TURLList::GetFirstURL() const
{
    return FWaitingList.empty() ? QString() : FWaitingList.begin()->second;
}

void TURLList::FinishFirstUrl()
{
    if (FWaitingList.empty())
        return;
    // Moving the node keeps the key and the text without copying either.
    FFinishedList.insert(FWaitingList.extract(FWaitingList.begin()));
}

} // namespace orvanta
