#pragma once

#include "RMSItemPage.h"
#include "RMSItemWalkObserver.h"

#include <QByteArrayView>

namespace orvanta {

// The receiver of item records, shared by all states of one walk and held as
// std::shared_ptr<IRMSItemPageList>; it goes with the last of them.
class IRMSItemPageList {
public:
    virtual ~IRMSItemPageList() = default;
    // Takes one record; the CSV writer appends its line to the file before it returns.
    virtual void Add(const TRMSItemPage& ARMSItemPage) = 0;
    // Add, first telling AObserver (when given) the line's bytes through
    // LinePending, before a byte of it is written. A sink that does not know its
    // bytes tells nothing.
    virtual void Add(const TRMSItemPage& ARMSItemPage, IRMSItemWalkObserver* AObserver)
    {
        Q_UNUSED(AObserver);
        Add(ARMSItemPage);
    }
    // The file's length in bytes after the latest line; -1 when not known.
    virtual qint64 FileLength() const { return -1; }
    // The bytes of the latest line, CR LF included; empty when not known.
    virtual QByteArrayView LastLine() const { return {}; }
};

} // namespace orvanta
