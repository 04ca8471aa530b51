// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/modbus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
struct Words {
    const char* en;
    const char* cn;
};

const char* Say(const Words& w, bool english) { return english ? w.en : w.cn; }

const Words* FunctionName(int fn) {
    static const Words names[] = {
        {"Read Coils", "读线圈"},
        {"Read Discrete Inputs", "读离散输入"},
        {"Read Holding Registers", "读保持寄存器"},
        {"Read Input Registers", "读输入寄存器"},
        {"Write Single Coil", "写单个线圈"},
        {"Write Single Register", "写单个寄存器"},
    };
    static const Words coils = {"Write Multiple Coils", "写多个线圈"};
    static const Words registers = {"Write Multiple Registers", "写多个寄存器"};
    if (fn >= 1 && fn <= 6) return &names[fn - 1];
    if (fn == 15) return &coils;
    if (fn == 16) return &registers;
    return nullptr;
}

const Words* ExceptionName(int code) {
    static const struct {
        int code;
        Words w;
    } table[] = {
        {1, {"Illegal Function", "非法功能"}},
        {2, {"Illegal Data Address", "非法数据地址"}},
        {3, {"Illegal Data Value", "非法数据值"}},
        {4, {"Server Device Failure", "从站设备故障"}},
        {5, {"Acknowledge", "确认"}},
        {6, {"Server Device Busy", "从站设备忙"}},
        {8, {"Memory Parity Error", "存储奇偶性差错"}},
        {10, {"Gateway Path Unavailable", "网关路径不可用"}},
        {11, {"Gateway Target Device Failed to Respond", "网关目标设备响应失败"}},
    };
    for (const auto& e : table)
        if (e.code == code) return &e.w;
    return nullptr;
}

int U8(const std::string& f, size_t i) { return static_cast<uint8_t>(f[i]); }
int U16(const std::string& f, size_t i) { return (U8(f, i) << 8) | U8(f, i + 1); }

// The lengths a frame of this function may have, from the bytes it starts
// with; request and response (0: not known yet, or none).
void Lengths(const std::string& f, size_t& request, size_t& response) {
    request = response = 0;
    if (f.size() < 2) return;
    const int fn = U8(f, 1);
    if (fn & 0x80) {
        response = 5;
        return;
    }
    switch (fn) {
        case 1: case 2: case 3: case 4:
            request = 8;
            if (f.size() >= 3) response = 5 + static_cast<size_t>(U8(f, 2));
            return;
        case 5: case 6:
            request = response = 8;
            return;
        case 15: case 16:
            response = 8;
            if (f.size() >= 7) request = 9 + static_cast<size_t>(U8(f, 6));
            return;
        default:
            return;
    }
}

bool CrcHolds(const std::string& f) {
    if (f.size() < 4) return false;
    const uint16_t crc = ModbusCrc(f.substr(0, f.size() - 2));
    return U8(f, f.size() - 2) == (crc & 0xFF) && U8(f, f.size() - 1) == (crc >> 8);
}
}  // namespace

