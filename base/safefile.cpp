// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/safefile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>

#include "base/fdwrite.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string Reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }

[[noreturn]] void ThrowIo(const std::string& path, int err) { throw FileError(FileError::Io, Reason(path, err)); }

void WriteAllOrThrow(int fd, const char* data, size_t n, const std::string& path) {
    if (const int err = WriteAll(fd, data, n)) ThrowIo(path, err);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a save to path really writes: path itself, or the end of a chain
// of links that the running user made to a regular file of their own.
std::string SaveTarget(const std::string& path) {
    std::string at = path;
    const uid_t me = ::geteuid();
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT && hops == 0) return at;  // a new file
            if (errno == ENOENT) throw FileError(FileError::Refused, path + ": the link leads nowhere");
            ThrowIo(at, errno);
        }
        if (S_ISREG(st.st_mode)) {
            if (hops > 0 && st.st_uid != me)
                throw FileError(FileError::Refused, path + ": the link leads to a file of another user");
            return at;
        }
        if (!S_ISLNK(st.st_mode))
            throw FileError(FileError::NotRegular, path + ": not a regular file");
        // A link someone else planted is never followed, by root neither.
        if (st.st_uid != me) throw FileError(FileError::Refused, path + ": a link made by another user");
        char target[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
        if (n < 0) ThrowIo(at, errno);
        target[n] = '\0';
        at = target[0] == '/' ? std::string(target) : FolderOf(at) + "/" + target;
    }
    throw FileError(FileError::Refused, path + ": too many links");
}
}  // namespace

std::string WriteTarget(const std::string& path) { return SaveTarget(path); }

namespace {
// The system's own calls, but where a test puts failing ones.
ReplaceFinish g_finish{&::fsync, &::close};
}  // namespace

ReplaceFinish SetReplaceFinishForTest(ReplaceFinish finish) {
    const ReplaceFinish was = g_finish;
    g_finish = finish;
    return was;
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) : path_(path) {
    if (path.empty()) throw FileError(FileError::Missing, "no file name");
    // O_NONBLOCK: opening a FIFO must not wait for a writer, nor a
    // terminal for its carrier.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        const int err = errno;
        throw FileError(err == ENOENT || err == ENOTDIR ? FileError::Missing : FileError::Io, Reason(path, err));
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        ::close(fd_);
        ThrowIo(path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw FileError(FileError::NotRegular, path + ": not a regular file");
    }
    size_ = static_cast<uint64_t>(st.st_size);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

size_t ReadOnlyFile::read(char* buf, size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd_, buf, n);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) ThrowIo(path_, errno);
    }
}

std::string ReadOnlyFile::readAll(size_t cap) {
    std::string out;
    if (size_ <= cap) out.reserve(static_cast<size_t>(size_));
    char buf[65536];
    for (;;) {
        // One byte beyond the cap tells a file that is too large.
        const size_t room = cap - std::min(cap, out.size()) + 1;
        const size_t got = read(buf, std::min(sizeof buf, room));
        if (got == 0) return out;
        out.append(buf, got);
        if (out.size() > cap)
            throw FileError(FileError::TooLarge, path_ + ": larger than " + std::to_string(cap) + " bytes");
    }
}

std::string ReadRegularFile(const std::string& path, size_t cap) {
    ReadOnlyFile file(path);
    if (file.size() > cap)
        throw FileError(FileError::TooLarge, path + ": larger than " + std::to_string(cap) + " bytes");
    return file.readAll(cap);
}

void ReplaceFile(const std::string& path, const std::string& bytes) {
    const std::string target = SaveTarget(path);
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;

    std::string temp = FolderOf(target) + "/." + target.substr(target.rfind('/') + 1) + ".XXXXXX";
    int fd = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) throw FileError(FileError::NoFolder, Reason(target, errno));
    try {
        // The new file keeps the old one's permissions; a new one gets the
        // usual 0666 less the umask.
        mode_t mode;
        if (exists) {
            // Its permissions, never set-user-ID, set-group-ID or sticky:
            // a settings file is no program.
            mode = old.st_mode & 0777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(fd, mode) != 0) ThrowIo(target, errno);
        WriteAllOrThrow(fd, bytes.data(), bytes.size(), target);
        // A full disk may show only here or at close.
        if (g_finish.sync(fd) != 0) ThrowIo(target, errno);
        const int closed = g_finish.close(fd);
        fd = -1;
        if (closed != 0) ThrowIo(target, errno);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        ThrowIo(target, err);
    }
}

void MakePrivateFolder(const std::string& folder) {
    if (folder.empty()) throw FileError(FileError::Io, "no folder");
    std::string at;
    size_t from = 0;
    while (from <= folder.size()) {
        size_t slash = folder.find('/', from);
        if (slash == std::string::npos) slash = folder.size();
        at = folder.substr(0, slash);
        from = slash + 1;
        if (at.empty()) continue;  // the root
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) ThrowIo(at, errno);
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) ThrowIo(folder, errno);
    if (!S_ISDIR(st.st_mode)) throw FileError(FileError::NotRegular, folder + ": not a folder");
}

int RemoveStaleTemporaries(const std::string& folder, const std::vector<std::string>& names, int64_t olderThanS) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    const time_t now = ::time(nullptr);
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        // ".<name>.XXXXXX", as ReplaceFile makes them.
        if (n.size() < 9 || n[0] != '.') continue;
        const std::string name = n.substr(1, n.size() - 8), suffix = n.substr(n.size() - 7);
        if (suffix[0] != '.' ||
            !std::all_of(suffix.begin() + 1, suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        const std::string path = folder + "/" + n;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // Another copy of the program may be saving right now.
        if (now - st.st_mtime < olderThanS) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}
