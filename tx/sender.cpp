// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/sender.h"

#include "base/counter.h"
#include "link/links.h"
#include "tx/checkcode.h"
#include "tx/sendencoder.h"

// On bad HEX it returns at once with empty bytes and code, so no check code is computed.
Sender::Frame Sender::encode(const std::string& text, bool hex, const Options& options) {
    Frame frame;
    if (hex) {
        if (!IsValidHexText(text)) {
            frame.badHex = true;
            return frame;
        }
        frame.bytes = ParseHexText(text);
    } else {
        frame.bytes = DecodeEscapes(text);
        // CR LF is added before the check code is computed, so the check covers it.
        if (options.newline) frame.bytes += "\r\n";
    }
    frame.code = ComputeCheckCode(frame.bytes, options.check, options.checkStart);
    frame.bytes += frame.code;
    return frame;
}

// The count is updated only after write returns, so a throwing write adds nothing.
void Sender::send(const std::string& bytes) {
    links_.write(bytes);
    count(bytes.size());
}

void Sender::count(uint64_t n) {
    AddWrapped(TxCount, n);
}
