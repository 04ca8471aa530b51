// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The script socket's control lines: one JSON object a line in, one a line
// out. Parsing checks every field's name and type, so that a typo in a
// script is told at once instead of being ignored.
#include <cstdint>
#include <optional>
#include <string>

struct CtlCommand {
    enum Kind { Status, Open, Close, Set, Send, Wait, Mark, Clear, Flash };
    Kind kind = Status;
    std::string port;                   // open: a COM name or a device path ("" the current choice)
    int32_t baud = 0;                   // open, set: 0 none given
    std::optional<int> parity;          // set: the index of ParityText
    std::optional<bool> dtr, rts;       // set
    bool hex = false;                   // send, wait: the text is HEX
    std::string text;                   // send, wait, mark: UTF-8 (send: with the send box's escapes)
    bool crlf = false;                  // send
    int check = 0;                      // send: the check code's index in the list
    int first = 1;                      // send: the first byte the check code covers
    int timeoutMs = 5000;               // wait
    std::string file;                   // flash: the HEX file
    bool verify = false;                // flash
};

// Lines longer than this close the client that sends them.
constexpr size_t kMaxCtlLine = 64 << 10;
// The longest wait a script may ask for.
constexpr int kMaxWaitMs = 3600 * 1000;

// Parses one line (without its LF; a CR before it is ignored). False with
// the reason when it is no JSON object, names no known command, or has a
// field the command does not take or of the wrong type.
bool ParseCtlLine(const std::string& line, CtlCommand& out, std::string& why);

// The link kinds as the status names them.
const char* CtlLinkKind(int linkType);
