// Writing print2LCD.txt for the panel: what every writer of the printer's side shares. A
// record is formatted one item a line, in the file's order, and replaces the file whole by
// rename, so that the panel, which opens the file afresh every second, sees either the old
// record or the new one, never a part.
#pragma once

#include "LCDInterface.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

// Longest name the panel shows whole: its field holds userNameSize - 1 bytes of text.
inline constexpr std::size_t longestStatusName = userNameSize - 1;

// The whitespace that ends a name when the panel reads it.
bool isStatusSpace(char c);

// Whether `name` is one word the panel reads whole: 1 to 7 bytes, none of them whitespace.
bool isStatusName(std::string_view name);

// The record as the file holds it: ink, paper, waiting and state, one a line, then the name
// and a line break. `name` must pass isStatusName.
std::string formatStatusRecord(const printerStatus* status, std::string_view name);

enum class replaceOutcome {
    replaced,
    folderInPlace, // print2LCD.txt is a folder or a link to one: nothing was written
    cannotCreate,  // no temporary file could be made in the folder
    cannotReplace, // the temporary file could not be filled or renamed over the file
};

// Which file a name leads to, as lstat tells it.
struct fileIdentity {
    dev_t device;
    ino_t inode;
};

struct replaceResult {
    replaceOutcome outcome;
    int error;            // errno of the call that failed; 0 when replaced or refused
    fileIdentity written; // the file now in place, when replaced
};

// Puts `bytes` into a new temporary file in `folder` (readable as the umask allows, not only by
// its owner, since the panel may run as another user) and renames it over print2LCD.txt there.
// A folder in the file's place, or a link to one, is refused before anything is created: a
// rename would fail on the one and replace the other. On failure nothing is left behind.
replaceResult replaceStatusFile(const std::string& folder, std::string_view bytes);

// What a message says of the result, without the file's name: "" when replaced.
std::string describeReplaceFailure(const replaceResult* result, const std::string& folder);

// What a writer knows of the file it put in place, so that a look can tell it from anything
// else put there since.
struct writtenFile {
    std::string bytes;     // the record last put in place; empty while none is known to be
    fileIdentity identity; // the file it was renamed into place as
    bool confirmed;        // whether `seen` is the file's stat at a look that read `bytes`
    struct stat seen;
};

enum class fileLook {
    intact,     // the file written, holding its record
    missing,    // no file
    folder,     // a folder or a link to one
    link,       // a symbolic link to anything else, or to nothing
    notRegular, // a FIFO, a socket or a device
    otherFile,  // a regular file, but not the one written
    changed,    // the file written, holding another record
    unknown,    // the name cannot be looked at (the folder is not searchable, say)
};

// Looks at print2LCD.txt in `folder` without following a link or opening anything but the
// file written: one lstat, and a read of the record only when the stat differs from the last
// look that found the record (or when that look came close on a change, whose time stamp may
// not tell the next one apart). Updates `file` when the file is found intact.
fileLook lookAtStatusFile(const std::string& folder, writtenFile* file);

// Removes print2LCD.txt from `folder`: 0 when removed, else the errno of unlink (ENOENT when
// there was none). A folder in its place is never removed.
int removeStatusFile(const std::string& folder);

// Removes what a writer that ended between making its temporary file and renaming it left in
// `folder`: every regular file named as replaceStatusFile names its temporary files, and
// nothing else (never what a link leads to, never a folder).
void removeStaleTemporaries(const std::string& folder);

// `text` with every control character written as a backslash and three octal digits (a
// backslash itself as two), so that a message cannot drive the terminal it is shown on: C0,
// DEL, and C1 in its UTF-8 form, C2 80 to C2 9F.
std::string escapedForMessage(std::string_view text);
