// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sender: how a send request is encoded, and the count of bytes sent. Every sender (the Send button, the timer,
// the 99 rows, the terminal keys, file blocks) writes through the link, and
// what went out is counted here.
#include <cstdint>
#include <string>

class Links;

class Sender {
public:
    explicit Sender(Links& links) : links_(links) {}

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
    // A request (text with escapes, or HEX) as it goes on the wire: HEX
    // parsed or escapes decoded, CR LF in text mode when asked, the check
    // code appended.
    static Frame encode(const std::string& text, bool hex, const Options& options);
    // Writes bytes through the link and counts them; throws what the link
    // throws (nothing counted then).
    void send(const std::string& bytes);
    // Counts bytes that went out.
    void count(uint64_t n);
    // Bytes sent (32-bit, wraps past 2 GiB).
    int32_t sentCount() const { return TxCount; }
    // "清除窗口" starts the count again.
    void clearCount() { TxCount = 0; }

private:
    Links& links_;
    int32_t TxCount = 0;
};
