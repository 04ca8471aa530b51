// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/inifile.h"

#include <algorithm>

#include "base/gbk.h"
#include "base/numtext.h"

// Each byte is swapped one for one, so the length is kept and commas stay free as field
// separators; e.g. "a,b\r\n" becomes "a\x02b\x03\x04". Text that already holds 0x02 to 0x04 comes
// back as comma, CR and LF after UnescapeIniText.
std::string EscapeIniText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == ',') c = '\x02';
        else if (c == '\r') c = '\x03';
        else if (c == '\n') c = '\x04';
    }
    return out;
}

// The exact inverse of EscapeIniText, byte for byte; it is applied to row data, row comments and
// the two send-box texts as they are read.
std::string UnescapeIniText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\x02') c = ',';
        else if (c == '\x03') c = '\r';
        else if (c == '\x04') c = '\n';
    }
    return out;
}

// The order here fixes both the order of the values ComposeIni expects and the order of the key
// lines in the file. The static vector is built once, on the first call.
const std::vector<IniKey>& IniKeys() {
    static const std::vector<IniKey> keys = {
        {SettingKey::FilePause, ";发送文件时每256字节延时时间ms"},
        {SettingKey::FileName, ";打开文件地址和名称"},
        {SettingKey::SendBoxText, ";主面板ASC字符串"},
        {SettingKey::SendBoxHex, ";主面板HEX数据串"},
        {SettingKey::SendMode, ";主面板发送方式(ASC or HEX)"},
        {SettingKey::SendPeriod, ";主面板字符串发送间隔时间ms"},
        {SettingKey::SendNewLine, ";主面板字符串发送新行"},
        {SettingKey::LoopPause, ";多条字符串发送间隔时间ms"},
        {SettingKey::HexDisplay, ";接收窗口是否HEX显示方式"},
        {SettingKey::CheckCode, ";校验方式,0=None，1=modbusCRC16，2=ADD，3=XOR"},
        {SettingKey::Dtr, ";保存DTR:"},
        {SettingKey::Rts, ";保存RTS:"},
        {SettingKey::OpenAtStart, ";程序启动时是否打开串口"},
        {SettingKey::TimeStamps, ";是否分包显示"},
        {SettingKey::PacketTimeout, ";分包超时时间ms"},
        {SettingKey::Background, ";接收窗背景颜色"},
        {SettingKey::DisplayLimit, ";显示缓冲上限,200K,500K,1M,2M,5M,10M,20M"},
        {SettingKey::RemoteAddress, ";远程IP地址"},
        {SettingKey::RemotePort, ";远程端口"},
        {SettingKey::LocalPort, ";本地端口"},
        {SettingKey::TermEnterSend, ";选择回车后发送行(带回显)"},
        {SettingKey::TermKeySend, ";选择按键立即发送键值"},
        {SettingKey::TermShowType, ";选择回显"},
        {SettingKey::CheckStart, ";第几字节至末尾加校验"},
        {SettingKey::Link, ";当前串口号Port=COMX,网络模式):1=TCPCLIENT,2=TCPSERVER,3=UDP"},
        {SettingKey::BitRate, ";波特率Band rate"},
        {SettingKey::WindowWidth, ";保存窗口宽度"},
        {SettingKey::WindowHeight, ";保存窗口高度"},
        {SettingKey::WindowLeft, ";保存窗口left"},
        {SettingKey::WindowTop, ";保存窗口top"},
        {SettingKey::SidePanelWidth, ";分割线位置"},
        {SettingKey::RowSendWidth, ";多条命令的宽度"},
        {SettingKey::FontName, ";保存窗口字体名称"},
        {SettingKey::FontSize, ";保存窗口字体大小"},
        {SettingKey::TextColour, ";保存窗口字体颜色"},
        {SettingKey::Language, ";C:Chinese汉语,E:English"},
    };
    return keys;
}

std::string ComposeIni(const std::array<IniRow, kIniRows>& rows, const std::vector<std::string>& values) {
    // Each header line starts with ';' and not 'N', so ParseIni skips all of them on reading.
    static const char* const header[] = {
        ";删除本文件可以恢复默认值。",
        ";这是VELTO的设置保存文件,您在程序中设置好的串口参数和字符串数据都会自动保存,请最好不要用外部编辑器改动本文件!",
        ";如果文件被修改后程序不能打开,请删除本文件,程序将会自动生成一个新的ini文件.",
        ";靠行首的半角分号是注释符号",
        ";每行都以回车结束",
        ";\"=\"后面的H表示这是个HEX数据串",
        ";\"=\"后面的A表示这是个ASC字符串",
        ";Nx表示第几条定义的字符串(1<x<=N)",
    };
    std::string out;
    bool first = true;
    // CR LF goes between lines and not after the last, so the file ends with ";end" and no line
    // end; ParseIni never reads bytes after the last LF.
    auto line = [&](const std::string& l) {
        if (!first) out += "\r\n";
        first = false;
        out += l;
    };
    for (const char* h : header) line(G(h));
    for (int i = 1; i <= kIniRows; ++i) {
        const IniRow& r = rows[static_cast<size_t>(i - 1)];
        // Row i (from 1) writes "N<100+i>=order,comment,delay" and then "N<i>=H|A,data", followed
        // by a blank line. For row 1 the keys are N101 and N1. Only the comment and data are
        // escaped, since order and delay hold no commas as their boxes show them.
        line("N" + std::to_string(100 + i) + "=" + r.order + "," + EscapeIniText(r.comment) + "," + r.delay);
        line("N" + std::to_string(i) + "=" + (r.hex ? "H" : "A") + "," + EscapeIniText(r.data));
        line("");
    }
    const std::vector<IniKey>& keys = IniKeys();
    for (size_t k = 0; k < keys.size(); ++k) {
        line(G(keys[k].comment));
        // A key line has an empty first field, "N<key>=,value", so the value arrives in f2 when
        // read back. A key without a value, when values is shorter than keys, gets an empty field.
        line("N" + std::to_string(static_cast<int>(keys[k].key)) + "=," + (k < values.size() ? values[k] : std::string()));
    }
    line(";end");
    return out;
}

std::vector<IniRecord> ParseIni(const std::string& bytes) {
    std::vector<IniRecord> records;
    size_t start = 0;
    // Each line runs from start to its LF. Empty lines and lines not starting with 'N' are
    // skipped, and bytes after the last LF are never read.
    for (size_t lf = bytes.find('\n'); lf != std::string::npos; start = lf + 1, lf = bytes.find('\n', start)) {
        if (lf == start || bytes[start] != 'N') continue;
        const size_t end = lf;  // the line is [start, end); a CR in it ends a field
        size_t p = start + 1;
        // Up to (not past) the next stop byte or the end of the line.
        auto field = [&](char stop) {
            // p can already be past end after an earlier field reached the line's end, and the
            // clamp keeps later fields empty. For example, "N5=x" CR LF gives key "5", f1 "x", and
            // f2 and f3 "".
            const size_t from = std::min(p, end);
            size_t q = from;
            while (q < end && bytes[q] != stop && bytes[q] != '\r') ++q;
            p = q + 1;  // skip the stop byte
            return bytes.substr(from, q - from);
        };
        IniRecord r;
        const std::string key = field('=');
        int32_t k = 0;
        // A key ParseInt32 rejects becomes 0, and readSettings applies 0 to nothing.
        r.key = ParseInt32(key, k) ? k : 0;
        r.f1 = field(',');
        r.f2 = field(',');
        r.f3 = field(',');
        records.push_back(std::move(r));
    }
    return records;
}
