// SPDX-License-Identifier: GPL-3.0-or-later
#include "rec/pcapng.h"

#include <algorithm>
#include <cstring>

namespace {
// These are the block types, byte-order magic and option codes of the pcapng format. kEpbFlags
// shares its number with kIfName because option codes are only read within their own block type.
constexpr uint32_t kSectionType = 0x0A0D0D0A, kInterfaceType = 1, kPacketType = 6;
constexpr uint32_t kByteOrder = 0x1A2B3C4D;
constexpr uint16_t kEndOfOptions = 0, kComment = 1, kIfName = 2, kAppl = 4, kIfTsResol = 9, kEpbFlags = 2;

// Bytes go out least significant first whatever the host order, so the file is always
// little-endian, the only order ReadPcapng accepts.
void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Pad(std::string& s) {
    while (s.size() % 4) s += '\0';
}
// The length field holds the value's own length, while padding rounds the stored size up. A 5-byte
// value takes 4 + 5 bytes plus 3 of padding, 12 in all.
void Option(std::string& s, uint16_t code, const std::string& value) {
    Put16(s, code);
    Put16(s, static_cast<uint16_t>(value.size()));
    s += value;
    Pad(s);
}
// A block of `type` around `body` (already padded): both length fields.
std::string Block(uint32_t type, const std::string& body) {
    std::string b;
    // The total counts the type, the length and the trailing copy, 4 bytes each, so a 16-byte body
    // makes a 28-byte block. ReadPcapng checks that both length copies agree.
    const uint32_t total = static_cast<uint32_t>(body.size() + 12);
    Put32(b, type);
    Put32(b, total);
    b += body;
    Put32(b, total);
    return b;
}
// Options longer than an option may be (65535 bytes) are cut.
std::string Fit(const std::string& s) { return s.size() > 65535 ? s.substr(0, 65535) : s; }

uint32_t Get32(const std::string& d, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(d[at + static_cast<size_t>(i)]);
    return v;
}
uint16_t Get16(const std::string& d, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | (static_cast<uint8_t>(d[at + 1]) << 8));
}
}  // namespace

std::string PcapngSection(const std::string& application) {
    std::string body;
    Put32(body, kByteOrder);
    Put16(body, 1);  // version 1.0
    Put16(body, 0);
    // These two all-ones words together form the 64-bit section length, given as unknown.
    Put32(body, 0xFFFFFFFFu);  // section length: not given
    Put32(body, 0xFFFFFFFFu);
    Option(body, kAppl, Fit(application));
    Put32(body, kEndOfOptions);
    return Block(kSectionType, body);
}

std::string PcapngInterface(const std::string& name, const std::string& comment) {
    std::string body;
    // The link type, a reserved 16-bit field and the snapshot length fill the 8 bytes that
    // ReadPcapng skips before the options.
    Put16(body, kLinkTypeUser0);
    Put16(body, 0);
    Put32(body, 0);  // no snapshot length
    if (!name.empty()) Option(body, kIfName, Fit(name));
    if (!comment.empty()) Option(body, kComment, Fit(comment));
    Option(body, kIfTsResol, std::string(1, '\x06'));  // microseconds
    Put32(body, kEndOfOptions);
    return Block(kInterfaceType, body);
}

std::string PcapngPacket(uint32_t iface, uint64_t microseconds, const std::string& bytes, bool inbound,
                         const std::string& comment) {
    std::string body;
    Put32(body, iface);
    // The 64-bit time is split high word first, so 2^32 + 5 microseconds are written as 1, then 5.
    Put32(body, static_cast<uint32_t>(microseconds >> 32));
    Put32(body, static_cast<uint32_t>(microseconds & 0xFFFFFFFFu));
    Put32(body, static_cast<uint32_t>(bytes.size()));
    Put32(body, static_cast<uint32_t>(bytes.size()));
    body += bytes;
    Pad(body);
    std::string flags;
    Put32(flags, inbound ? 1u : 2u);  // bits 0-1: the direction
    Option(body, kEpbFlags, flags);
    if (!comment.empty()) Option(body, kComment, Fit(comment));
    Put32(body, kEndOfOptions);
    return Block(kPacketType, body);
}

