// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/framing.h"

#include <cctype>
#include <sstream>

#include "base/hextext.h"
#include "tx/checkcode.h"

namespace {
const char* const kCheckNames[] = {"None", "ModbusCRC16", "CCITT-CRC16", "CRC32", "0-ADD", "ADD", "XOR"};
constexpr size_t kCodeBytes[] = {0, 2, 2, 4, 1, 1, 1};

// Keywords and byte-order names are compared after this, so "gap", "le" and "Be" are accepted like
// "GAP", "LE" and "BE".
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// getline drops a trailing empty field, so a trailing comma adds one: "Length,2,1,BE," gives five
// parts, the last empty, and Number then rejects it. An empty text gives no parts.
std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    for (std::string p; std::getline(in, p, ',');) parts.push_back(p);
    if (!s.empty() && s.back() == ',') parts.push_back(std::string());
    return parts;
}
bool Number(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    // At most 10 characters, so the largest accepted text, 9999999999, fits int64_t and stoll
    // cannot overflow or throw. Only an optional leading minus and digits pass, so "+5", " 5" and
    // "-" alone are rejected.
    if (s.empty() || s.size() > 10) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
    out = std::stoll(s);
    return out >= lo && out <= hi;
}
}  // namespace

// out is written only on success and why only on failure. Each keyword needs an exact number of
// comma fields, for example 5 for Length.
bool ParseFraming(const std::string& text, FramingRule& out, std::string& why) {
    const std::vector<std::string> p = Split(text);
    const std::string kind = p.empty() ? std::string() : Upper(p[0]);
    FramingRule r;
    if (kind == "GAP" && p.size() == 1) r.kind = FramingRule::Gap;
    else if (kind == "COBS" && p.size() == 1) r.kind = FramingRule::Cobs;
    else if (kind == "SLIP" && p.size() == 1) r.kind = FramingRule::Slip;
    else if (kind == "DELIMITER" && p.size() == 2) {
        r.kind = FramingRule::Delimiter;
        // The empty check matters because a zero-length delimiter would end a frame after every
        // byte: a zero-length compare always matches.
        if (!IsValidHexText(p[1]) || (r.delimiter = ParseHexText(p[1])).empty()) {
            why = "Delimiter needs HEX bytes, like Delimiter,0D 0A";
            return false;
        }
    } else if (kind == "LENGTH" && p.size() == 5) {
        r.kind = FramingRule::Length;
        int64_t offset = 0, size = 0, adjust = 0;
        const std::string order = Upper(p[3]);
        // A SIZE of 3 passes the 1..4 range but is refused here. Offset may be 0..65535 and adjust
        // -65535..65535.
        if (!Number(p[1], 0, 65535, offset) || !Number(p[2], 1, 4, size) || size == 3 ||
            (order != "BE" && order != "LE") || !Number(p[4], -65535, 65535, adjust)) {
            why = "Length is Length,OFFSET,SIZE,BE|LE,ADJUST (SIZE 1, 2 or 4)";
            return false;
        }
        r.offset = static_cast<size_t>(offset);
        r.size = static_cast<int>(size);
        r.bigEndian = order == "BE";
        r.adjust = adjust;
    } else {
        why = "Framing is Gap, Delimiter,HEX, Length,OFFSET,SIZE,BE|LE,ADJUST, COBS or SLIP";
        return false;
    }
    out = r;
    return true;
}

// Writes text that ParseFraming reads back as the same rule.
std::string FramingText(const FramingRule& r) {
    switch (r.kind) {
        case FramingRule::Gap: return "Gap";
        case FramingRule::Cobs: return "COBS";
        case FramingRule::Slip: return "SLIP";
        case FramingRule::Delimiter: {
            // Trailing spaces the hex text may end with are dropped, giving a stored form like
            // "Delimiter,0D 0A".
            std::string hex = BytesToHexText(r.delimiter);
            while (!hex.empty() && hex.back() == ' ') hex.pop_back();
            return "Delimiter," + hex;
        }
        case FramingRule::Length:
            return "Length," + std::to_string(r.offset) + "," + std::to_string(r.size) + "," +
                   (r.bigEndian ? "BE" : "LE") + "," + std::to_string(r.adjust);
    }
    // Reached only for a kind outside the enum, which is written as Gap.
    return "Gap";
}

