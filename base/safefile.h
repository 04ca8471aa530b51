// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way to read a file the program is given and the one way to
// replace a file it writes. Names, FIFOs and devices come from the user, a
// settings file or a dialog: none of them may hang the window, fill the
// memory or make the program overwrite something that is not the user's.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A file that could not be read or written; what() names the file and the
// reason, kind() tells the caller which of its messages fits.
class FileError : public std::runtime_error {
public:
    enum Kind {
        Missing,     // no such file (or the name is empty)
        NotRegular,  // a directory, FIFO, socket, device or a link to one
        TooLarge,    // more bytes than the caller's cap
        Refused,     // a link planted by someone else, or to another's file
        NoFolder,    // the folder does not exist or may not be written
        Io,          // the system refused: permission, full disk, I/O error
    };
    FileError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// A regular file opened for reading without blocking (a FIFO or a device
// is refused before anything is read). Reads are capped by the bytes read,
// not by the size the system reports (a device reports 0).
class ReadOnlyFile {
public:
    // Throws FileError (Missing, NotRegular or Io).
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // The size when it was opened.
    uint64_t size() const { return size_; }
    // Up to n bytes into buf; 0 at the end. Throws FileError(Io).
    size_t read(char* buf, size_t n);
    // The rest of the file; throws FileError(TooLarge) beyond cap bytes.
    std::string readAll(size_t cap);

private:
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// The whole of a regular file of at most cap bytes; throws FileError.
std::string ReadRegularFile(const std::string& path, size_t cap);

// Replaces the file at path with bytes: written to a temporary file in the
// same folder, every write and the flush to disk checked, and renamed over
// the old one only when complete; on any failure the old file is left as it
// was and FileError is thrown. A symbolic link is followed only when the
// link and its target belong to the running user and the target is a
// regular file; anything else that is not a regular file is refused.
void ReplaceFile(const std::string& path, const std::string& bytes);

// The two calls that end a replace, where a full disk, a quota or a network
// file system may first report a failure. Tests put failing ones in their
// place (SetReplaceFinishForTest) to see that the old file then stays.
struct ReplaceFinish {
    int (*sync)(int fd);
    int (*close)(int fd);
};
// Sets the calls ReplaceFile uses from now on; returns those it used.
ReplaceFinish SetReplaceFinishForTest(ReplaceFinish finish);

// The file a write to path may really reach under the rule above: path
// itself (also when it does not exist yet), or the end of a chain of links
// the running user made to a regular file of their own. Throws FileError
// (Refused, NotRegular or Io) for anything else.
std::string WriteTarget(const std::string& path);

// Creates folder and its missing parents with mode 0700 (the user's own);
// throws FileError(Io) when it cannot.
void MakePrivateFolder(const std::string& folder);

// Removes what ReplaceFile leaves when the program is killed during a save:
// in folder, regular files of the running user named ".<name>.XXXXXX" for
// one of names, last written at least olderThanS seconds ago. Returns how
// many were removed.
int RemoveStaleTemporaries(const std::string& folder, const std::vector<std::string>& names, int64_t olderThanS = 60);
