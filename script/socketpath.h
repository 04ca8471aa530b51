// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the script socket lives, and the checks before it listens there:
// the folder is the user's own and closed to others, the path is free or a
// socket a dead instance left behind (replaced), never anything else.
#include <functional>
#include <string>

enum class SocketPathProblem {
    None,
    TooLong,           // past what a UNIX socket address holds
    NoFolder,          // the folder is missing and cannot be made
    FolderNotPrivate,  // not a folder of the user's own, or others may enter it
    NotASocket,        // something else is there, or another user's socket
    InUse,             // another program listens there
};

struct SocketPathCheck {
    SocketPathProblem problem = SocketPathProblem::None;
    std::string detail;  // what was found, for the message
};

// $XDG_RUNTIME_DIR/velto/velto.sock; without XDG_RUNTIME_DIR the user's
// config folder ($XDG_CONFIG_HOME or ~/.config) instead. "" when neither
// is known. env: the value of an environment variable ("" unset).
std::string DefaultSocketPath(const std::function<std::string(const char*)>& env);

// The control socket beside the raw one.
inline std::string ControlSocketPath(const std::string& path) { return path + ".ctl"; }

// Makes path and its ".ctl" ready to listen on: makes the folder (mode
// 0700) when missing, checks it, removes a stale socket of the user's own.
SocketPathCheck PrepareSocketPath(const std::string& path);

// Whether something listens at a UNIX socket path (connects without
// waiting; a full backlog counts as listening).
bool SocketListens(const std::string& path);
