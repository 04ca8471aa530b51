// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/socketpath.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
// Returns the part of path before its last slash. A path without a slash gives "." and a path
// directly under the root gives "/". For example, "a/b.sock" gives "a" and "/x.sock" gives "/".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Keeps the permission bits together with setuid, setgid and sticky, and prints them as four octal
// digits. For example, a directory mode of 040700 gives "0700". The 8-byte buffer holds these
// digits and the terminator.
std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

SocketPathCheck Problem(SocketPathProblem p, std::string detail) { return {p, std::move(detail)}; }

// One of the two paths: free, or a stale socket of ours that is removed.
SocketPathCheck Free(const std::string& path) {
    // lstat does not follow a symbolic link, so a link at the path is seen as itself and fails the
    // socket check below.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return Problem(SocketPathProblem::NotASocket, path + ": " + std::strerror(errno));
    }
    // Only a socket owned by the effective user may be reused; any other file type, or another
    // user's socket, is refused.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return Problem(SocketPathProblem::NotASocket, path);
    // A socket that still accepts connections belongs to a running program, so it is left in
    // place.
    if (SocketListens(path)) return Problem(SocketPathProblem::InUse, path);
    // ENOENT here means the entry vanished after the checks, which leaves the path free all the
    // same.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return Problem(SocketPathProblem::NotASocket, path + ": " + std::strerror(errno));
    return {};
}
}  // namespace

// Only absolute values are used. A relative XDG_RUNTIME_DIR or XDG_CONFIG_HOME is passed over, and
// a missing or relative HOME ends the search with "". For example,
// XDG_RUNTIME_DIR="/run/user/1000" gives "/run/user/1000/velto/velto.sock".
std::string DefaultSocketPath(const std::function<std::string(const char*)>& env) {
    const std::string runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime[0] == '/') return runtime + "/velto/velto.sock";
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        const std::string home = env("HOME");
        if (home.empty() || home[0] != '/') return std::string();
        config = home + "/.config";
    }
    return config + "/velto/velto.sock";
}

bool SocketListens(const std::string& path) {
    sockaddr_un address{};
    // The path and its terminating NUL must fit sun_path. A longer path is reported as not
    // listening rather than being cut.
    if (path.size() >= sizeof address.sun_path) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // On a non-blocking socket, EAGAIN (full backlog) and EINPROGRESS both count as a listener.
    // Any other failure, such as ECONNREFUSED from a stale socket, counts as none.
    const bool listens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                         errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return listens;
}

SocketPathCheck PrepareSocketPath(const std::string& path) {
    sockaddr_un address{};
    // The ".ctl" path is the longer of the two, so this one check makes both fit sun_path with
    // their NUL.
    if (path.empty() || ControlSocketPath(path).size() >= sizeof address.sun_path)
        return Problem(SocketPathProblem::TooLong, path);
    const std::string folder = FolderOf(path);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        // Only a missing folder is made, and mkdir makes only its last component. The folder is
        // examined again afterwards, so the checks below see the new folder's owner and mode.
        if (errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0 || ::lstat(folder.c_str(), &st) != 0)
            return Problem(SocketPathProblem::NoFolder, folder + ": " + std::strerror(errno));
    }
    // Any group or other permission bit refuses the folder: 0750 fails while 0700 passes. The mode
    // is added to the detail only for a directory.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return Problem(SocketPathProblem::FolderNotPrivate,
                       folder + (S_ISDIR(st.st_mode) ? " (mode " + ModeText(st.st_mode) + ")" : ""));
    // The main path is cleared first, then the control path. The first problem returns at once, so
    // the control socket is left untouched when the main path fails.
    for (const std::string& p : {path, ControlSocketPath(path)}) {
        const SocketPathCheck c = Free(p);
        if (c.problem != SocketPathProblem::None) return c;
    }
    return {};
}
