#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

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

// Holds an export's FILE.part locked for the whole export, by both kinds of
// lock the writer takes, so that no second export (from another profile, which
// sees none of this one's journals) nor another program writes it meanwhile.
// The writer and the pick-up of this process find the file held (Held) and
// write it without locking it again.
class TPartLock final {
public:
    // Locks the file APartFile names now; nothing when there is none there, or
    // a name this user cannot open for writing (a link, a folder: what comes
    // next refuses those). Raises EFileError naming the file when another
    // export or program holds it.
    explicit TPartLock(const QString& APartFile);
    // Takes over AHandle, a descriptor of APartFile open for writing, and locks it.
    TPartLock(const QString& APartFile, int AHandle);
    ~TPartLock();
    TPartLock(const TPartLock&) = delete;
    TPartLock& operator=(const TPartLock&) = delete;
    // Whether the file AHandle is open on is held by a TPartLock of this process.
    static bool Held(int AHandle);

private:
    void Lock(const QString& APartFile);

    int FHandle = -1;
    unsigned long long FDevice = 0;
    unsigned long long FInode = 0;
};

// AFileName as an absolute path with symbolic links followed, also to a link's
// target that does not exist yet: the file a replacement must land on, so
// that the link stays a link.
//
// The program reads links itself (every link along the path, folders' too), so
// it applies the rule the kernel applies to links in shared folders, a little
// wider: a link is followed only when it
// belongs to the user running the program (the effective user), or its folder
// is neither sticky nor writable by others, or it belongs to its folder's
// owner. (The kernel refuses only in a folder both sticky and writable by
// others.) Otherwise another user may have planted it to have the program
// replace or read a file of its choice: EFileError names the link.
// A link the kernel resolves but that names no path (a process's descriptor
// under /proc) ends the resolution: that link is the result.
QString ResolveExportTarget(const QString& AFileName);
// The same, but a link that may not be followed ends the resolution (it is the
// result) instead of raising; ARefused, if given, gets the reason.
QString ResolveExportTarget(const QString& AFileName, QString* ARefused);

// Checks FILE of an export before its walk begins: its links by the rule above,
// and that what they lead to is a regular file or nothing yet (a folder, a
// device or a pipe cannot be replaced by a finished export). Raises EFileError
// naming what was refused.
void CheckExportTarget(const QString& AFileName);

// Checks an export's files before its walk: FILE as CheckExportTarget does,
// and AReportFile (--changes; none when empty) by the link rule and against
// FILE, FILE.part and FILE's previous file beside the name given and beside
// the target, by any path (NamesSameFile), also those not made yet. Raises
// EFileError naming what was refused.
void CheckExportFiles(const QString& AFileName, const QString& AReportFile);

// Makes APartFile (an export's FILE.part) for a new walk: empty, 0600, under
// O_EXCL and O_NOFOLLOW, so that nothing another user put there first receives
// the walk's lines. A file of that name left by an earlier walk of this user
// (a regular file, its own, one name, held by no program) is removed first;
// anything else there (a link, another user's file, a file with another name
// too) is left alone and EFileError names it, and so is a file another
// export holds. The new file stays locked for as long as the lock returned
// lives.
std::unique_ptr<TPartLock> CreateExportPart(const QString& APartFile);

// A file written whole beside its name, put in place later. A regular file or
// a name not yet used is written beside it under a name nobody else can have
// chosen (0600, or the mode and group of the file it is to replace), and
// Commit renames it over the name; a device or a pipe (/dev/null, /dev/stdout,
// a FIFO) is written to as it is at Commit, never replaced. The name's links
// are followed by the rule above. Raises EFileError naming the file; what is
// not committed is removed.
class TStagedFile final {
public:
    TStagedFile(const QString& AFileName, const QByteArray& ABytes);
    ~TStagedFile();
    TStagedFile(const TStagedFile&) = delete;
    TStagedFile& operator=(const TStagedFile&) = delete;
    void Commit();

private:
    QString FFileName; // as given, for the messages
    QString FTarget;   // with its links followed
    QString FStaged;   // beside FTarget; empty for a device or a pipe
    QByteArray FBytes; // for a device or a pipe
};

// Writes ABytes to AFileName as TStagedFile does, at once.
void WriteWholeFile(const QString& AFileName, const QByteArray& ABytes);

// The file an export to ATarget (resolved) writes into: beside it, so that the
// replacement is one rename on one file system.
QString ExportPartFile(const QString& ATarget);

// Puts AWrittenFile in the place of ATargetFile (whose symbolic links are
// followed) in one rename. A target another program holds locked, by either
// kind of lock the writer takes, is left as it is: a rename would pass over
// the lock. Raises EFileError naming the target, and nothing changes.
// The new file is made durable first (fdatasync), and the rename after it (the
// folder is synced), so that a power cut leaves the old file or the new one and
// the caller may forget the walk once this returns. The new file takes the
// mode of the file it replaces, and its group where the user may give it.
void ReplaceExportTarget(const QString& AWrittenFile, const QString& ATargetFile);

// Whether AOutput names one of AInputs by any path: the same file (device and
// inode) when both exist, else the same name in the same folder (the folder
// known by its device and inode, so that a link to it or a path through ..
// counts too), each name's links followed first. A report written there would
// overwrite what it reads or an export, also one not made yet.
bool NamesSameFile(const QString& AOutput, const QStringList& AInputs);

} // namespace orvanta
