// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/bootproto.h"

#include <array>

#include "base/gbk.h"
#include "isp/hexload.h"

// The bootloader takes every command as the byte and its complement: 0x11 goes out as 11 EE.
std::string BootCommand(uint8_t command) {
    return std::string{static_cast<char>(command), static_cast<char>(~command & 0xFF)};
}

// The checksum is the XOR of the four bytes: 0x1FFFF7E0 goes out as 1F FF F7 E0 and then F7.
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
    // The count byte n - 1 is folded into the checksum too; 256 bytes send FF as the count.
    uint8_t x = static_cast<uint8_t>(n - 1);
    out += static_cast<char>(x);
    for (size_t i = 0; i < n; ++i) {
        out += static_cast<char>(bytes[i]);
        x ^= bytes[i];
    }
    out += static_cast<char>(x);
    return out;
}

// The length 3 is given so that the trailing zero checksum byte is kept, since a C string would
// end before it.
std::string BootMassEraseExtended() { return std::string("\xFF\xFF\x00", 3); }

std::string BootErasePages(const std::vector<uint16_t>& pages) {
    // Only the low byte of each page goes out, so pages must be below 256; pages 0, 1, 2 give 02
    // 00 01 02 and then the XOR 01.
    std::string out(1, static_cast<char>(pages.size() - 1));
    uint8_t x = static_cast<uint8_t>(pages.size() - 1);
    for (uint16_t p : pages) {
        out += static_cast<char>(p);
        x ^= static_cast<uint8_t>(p);
    }
    return out + static_cast<char>(x);
}

std::string BootErasePagesExtended(const std::vector<uint16_t>& pages) {
    // The count is sent as two bytes and both enter the XOR, as each page's two bytes do: the
    // single page 5 gives 00 00 00 05 and the checksum 05.
    const uint16_t n = static_cast<uint16_t>(pages.size() - 1);
    std::string out{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
    uint8_t x = static_cast<uint8_t>((n >> 8) ^ (n & 0xFF));
    for (uint16_t p : pages) {
        out += static_cast<char>(p >> 8);
        out += static_cast<char>(p & 0xFF);
        x ^= static_cast<uint8_t>((p >> 8) ^ (p & 0xFF));
    }
    return out + static_cast<char>(x);
}

std::string BootReadCount(uint32_t n) {
    // n = 4 gives 03 FC; n = 256 gives FF 00.
    const uint8_t c = static_cast<uint8_t>(n - 1);
    return std::string{static_cast<char>(c), static_cast<char>(~c & 0xFF)};
}

// Only IDs listed here have a known page size; every other ID gives 0, which PagesCovering turns
// into no pages.
uint32_t FlashPageSize(uint16_t productId) {
    switch (productId) {
        // F1 low- and medium-density and the value line, the small F0s.
        case 0x412: case 0x410: case 0x420: case 0x440: case 0x444: case 0x445:
            return 1024;
        // F1 high-density, XL, connectivity; the larger F0s; F3, L4, G0, G4.
        case 0x414: case 0x430: case 0x418: case 0x428: case 0x448: case 0x442: case 0x422: case 0x432:
        case 0x438: case 0x439: case 0x446: case 0x415: case 0x435: case 0x461: case 0x462: case 0x464:
        case 0x460: case 0x466: case 0x468: case 0x469:
            return 2048;
        default:
            return 0;
    }
}

std::vector<uint16_t> PagesCovering(uint32_t address, uint32_t length, uint32_t pageSize) {
    std::vector<uint16_t> pages;
    // A zero page size, a zero length or an address below the flash yield no pages.
    if (pageSize == 0 || length == 0 || address < FlashBaseAddress) return pages;
    const uint64_t from = (address - FlashBaseAddress) / pageSize;
    // Computed in 64 bits so that an offset plus a length near 2^32 does not wrap. At 0x08000400
    // with 0x800 bytes and 1024-byte pages, from is 1 and to is 0xBFF / 0x400 = 2: pages 1 and 2.
    const uint64_t to = (static_cast<uint64_t>(address - FlashBaseAddress) + length - 1) / pageSize;
    // A last page above 0xFFEF would make more than 65520 pages, the extended erase's limit, so
    // the whole range is refused rather than cut.
    if (to > 0xFFEF) return pages;
    for (uint64_t p = from; p <= to; ++p) pages.push_back(static_cast<uint16_t>(p));
    return pages;
}

bool ParseBootNumber(const std::string& text, uint64_t max, uint64_t& out) {
    // The prefix counts only with a digit after it: a bare "0x" is read as decimal and fails on
    // the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t from = hex ? 2 : 0;
    // Empty input fails, and at most 8 hex or 10 decimal digits are taken, so v stays far below
    // 2^64 and cannot overflow.
    if (text.size() <= from || text.size() - from > (hex ? 8u : 10u)) return false;
    uint64_t v = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        // Signs, spaces and any other character reject the whole text.
        if (d < 0) return false;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    }
    // max is checked after the whole number is read, so "60001" fails against a max of 60000.
    if (v > max) return false;
    out = v;
    return true;
}

