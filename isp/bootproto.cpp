// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/bootproto.h"

#include <array>

#include "base/gbk.h"

std::string BootCommand(uint8_t command) {
    return std::string{static_cast<char>(command), static_cast<char>(~command & 0xFF)};
}

std::string BootAddress(uint32_t address) {
    std::string out;
    uint8_t x = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t b = static_cast<uint8_t>(address >> shift);
        out += static_cast<char>(b);
        x ^= b;
    }
    out += static_cast<char>(x);
    return out;
}

std::string BootData(const uint8_t* bytes, size_t n) {
    std::string out;
    out.reserve(n + 2);
    uint8_t x = static_cast<uint8_t>(n - 1);
    out += static_cast<char>(x);
    for (size_t i = 0; i < n; ++i) {
        out += static_cast<char>(bytes[i]);
        x ^= bytes[i];
    }
    out += static_cast<char>(x);
    return out;
}

std::string BootMassEraseExtended() { return std::string("\xFF\xFF\x00", 3); }

uint32_t ProgramLength(uint32_t imageLength) {
    return static_cast<uint32_t>((static_cast<uint64_t>(imageLength) + kBootBlock - 1) / kBootBlock * kBootBlock);
}

std::string Hex2(uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[b >> 4], digits[b & 15]};
}

std::string ProgramReport(uint32_t length, uint32_t ms) {
    std::string s = "\r\nProgram " + std::to_string(length) + " bytes,Used " + std::to_string(ms) + " mS.";
    if (ms > 0) s += std::to_string(static_cast<uint64_t>(length) * 1000 / ms) + " bytes/S.";
    return s;
}

namespace {
struct Pair {
    IspText id;
    const char* english;
    const char* chinese;  // both UTF-8 in the source, handed out as GBK
};

const std::array<Pair, 12> kTexts{{
    {IspText::Connecting, "\r\nStart connecting  MCU...Click \"Stop\" to exit.\r\n", "\r\n连接中...按\"停止\"退出.\r\n"},
    {IspText::Connected, " Has been connected to the MCU, Click \"stop\" to quit. |", " 已连接到单片机，点‘停止’可退出。 |"},
    {IspText::CannotConnect,
     "\r\nCan not connect \r\n1.Power off?Wrong serial number?\r\n2.RXD.TXD,DTR,RTS are no weld?\r\n3.Try the Slower "
     "mode.\r\n4.In the manual mode,The MCU is not ISP state?",
     "\r\n无法连接MCU\r\n1.没有上电,串口号错误?\r\n2.连接线虚焊?\r\n3.试试最慢的速度.\r\n4.手动连接方式下,单片机未预先进入ISP状态?"},
    {IspText::PortFault,
     "Current Serial port Error!\r\n1.The USB is loose?\r\n2.The Baudrate is too high?Please select the slower mode.",
     "串口错误!\r\n1.USB松了?\r\n2.波特率太高?请选择最慢的方式."},
    {IspText::DataCheckError, "\r\nData check error,Chick \"stop\" to quit.\r\n",
     "\r\n数据校验错误（ACKerr）.\r\n点‘停止’退出烧写。\r\n"},
    {IspText::UserAbort, "\r\nUser abort!\r\n", "\r\n用户中止！\r\n"},
    {IspText::Running, "\r\nUser's Program is Running!\r\n", "\r\n用户程序已运行!\r\n"},
    {IspText::NoHexFileBox, "Please click on the \"open file\" in the left and select a HEX file.",
     "请点左边的\"打开文件\"选择一个HEX文件."},
    {IspText::NotHexFile, "\r\nThe file is not a HEX file!\r\n", "\r\n你打开的好像不是HEX文件\r\n"},
    {IspText::CapacityUnknown, "\r\nCapacity: unknown (this chip does not tell it) |",
     "\r\n容量: 未知 (此芯片不提供) |"},
    {IspText::NoAnswer, "\r\nThe MCU stopped answering.\r\n", "\r\n单片机没有应答.\r\n"},
    {IspText::HelpText,
     "According to the schematic you can make ONEKEY automatic ISP Programming.Just click 'download' will "
     "automatically set the ‘boot and reset’ state,and start to ISP Programming. After download, the user program "
     "will running.For manual ISP, You must set up the boot0=1 and reset the MCU into the ISP mode,wait to be "
     "connected, and then point 'download'.",
     "    本下载器属业界最快.比官方版本快很多!\r\n    "
     "手动ISP方式，请先设置boot0=1并复位单片机，进入ISP待连接状态，再点‘下载’。\r\n\r\n    "
     "如果按下图制作isp线可以实现一键自动ISP。只要点一下‘下载’将自动设置boot状态和复位，并自动开始下载，下载完毕之后"
     "将运行用户程序。\r\n    一键下载ISP线电路图：\r\n"},
}};
}  // namespace

std::string IspString(IspText which, bool english) {
    for (const Pair& p : kTexts)
        if (p.id == which) return G(english ? p.english : p.chinese);
    return std::string();
}
