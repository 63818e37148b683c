#pragma once

#include "RMSItemListPage/RMSItemPageSink.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace orvanta {

// The CSV writer of one walk. It holds the file's name and the file's identity:
// every call opens the file by name, locks it against other programs, writes and
// closes it again, so each line is complete in the file when the call returns
// and the file is free between calls. It writes only into the file it began
// (its device and inode): a file renamed, removed or replaced under its name
// raises EFileError, and the walk pauses with that reason. Failures raise
// EFileError naming the file by its full path with the operating system's
// reason; after one the writer stays usable.
class TRMSItemPageList final : public IRMSItemPageList {
public:
    // Touches no file.
    explicit TRMSItemPageList(const QString& AFileName);

    // Creates the file (0600, never through a symbolic link where the file is
    // new), or empties an existing one, writes the UTF-8 byte-order mark and the
    // header line with CR LF, and takes the file's identity.
    // ABeforeFirstByte, when given, runs once the file is open and locked,
    // before anything of it changes; what it raises leaves the file as it was.
    void WriteBOM(const std::function<void()>& ABeforeFirstByte = {});
    // For a walk picked up: the file now under the name is the one to write into
    // (the pick-up has checked it). A missing file is left to the first Add.
    void BindToCurrentFile();
    // What WriteBOM writes: the byte-order mark and the header line.
    static QByteArray HeaderBytes();
    // Appends the record's line with CR LF to the file the walk began; raises
    // EFileError when it is gone from its name or another file stands there.
    void Add(const TRMSItemPage& ARMSItemPage) override;
    void Add(const TRMSItemPage& ARMSItemPage, IRMSItemWalkObserver* AObserver) override;
    // The file's length after the latest WriteBOM or Add that succeeded.
    qint64 FileLength() const override { return FFileLength; }
    // The bytes the last Add that succeeded appended: its line and CR LF.
    QByteArrayView LastLine() const override { return FLastLine; }

    // Raises the EFileError the writer raises for a file name it refuses (too
    // long, a colon out of place, blank, characters not allowed) before it
    // touches any file; nothing for a name it takes.
    static void CheckFileName(const QString& AFileName);
    // Opens the file AFullName (a full path) with the open flags AFlags and takes
    // the locks the writer holds while it writes, failing as the writer fails when
    // another program holds the file. The descriptor is the caller's to close,
    // which releases the locks.
    static int OpenLocked(const QString& AFullName, int AFlags);

private:
    // Opens (creating if needed), locks, positions and writes; a write that fails
    // or stops part-way cuts the file back to where it started.
    void Write(const QByteArray& ABytes, bool ATruncate,
               const std::function<void()>& ABeforeFirstByte = {}) const;

    QString FFileName;
    QString FFullName; // FFileName expanded to a full path, for messages and opening
    QByteArray FLastLine;
    mutable qint64 FFileLength = -1;
    // The file's identity, once WriteBOM or BindToCurrentFile took it.
    mutable bool FBound = false;
    mutable quint64 FDevice = 0;
    mutable quint64 FInode = 0;
};

} // namespace orvanta
