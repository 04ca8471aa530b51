// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/modbus.h"

#include <cmath>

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

std::string ModbusRtuLine(const std::string& f, bool sent, bool english) {
    const std::string head = "Modbus RTU ";
    size_t request = 0, response = 0;
    Lengths(f, request, response);
    if (f.size() < 4 || (request == 0 && response == 0 && FunctionName(f.size() >= 2 ? U8(f, 1) : 0)))
        return head + (english ? "incomplete " : "不完整 ") + std::to_string(f.size()) + (english ? " bytes" : " 字节");
    const int addr = U8(f, 0), fn = U8(f, 1);
    std::string line = head + "addr=" + std::to_string(addr) + " fn=" + std::to_string(fn) + " ";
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
        return head + (english ? "incomplete " : "不完整 ") + std::to_string(f.size()) + (english ? " bytes" : " 字节");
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
    if (CrcHolds(f)) return line + " crc=ok";
    const uint16_t want = ModbusCrc(f.substr(0, f.size() - 2));
    char expected[8];
    std::snprintf(expected, sizeof expected, "%02X %02X", want & 0xFF, want >> 8);
    return line + " crc=BAD (" + (english ? "expected " : "应为 ") + expected + ")";
}

std::vector<std::string> ModbusRtuSplitter::feed(const std::string& bytes, uint32_t tick) {
    std::vector<std::string> out;
    if (!pending_.empty() && tick - last_ >= silentMs_) {
        out.push_back(std::move(pending_));
        pending_.clear();
    }
    last_ = tick;
    pending_ += bytes;
    cut(out);
    return out;
}

std::vector<std::string> ModbusRtuSplitter::idle(uint32_t tick) {
    std::vector<std::string> out;
    if (!pending_.empty() && tick - last_ >= silentMs_) {
        out.push_back(std::move(pending_));
        pending_.clear();
    }
    return out;
}

void ModbusRtuSplitter::cut(std::vector<std::string>& out) {
    // A whole frame at the front, by its function's length and its CRC,
    // is a frame even when more came without a pause.
    for (;;) {
        size_t request = 0, response = 0;
        Lengths(pending_, request, response);
        size_t take = 0;
        for (size_t n : {request, response})
            if (n >= 4 && n < pending_.size() && CrcHolds(pending_.substr(0, n))) take = n;
        if (take == 0) return;
        out.push_back(pending_.substr(0, take));
        pending_.erase(0, take);
    }
}