uint16_t ModbusCrc(const std::string& bytes) {
    uint16_t crc = 0xFFFF;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

uint32_t ModbusSilentMs(int32_t baud) {
    if (baud <= 0) return 2;
    const double ms = std::max(1.75, 3.5 * 11 * 1000.0 / baud);
    return static_cast<uint32_t>(std::ceil(ms));
}

namespace {
// The frame's words between its kind and its check ("" with incomplete set
// when it is too short for its function). f ends with two check bytes.
std::string Describe(const std::string& f, bool sent, bool english, bool& incomplete) {
    incomplete = false;
    const std::string head;
    size_t request = 0, response = 0;
    Lengths(f, request, response);
    if (f.size() < 4 || (request == 0 && response == 0 && FunctionName(f.size() >= 2 ? U8(f, 1) : 0))) {
        incomplete = true;
        return std::string();
    }
    const int addr = U8(f, 0), fn = U8(f, 1);
    std::string line = "addr=" + std::to_string(addr) + " fn=" + std::to_string(fn) + " ";
    // A sent frame is a master's request, a received one the answer; the
    // other reading is taken only when it alone fits and its CRC holds
    // (the program playing the server).
    const size_t primary = sent ? request : response, secondary = sent ? response : request;
    bool asRequest = false, asResponse = false;
    if (f.size() == primary) (sent ? asRequest : asResponse) = true;
    else if (f.size() == secondary && CrcHolds(f)) (sent ? asResponse : asRequest) = true;
    const Words* name = FunctionName(fn & 0x7F);
    if (fn & 0x80) {
        const int code = U8(f, 2);
        const Words* e = ExceptionName(code);
        line += "exception=" + std::to_string(code) + (e ? std::string(" ") + Say(*e, english) : std::string());
    } else if (!name) {
        line += (english ? "function " : "功能码 ") + std::to_string(fn) + ", " + std::to_string(f.size()) +
                (english ? " bytes" : " 字节");
    } else if (!asRequest && !asResponse) {
        incomplete = true;
        return std::string();
    } else {
        line += Say(*name, english);
        const auto values = [&f](size_t from, size_t n, bool words) {
            std::string v;
            for (size_t i = 0; i < n; ++i)
                v += (i ? "," : "") + std::to_string(words ? U16(f, from + 2 * i) : U8(f, from + i));
            return v;
        };
        if ((fn <= 4 && asRequest) || ((fn == 15 || fn == 16) && asResponse)) {
            line += " start=" + std::to_string(U16(f, 2)) + " count=" + std::to_string(U16(f, 4));
        } else if (fn <= 4) {
            const size_t n = static_cast<size_t>(U8(f, 2));
            line += " bytes=" + std::to_string(n) + " values=" + values(3, fn <= 2 ? n : n / 2, fn > 2);
        } else if (fn == 5 || fn == 6) {
            line += std::string(fn == 5 ? " output=" : " register=") + std::to_string(U16(f, 2)) + " value=";
            line += fn == 5 ? (U16(f, 4) == 0xFF00 ? "ON" : U16(f, 4) == 0 ? "OFF" : std::to_string(U16(f, 4)))
                            : std::to_string(U16(f, 4));
        } else {
            const size_t n = static_cast<size_t>(U8(f, 6));
            line += " start=" + std::to_string(U16(f, 2)) + " count=" + std::to_string(U16(f, 4)) +
                    " bytes=" + std::to_string(n) + " values=" + values(7, fn == 15 ? n : n / 2, fn == 16);
        }
    }
    return line;
}

std::string Incomplete(const char* head, size_t bytes, bool english) {
    return std::string(head) + (english ? "incomplete " : "不完整 ") + std::to_string(bytes) + (english ? " bytes" : " 字节");
}
}  // namespace

std::string ModbusRtuLine(const std::string& f, bool sent, bool english) {
    bool incomplete = false;
    const std::string line = Describe(f, sent, english, incomplete);
    if (incomplete) return Incomplete("Modbus RTU ", f.size(), english);
    if (CrcHolds(f)) return "Modbus RTU " + line + " crc=ok";
    const uint16_t want = ModbusCrc(f.substr(0, f.size() - 2));
    char expected[8];
    std::snprintf(expected, sizeof expected, "%02X %02X", want & 0xFF, want >> 8);
    return "Modbus RTU " + line + " crc=BAD (" + (english ? "expected " : "应为 ") + expected + ")";
}

uint8_t ModbusLrc(const std::string& bytes) {
    uint8_t sum = 0;
    for (unsigned char b : bytes) sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(-sum);
}

std::string ModbusAsciiLine(const std::string& frame, bool sent, bool english) {
    // ":" HEX PAIRS CR LF; the pairs are the address, the PDU and the LRC.
    std::string body = frame;
    if (!body.empty() && body[0] == ':') body.erase(0, 1);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    std::string bytes;
    for (size_t i = 0; i + 1 < body.size(); i += 2) {
        const auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        const int hi = digit(body[i]), lo = digit(body[i + 1]);
        if (hi < 0 || lo < 0) return Incomplete("Modbus ASCII ", frame.size(), english);
        bytes += static_cast<char>(hi * 16 + lo);
    }
    if (bytes.size() < 3 || body.size() % 2) return Incomplete("Modbus ASCII ", frame.size(), english);
    const std::string adu = bytes.substr(0, bytes.size() - 1);
    // Described as the RTU frame of the same bytes would be.
    const uint16_t crc = ModbusCrc(adu);
    bool incomplete = false;
    const std::string line =
        Describe(adu + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8), sent, english, incomplete);
    if (incomplete) return Incomplete("Modbus ASCII ", frame.size(), english);
    const uint8_t want = ModbusLrc(adu);
    if (static_cast<uint8_t>(bytes.back()) == want) return "Modbus ASCII " + line + " lrc=ok";
    char expected[4];
    std::snprintf(expected, sizeof expected, "%02X", want);
    return "Modbus ASCII " + line + " lrc=BAD (" + (english ? "expected " : "应为 ") + expected + ")";
}

