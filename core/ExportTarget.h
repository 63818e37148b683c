#pragma once

#include <QString>

namespace orvanta {

// An unattended export never leaves the file it was given worse than it found
// it: the walk writes into a file beside it, which replaces it only once the
// walk has finished.

// Holds both kinds of lock the writer takes (flock and an open-file-description
// record lock, tested for: the descriptor is read-only) on an existing file for
// as long as it lives, so that a file another program holds is left alone;
// nothing when the file does not exist. Raises EFileError naming the file.
class TTargetLock final {
public:
    explicit TTargetLock(const QString& APath);
    ~TTargetLock();
    TTargetLock(const TTargetLock&) = delete;
    TTargetLock& operator=(const TTargetLock&) = delete;
    // The read-only descriptor, or -1 when the file does not exist.
    int Handle() const { return FHandle; }

private:
    int FHandle = -1;
};

// AFileName as an absolute path with symbolic links followed, also to a link's
// target that does not exist yet: the file a replacement must land on, so
// that the link stays a link.
QString ResolveExportTarget(const QString& AFileName);

// The file an export to ATarget (resolved) writes into: beside it, so that the
// replacement is one rename on one file system.
QString ExportPartFile(const QString& ATarget);

// Puts AWrittenFile in the place of ATargetFile (whose symbolic links are
// followed) in one rename. A target another program holds locked, by either
// kind of lock the writer takes, is left as it is: a rename would pass over
// the lock. Raises EFileError naming the target, and nothing changes.
// The new file is made durable first (fdatasync), and the rename after it (the
// folder is synced), so that a power cut leaves the old file or the new one and
// the caller may forget the walk once this returns.
void ReplaceExportTarget(const QString& AWrittenFile, const QString& ATargetFile);

// Whether AOutput names one of AInputs: the same path (links not followed, so
// that a file yet to be made counts too) or the same existing file (device and
// inode). A report written there would overwrite what it reads or an export.
bool NamesSameFile(const QString& AOutput, const QStringList& AInputs);

} // namespace orvanta