bool ParseFrameCheck(const std::string& text, FrameCheckRule& out, std::string& why) {
    const std::vector<std::string> p = Split(text);
    FrameCheckRule r;
    if (p.size() == 1 && Upper(p[0]) == "NONE") {
        out = r;
        return true;
    }
    int64_t first = 0;
    // -1 marks "no name matched". The loop runs only when there are exactly two fields, so any
    // other count fails below.
    r.check = -1;
    for (int i = 1; p.size() == 2 && i < 7; ++i)
        if (Upper(p[0]) == Upper(kCheckNames[i])) r.check = i;
    // FIRST is 1-based and limited to 1..2^30.
    if (r.check < 1 || !Number(p[1], 1, 1 << 30, first)) {
        why = "FrameCheck is None or NAME,FIRST (NAME: ModbusCRC16, CCITT-CRC16, CRC32, 0-ADD, ADD or XOR)";
        return false;
    }
    r.first = static_cast<int>(first);
    out = r;
    return true;
}

std::string FrameCheckText(const FrameCheckRule& r) {
    // A check outside 1..6 is written as "None", the same as 0.
    if (r.check <= 0 || r.check > 6) return "None";
    return std::string(kCheckNames[r.check]) + "," + std::to_string(r.first);
}

// With ModbusCRC16 on an 8-byte frame, n is 2: bytes 0..5 go to ComputeCheckCode with the first
// byte as decimal text, and the result is compared with the last 2 bytes as they stand. A frame no
// longer than its code has no body and is BAD.
std::string FrameCheckResult(const std::string& frame, const FrameCheckRule& r) {
    if (r.check <= 0 || r.check > 6) return "none";
    const size_t n = kCodeBytes[r.check];
    if (frame.size() <= n) return "BAD";
    const std::string body = frame.substr(0, frame.size() - n);
    return ComputeCheckCode(body, r.check, std::to_string(r.first)) == frame.substr(frame.size() - n) ? "ok" : "BAD";
}

// out[code] is a placeholder for the current block's length, filled when the block closes. For 11
// 00 22: out[0] becomes 2 at the zero, a new block opens at index 2, and at the end out[2] is 2,
// giving 02 11 02 22. Empty data gives a single 01.
std::string CobsEncode(const std::string& data) {
    std::string out(1, '\0');
    size_t code = 0;  // where the current block's length goes
    for (char c : data) {
        if (c == '\0') {
            out[code] = static_cast<char>(out.size() - code);
            code = out.size();
            out += '\0';
            continue;
        }
        out += c;
        // This fires after 254 non-zero bytes. The block closes with code FF and no implied zero,
        // and a new block opens.
        if (out.size() - code == 0xFF) {
            out[code] = static_cast<char>(0xFF);
            code = out.size();
            out += '\0';
        }
    }
    out[code] = static_cast<char>(out.size() - code);
    return out;
}

// Each code byte counts itself plus the bytes that follow it. A zero code or a block running past
// the end fails. A zero is restored between blocks, except after an FF block and after the last
// block, so 02 11 02 22 gives back 11 00 22.
bool CobsDecode(const std::string& in, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        const size_t code = static_cast<uint8_t>(in[i]);
        if (code == 0 || i + code > in.size()) return false;
        out.append(in, i + 1, code - 1);
        i += code;
        if (code != 0xFF && i < in.size()) out += '\0';
    }
    return true;
}

// C0 is escaped as DB DC and DB as DB DD. No END byte is added.
std::string SlipEncode(const std::string& data) {
    std::string out;
    for (char c : data) {
        if (c == '\xC0') out += "\xDB\xDC";
        else if (c == '\xDB') out += "\xDB\xDD";
        else out += c;
    }
    return out;
}