bool ReplaySteps(const PcapngFile& file, std::vector<ReplayStep>& out, std::string& why) {
    out.clear();
    if (file.truncated) {
        why = "the file is cut short (its last block is not whole)";
        return false;
    }
    uint64_t first = 0, last = 0;
    for (const PcapngRecord& r : file.packets) {
        // Packets without bytes, such as those Recorder::comment writes, carry only a comment and
        // are skipped before the direction check.
        if (r.bytes.empty()) continue;  // a comment
        if (!r.inbound) {
            why = "a packet says no direction (received or sent)";
            return false;
        }
        if (out.empty()) first = last = r.microseconds;
        // Chunks a clock step put out of order keep their place, without a pause.
        last = std::max(last, r.microseconds);
        out.push_back({last - first, *r.inbound, r.bytes});
    }
    if (out.empty()) {
        why = "the file holds no data";
        return false;
    }
    return true;
}

bool ReadPcapng(const std::string& d, PcapngFile& out, std::string& why) {
    out = PcapngFile();
    // 28 bytes is the smallest section header block: 12 bytes of framing plus 16 of magic, version
    // and section length.
    if (d.size() < 28 || Get32(d, 0) != kSectionType) {
        why = "no pcapng file (it does not start with a section header)";
        return false;
    }
    // The magic follows the 8-byte type and length. Read little-endian, it only matches a file
    // written in that order.
    if (Get32(d, 8) != kByteOrder) {
        why = "a pcapng file of the other byte order";
        return false;
    }
    size_t at = 0;
    while (at < d.size()) {
        // Fewer than 12 bytes cannot hold a block's framing. The blocks read so far are kept and
        // truncated is set.
        if (d.size() - at < 12) {
            out.truncated = true;
            break;
        }
        const uint32_t type = Get32(d, at), total = Get32(d, at + 4);
        // A length under 12 or not a multiple of 4 cannot frame a block, so reading stops with an
        // error instead of skipping ahead.
        if (total < 12 || total % 4 != 0) {
            why = "a block at byte " + std::to_string(at) + " has no valid length";
            return false;
        }
        if (d.size() - at < total) {
            out.truncated = true;
            break;
        }
        if (Get32(d, at + total - 4) != total) {
            why = "a block at byte " + std::to_string(at) + " does not end where its length says";
            return false;
        }
        const std::string body = d.substr(at + 8, total - 12);
        // Options from `from` to the body's end: code, length, value, padding.
        auto options = [&body](size_t from, auto&& each) {
            while (from + 4 <= body.size()) {
                const uint16_t code = Get16(body, from), len = Get16(body, from + 2);
                // The walk ends quietly at the end-of-options code or at an option claiming more
                // than the body holds. The next option starts after the value's padding, so a
                // length of 5 advances 12 bytes.
                if (code == kEndOfOptions || from + 4 + len > body.size()) return;
                each(code, body.substr(from + 4, len));
                from += 4 + ((len + 3u) & ~3u);
            }
        };
        // The block at offset 0 is the section checked above, and its own options are not read.
        if (type == kSectionType && at != 0) {
            why = "a second section at byte " + std::to_string(at) + " (one section is read)";
            return false;
        }
        if (type == kInterfaceType && body.size() >= 8) {
            std::string name;
            options(8, [&name](uint16_t code, const std::string& v) {
                if (code == kIfName) name = v;
            });
            out.interfaces.push_back(name);
        } else if (type == kPacketType && body.size() >= 20) {
            PcapngRecord r;
            r.iface = Get32(body, 0);
            r.microseconds = (static_cast<uint64_t>(Get32(body, 4)) << 32) | Get32(body, 8);
            const uint32_t captured = Get32(body, 12);
            // The interface index must name an interface block already read, so a packet placed
            // before its interface is refused.
            if (captured > body.size() - 20 || r.iface >= out.interfaces.size()) {
                why = "a packet at byte " + std::to_string(at) + " is damaged";
                return false;
            }
            r.bytes = body.substr(20, captured);
            // Options start after the captured bytes rounded up to 4; 5 captured bytes put them at
            // 20 + 8 = 28.
            options(20 + ((captured + 3u) & ~3u), [&r](uint16_t code, const std::string& v) {
                if (code == kEpbFlags && v.size() == 4) {
                    // Only the two direction bits count. A value of 0 or 3 leaves inbound empty,
                    // which ReplaySteps then refuses.
                    const uint32_t dir = Get32(v, 0) & 3u;
                    if (dir == 1) r.inbound = true;
                    if (dir == 2) r.inbound = false;
                }
                if (code == kComment) r.comment = v;
            });
            out.packets.push_back(std::move(r));
        }
        // Blocks of any other type, and interface or packet blocks too short for their fixed
        // fields, are stepped over by their length.
        at += total;
    }
    return true;
}
