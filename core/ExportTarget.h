#pragma once

#include <QString>

namespace orvanta {

// An unattended export never leaves the file it was given worse than it found
// it: the walk writes into a file beside it, which replaces it only once the
// walk has finished.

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
void ReplaceExportTarget(const QString& AWrittenFile, const QString& ATargetFile);

} // namespace orvanta