bool ParseResetSequence(const std::string& text, std::vector<ResetStep>& steps, std::string& why) {
    steps.clear();
    size_t start = 0;
    // Each comma ends an item, and start moves past the end after the last one, so every item,
    // including an empty one, is parsed: "" or "dtr," fail on the empty item.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        ResetStep step;
        std::string name = item;
        const size_t colon = item.find(':');
        // A colon splits the item into the name before it and a wait of 0 .. 60000 ms after it;
        // "dtr:100" sets DTR and then waits 100 ms.
        if (colon != std::string::npos) {
            name = item.substr(0, colon);
            uint64_t ms = 0;
            if (!ParseBootNumber(item.substr(colon + 1), 60000, ms)) {
                why = "'" + item + "': a wait is :MS, 0 to 60000";
                return false;
            }
            step.waitMs = static_cast<uint32_t>(ms);
        }
        const bool clear = !name.empty() && name[0] == '-';
        const std::string line = clear ? name.substr(1) : name;
        if (line == "dtr" || line == "DTR") step.line = ResetStep::Dtr;
        else if (line == "rts" || line == "RTS") step.line = ResetStep::Rts;
        else if (!(line.empty() && !clear && colon != std::string::npos)) {
            why = "'" + item + "' is no step: dtr, -dtr, rts or -rts, with :MS to wait after it";
            return false;
        }
        // on records whether the name had no leading '-'; a wait-only step keeps it true, with no
        // line to act on.
        step.on = !clear;
        steps.push_back(step);
    }
    // The step count is checked only once all items are parsed, so a bad item is reported before a
    // too-long list.
    if (steps.size() > 64) {
        why = "a reset sequence has at most 64 steps";
        return false;
    }
    return true;
}

uint32_t ProgramLength(uint32_t imageLength) {
    // The sum is taken in 64 bits: 1000 gives 1024, 257 gives 512, 256 stays 256.
    return static_cast<uint32_t>((static_cast<uint64_t>(imageLength) + kBootBlock - 1) / kBootBlock * kBootBlock);
}

std::string ProgramReport(uint32_t length, uint32_t ms) {
    std::string s = "\r\nProgram " + std::to_string(length) + " bytes,Used " + std::to_string(ms) + " mS.";
    // The rate is length * 1000 / ms in 64 bits, so 1024 bytes in 200 ms read 5120 bytes/S; with
    // ms of 0 the division is skipped.
    if (ms > 0) s += std::to_string(static_cast<uint64_t>(length) * 1000 / ms) + " bytes/S.";
    return s;
}

