// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pcapng blocks a session recording is made of, and a reader for
// recordings (ours, or any with raw-byte packets and direction flags).
// Little-endian, as written on this machine's kind; microsecond times.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint16_t kLinkTypeUser0 = 147;

// The Section Header Block: the file's start, naming the program.
std::string PcapngSection(const std::string& application);
// An Interface Description Block: one per link used (and again when its
// settings change); name as tshark shows it, the settings in its comment.
std::string PcapngInterface(const std::string& name, const std::string& comment);
// An Enhanced Packet Block on interface `iface` (counted from 0 in the
// order of the interface blocks): the bytes as they went, their direction
// and an optional comment. Empty bytes with a comment make a comment of
// their own.
std::string PcapngPacket(uint32_t iface, uint64_t microseconds, const std::string& bytes, bool inbound,
                         const std::string& comment = std::string());

struct PcapngRecord {
    uint32_t iface = 0;
    uint64_t microseconds = 0;
    std::string bytes;
    std::optional<bool> inbound;  // none: the packet says no direction
    std::string comment;
};

struct PcapngFile {
    std::vector<std::string> interfaces;  // their names
    std::vector<PcapngRecord> packets;
    bool truncated = false;  // the data ended inside a block: what came before is here
};

// What a replay plays: each chunk with data, its time from the first one
// and its direction.
struct ReplayStep {
    uint64_t offsetUs = 0;
    bool inbound = true;
    std::string bytes;
};
// The steps of a file that was read whole; false with the reason when it
// cannot be played (cut short, no data, a chunk without a direction, chunks
// out of time order).
bool ReplaySteps(const PcapngFile& file, std::vector<ReplayStep>& out, std::string& why);

// Reads a pcapng file's bytes; false with the reason when it is none (no
// section header first, another byte order, a block that contradicts its
// own length).
bool ReadPcapng(const std::string& data, PcapngFile& out, std::string& why);
