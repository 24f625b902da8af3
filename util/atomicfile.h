// Replacing a whole file so that a reader, a crash or a power cut finds the old bytes or the new ones,
// never a mixture. Every file the game and its tools rewrite goes through here.
#pragma once
#include <cstddef>
#include <string>

// Writes size bytes to path + ".tmp", flushes them to disk, renames that over path and flushes the
// folder, so the rename itself is on disk. The temporary file is locked while it is written, so two
// writers of one path (two games, say) take turns; one left behind by a writer killed before its
// rename is taken over by the next. The file is made with mode 0666 less the umask; the folder must
// exist. Returns 0 when path now holds the bytes, else the errno of the step that failed, with the
// old file (or none) in place and no temporary file left.
int replacefile(const std::string &path, const void *bytes, size_t size);