bool SlipDecode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\xDB') {
            out += in[i];
            continue;
        }
        // An escape byte at the end, or followed by anything but DC or DD, fails.
        if (++i >= in.size()) return false;
        if (in[i] == '\xDC') out += '\xC0';
        else if (in[i] == '\xDD') out += '\xDB';
        else return false;
    }
    return true;
}

std::vector<Framer::Frame> Framer::feed(const std::string& bytes, uint32_t tick) {
    std::vector<Frame> out;
    if (rule_.kind == FramingRule::Gap) {
        // The pause is judged only when new bytes come. Unsigned subtraction keeps the elapsed
        // time right across tick wrap-around. Gap frames are never marked bad.
        if (!pending_.empty() && tick - last_ > gapMs_) out.push_back({std::move(pending_), false});
        // The moved-from string is left unspecified, so it is cleared explicitly.
        if (!out.empty()) pending_.clear();
        last_ = tick;
        pending_ += bytes;
        while (pending_.size() > kMaxFrame) {
            out.push_back({pending_.substr(0, kMaxFrame), false});
            pending_.erase(0, kMaxFrame);
        }
        return out;
    }
    // The other rules go byte by byte, so one chunk can end several frames and one frame can span
    // chunks.
    for (char c : bytes) {
        pending_ += c;
        bool end = false;
        switch (rule_.kind) {
            case FramingRule::Delimiter:
                end = pending_.size() >= rule_.delimiter.size() &&
                      pending_.compare(pending_.size() - rule_.delimiter.size(), rule_.delimiter.size(),
                                       rule_.delimiter) == 0;
                break;
            case FramingRule::Cobs:
            case FramingRule::Slip:
                end = c == (rule_.kind == FramingRule::Cobs ? '\0' : '\xC0');
                if (end) {
                    pending_.pop_back();
                    // Two markers with nothing between them produce no frame.
                    if (pending_.empty()) continue;  // SLIP's leading END, or empty frames
                    Frame f;
                    f.bad = !(rule_.kind == FramingRule::Cobs ? CobsDecode(pending_, f.bytes)
                                                              : SlipDecode(pending_, f.bytes));
                    // A frame that fails to decode keeps its raw encoded bytes.
                    if (f.bad) f.bytes = pending_;
                    out.push_back(std::move(f));
                    pending_.clear();
                    continue;
                }
                break;
            case FramingRule::Length: {
                // With Length,2,1,BE,4, head is 3. A third byte of 5 gives a total of 3 + 5 + 4 =
                // 12, and the frame ends when 12 bytes are pending. LE reads the field's bytes in
                // reverse order.
                const size_t head = rule_.offset + static_cast<size_t>(rule_.size);
                if (pending_.size() < head) break;
                uint64_t v = 0;
                for (int k = 0; k < rule_.size; ++k) {
                    const size_t at = rule_.offset + static_cast<size_t>(rule_.bigEndian ? k : rule_.size - 1 - k);
                    v = (v << 8) | static_cast<uint8_t>(pending_[at]);
                }
                const int64_t total = static_cast<int64_t>(head) + static_cast<int64_t>(v) + rule_.adjust;
                // A length that cannot be is a frame of what came, marked bad.
                if (total < static_cast<int64_t>(head) || total > static_cast<int64_t>(kMaxFrame)) {
                    out.push_back({std::move(pending_), true});
                    pending_.clear();
                    continue;
                }
                end = static_cast<int64_t>(pending_.size()) >= total;
                break;
            }
            case FramingRule::Gap:
                break;
        }
        // A frame cut at kMaxFrame without reaching its end is marked bad.
        if (end || pending_.size() >= kMaxFrame) {
            out.push_back({std::move(pending_), !end});
            pending_.clear();
        }
    }
    return out;
}

std::vector<Framer::Frame> Framer::idle(uint32_t tick) {
    std::vector<Frame> out;
    // Only Gap framing holds bytes waiting for a pause. The other rules wait for a marker or a
    // length, so they return nothing here.
    if (rule_.kind == FramingRule::Gap && !pending_.empty() && tick - last_ > gapMs_) {
        out.push_back({std::move(pending_), false});
        pending_.clear();
    }
    return out;
}
