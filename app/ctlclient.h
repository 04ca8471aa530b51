// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velto ctl: one command to a running window's script socket, its reply
// (and the progress lines before it) printed.
#include <cstdio>
#include <string>

constexpr int kCtlOk = 0, kCtlRefused = 1, kCtlNoSocket = 2;

// Sends command (one JSON object) to socketPath's control socket and
// prints every line that comes back until the reply: kCtlOk when it says
// "ok": true, kCtlRefused when false or when no reply comes in time,
// kCtlNoSocket when nothing listens there or the command is no command.
int RunCtl(const std::string& socketPath, const std::string& command, FILE* out, FILE* err);