namespace {
// The frame's bytes so far may still become a whole frame: its function is
// known and wants more, or how many it wants is not known yet.
bool Unfinished(const std::string& f) {
    if (f.size() < 2) return !f.empty();
    if (f.size() >= ModbusRtuSplitter::kMaxFrame) return false;
    const int fn = U8(f, 1);
    if (!(fn & 0x80) && !FunctionName(fn)) return false;
    size_t request = 0, response = 0;
    Lengths(f, request, response);
    const bool unknown = ((fn >= 1 && fn <= 4) && f.size() < 3) || ((fn == 15 || fn == 16) && f.size() < 7);
    return unknown || request > f.size() || response > f.size();
}

// The length of a whole frame at the front by its function and CRC: with
// bytes after it (ended), or exactly all of it; 0 none. A reading that
// takes all the bytes wins over a shorter one: a shorter frame's CRC may
// hold by chance inside a longer frame, and the reader stopped where it did.
size_t WholeAtFront(const std::string& f, bool exact) {
    size_t request = 0, response = 0, shorter = 0;
    Lengths(f, request, response);
    for (size_t n : {request, response}) {
        if (n < 4 || n > f.size() || !CrcHolds(f.substr(0, n))) continue;
        if (n == f.size()) return exact ? n : 0;
        if (!exact) shorter = n;
    }
    return shorter;
}
}  // namespace

std::vector<std::string> ModbusRtuSplitter::feed(const std::string& bytes, uint32_t tick) {
    std::vector<std::string> out;
    if (!pending_.empty() && tick - last_ >= silentMs_) {
        if (WholeAtFront(pending_, true) || !Unfinished(pending_)) {
            take(pending_.size(), out);
        } else {
            // A second pause: the first one ended a frame after all.
            if (gapAt_) take(gapAt_, out);
            if (Unfinished(pending_)) gapAt_ = pending_.size();
            else take(pending_.size(), out);
        }
    }
    last_ = tick;
    pending_ += bytes;
    cut(out);
    return out;
}

std::vector<std::string> ModbusRtuSplitter::idle(uint32_t tick) {
    std::vector<std::string> out;
    if (pending_.empty() || tick - last_ < silentMs_) return out;
    // An unfinished frame waits a little longer for the rest of it.
    if (!WholeAtFront(pending_, true) && Unfinished(pending_) && tick - last_ < std::max(kHoldMs, silentMs_)) return out;
    if (gapAt_) take(gapAt_, out);
    if (!pending_.empty()) take(pending_.size(), out);
    return out;
}

void ModbusRtuSplitter::take(size_t n, std::vector<std::string>& out) {
    out.push_back(pending_.substr(0, n));
    pending_.erase(0, n);
    gapAt_ = gapAt_ > n ? gapAt_ - n : 0;
}

void ModbusRtuSplitter::cut(std::vector<std::string>& out) {
    // A whole frame at the front, by its function's length and its CRC,
    // is a frame even when more came without a pause.
    for (;;) {
        size_t n = WholeAtFront(pending_, false);
        if (n == 0 && gapAt_) {
            // Across a pause: the frame is whole with it, or the pause ended
            // the frame before it once its function can want no more.
            n = WholeAtFront(pending_, true);
            if (n == 0 && !Unfinished(pending_)) n = gapAt_;
        }
        if (n == 0 && pending_.size() > kMaxFrame) n = kMaxFrame;
        if (n == 0) return;
        take(n, out);
    }
}
