#pragma once
#include <filesystem>
#include <string_view>

// Makes a write past the process's file-size limit fail with EFBIG instead of ending the program
// (SIGXFSZ); the save then refuses such a text on every path. Called once, at start.
void IgnoreFileSizeSignal();

// Writes Text to a temporary file beside FileName, syncs it, renames it over FileName and syncs
// the folder, so that a failed or killed save leaves the old file as it was. The name is first
// looked up as given, so that the kernel follows its symbolic links under its own rules
// (fs.protected_symlinks); the file a link names is replaced and the link stays. A target that is
// no regular file (a FIFO, a device, a folder) is refused and left untouched, and an old file the
// user may not write is refused as a direct write would be; both with the system's text. On Linux
// the new file keeps the old one's owner, permissions, access ACL and extended attributes, exactly;
// its permissions are changed only where they differ from the old file's.
// A name that is no file yet gets the new file itself; a link that names no file is followed
// by the kernel, which creates that file (empty until the rename) under its rules; a save that
// then fails removes it again while it is still that empty file.
// The old file is rewritten in place when it has other names (hard links), when its folder takes
// no temporary file, or when the new file could not keep its owner, attributes or permissions.
// A longer text first grows the file with blanks after the old text (still the old document);
// then one write covers the whole file (a shorter text padded with blanks, which are cut off
// afterwards). So a failure or a kill before or after that write leaves the old text or the new,
// perhaps followed by blanks; a kill during the write itself can stop it between two pages, and
// on a copy-on-write file system (btrfs) a full disk can stop it too. The holes of a sparse old
// file are reserved first where the file system can; where it has no room for them, nothing is
// written. A kill before the
// rename can leave the temporary file beside the old one. A failure throws std::system_error with
// the file's name and the system's text.
void SaveTextFile(const std::filesystem::path& FileName, std::string_view Text);