namespace {
// A text's two languages keyed by its IspText; the arrays are searched in order, not indexed.
struct Pair {
    IspText id;
    const char* english;
    const char* chinese;  // both UTF-8 in the source, handed out as GBK
};

const std::array<Pair, 11> kTexts{{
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

// The same texts in command-line words.
const std::array<Pair, 5> kCommandLineTexts{{
    {IspText::Connecting, "\r\nConnecting to the MCU (Ctrl+C stops)...\r\n", "\r\n正在连接单片机 (Ctrl+C 停止)...\r\n"},
    {IspText::Connected, " connected. |", " 已连接. |"},
    {IspText::CannotConnect,
     "\r\nThe MCU does not answer.\r\n1. Is it powered, and is this its port?\r\n2. Are RXD, TXD, DTR and RTS "
     "connected?\r\n3. Try --slow.\r\n4. Without the one-key cable: put the MCU into its bootloader first (BOOT0 "
     "high, reset).\r\n",
     "\r\n单片机没有应答.\r\n1. 上电了吗, 是这个串口吗?\r\n2. RXD, TXD, DTR, RTS 连好了吗?\r\n3. 试试 --slow.\r\n"
     "4. 没有一键下载线时: 先让单片机进入ISP状态 (BOOT0接高, 复位).\r\n"},
    {IspText::PortFault, "The serial port failed.\r\n1. Is the USB cable loose?\r\n2. Is the rate too high? Try --slow.",
     "串口错误!\r\n1. USB松了?\r\n2. 波特率太高? 试试 --slow."},
    {IspText::DataCheckError, "\r\nData check error: the MCU refused a frame.\r\n",
     "\r\n数据校验错误（ACKerr）: 单片机拒绝了一帧.\r\n"},
}};
}  // namespace

// The command-line table is searched first and lacks most ids, so for those the general text is
// used; an id in neither table gives an empty string.
std::string IspString(IspText which, bool english, bool commandLine) {
    if (commandLine)
        for (const Pair& p : kCommandLineTexts)
            if (p.id == which) return G(english ? p.english : p.chinese);
    for (const Pair& p : kTexts)
        if (p.id == which) return G(english ? p.english : p.chinese);
    return std::string();
}

// A linear search of the table; an ID missing from it gives an empty string. An ID named here may
// still have page size 0 in FlashPageSize, such as 0x411.
std::string ChipName(uint16_t productId) {
    static const struct {
        uint16_t id;
        const char* name;
    } kChips[] = {
        {0x410, "STM32F10x medium-density"}, {0x412, "STM32F10x low-density"},
        {0x414, "STM32F10x high-density"},   {0x418, "STM32F105/107 connectivity line"},
        {0x420, "STM32F100 value line"},     {0x428, "STM32F100 high-density value line"},
        {0x430, "STM32F10x XL-density"},     {0x411, "STM32F2xx"},
        {0x413, "STM32F405/407/415/417"},    {0x419, "STM32F42x/43x"},
        {0x421, "STM32F446"},                {0x423, "STM32F401xB/C"},
        {0x433, "STM32F401xD/E"},            {0x431, "STM32F411"},
        {0x441, "STM32F412"},                {0x458, "STM32F410"},
        {0x434, "STM32F469/479"},            {0x422, "STM32F302xB/C, F303xB/C"},
        {0x432, "STM32F373/378"},            {0x438, "STM32F303x6/8, F334"},
        {0x439, "STM32F301x6/8, F302x6/8"},  {0x446, "STM32F302xD/E, F303xD/E"},
        {0x440, "STM32F030x8, F05x"},        {0x444, "STM32F03x"},
        {0x445, "STM32F04x"},                {0x448, "STM32F07x"},
        {0x442, "STM32F09x, F030xC"},        {0x449, "STM32F74x/75x"},
        {0x451, "STM32F76x/77x"},            {0x452, "STM32F72x/73x"},
        {0x416, "STM32L1 medium-density"},   {0x427, "STM32L1 medium-density plus"},
        {0x436, "STM32L1 high-density"},     {0x437, "STM32L152RE"},
        {0x417, "STM32L05x/06x"},            {0x425, "STM32L031/041"},
        {0x447, "STM32L07x/08x"},            {0x457, "STM32L011/021"},
        {0x415, "STM32L47x/48x"},            {0x435, "STM32L43x/44x"},
        {0x461, "STM32L49x/4Ax"},            {0x462, "STM32L45x/46x"},
        {0x464, "STM32L41x/42x"},            {0x470, "STM32L4Rx/4Sx"},
        {0x460, "STM32G07x/08x"},            {0x466, "STM32G03x/04x"},
        {0x468, "STM32G431/441"},            {0x469, "STM32G47x/48x"},
        {0x450, "STM32H74x/75x"},            {0x495, "STM32WB55"},
        {0x497, "STM32WLE5/WL55"},
    };
    for (const auto& c : kChips)
        if (c.id == productId) return c.name;
    return std::string();
}
