// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sender: the send request and its encoding, the kept send-box texts,
// and the count of bytes sent. Every sender (the Send button, the timer,
// the 99 rows, the terminal keys, file blocks) writes through the link, and
// what went out is counted here.
#include <cstdint>
#include <string>

class Links;

class Sender {
public:
    explicit Sender(Links& links) : links_(links) {}

    // The send box's texts kept for each mode.
    std::string HexModeText = "12 FF 00 30", TextModeText = "abcdefg";
    // The request SendData encodes next.
    std::string PendingSendText;
    bool PendingSendHex = false;
    // Bytes sent (32-bit, wraps past 2 GiB).
    int32_t TxCount = 0;

    struct Options {
        bool newline = false;    // CR LF after a text frame
        int check = 0;           // the check code (verifyBox's index)
        std::string checkStart;  // the byte it starts at (verify_Num_edit)
    };
    struct Frame {
        bool badHex = false;  // HEX mode, and the text is no HEX
        std::string bytes;    // what goes on the wire, check code included
        std::string code;     // the check code alone
    };
    // The pending request as it goes on the wire: HEX parsed or escapes
    // decoded, CR LF in text mode when asked, the check code appended.
    Frame encodePending(const Options& options) const;
    // Writes bytes through the link and counts them; throws what the link
    // throws (nothing counted then).
    void send(const std::string& bytes);
    // Counts bytes that went out.
    void count(uint64_t n);

private:
    Links& links_;
};
