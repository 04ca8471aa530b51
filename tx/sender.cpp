// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/sender.h"

#include "base/counter.h"
#include "link/links.h"
#include "tx/checkcode.h"
#include "tx/sendencoder.h"

Sender::Frame Sender::encodePending(const Options& options) const {
    Frame frame;
    if (PendingSendHex) {
        if (!IsValidHexText(PendingSendText)) {
            frame.badHex = true;
            return frame;
        }
        frame.bytes = ParseHexText(PendingSendText);
    } else {
        frame.bytes = DecodeEscapes(PendingSendText);
        if (options.newline) frame.bytes += "\r\n";
    }
    frame.code = ComputeCheckCode(frame.bytes, options.check, options.checkStart);
    frame.bytes += frame.code;
    return frame;
}

void Sender::send(const std::string& bytes) {
    links_.write(bytes);
    count(bytes.size());
}

void Sender::count(uint64_t n) {
    AddWrapped(TxCount, n);
}
