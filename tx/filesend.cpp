// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/filesend.h"

#include "base/gbk.h"

std::string PreviewText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

std::string PreviewHeader(uint64_t size, size_t shown, bool english) {
    const std::string s = std::to_string(size), n = std::to_string(shown);
    if (english) return "FileSize:" + s + "bytes. The first " + n + " data is:\r\n\r\n";
    return G("文件大小:") + s + G("字节,下面是预览的前") + n + G("字节内容:\r\n\r\n");
}

uint64_t FileSendSeconds(uint64_t size, int32_t baud) {
    if (baud <= 0) return 0;
    return size * 10 / static_cast<uint64_t>(baud);
}

std::string FileSendNotice(uint64_t size, int32_t baud, bool network, bool english) {
    const std::string head = G("文件大小: ") + std::to_string(size);
    if (network) {
        if (english) return head + "\r\nTime require: ???mS\r\nWait...\r\n";
        return head + G("\r\n发送期间为了不会引起接收端溢出,每发送256字节已经被强行插入了1ms延时!\r\n请稍候...\r\n");
    }
    const std::string b = std::to_string(baud), t = std::to_string(FileSendSeconds(size, baud));
    if (english) return head + "\r\nBaudRate " + b + "bps\r\nTime require: " + t + " S\r\nWait...\r\n";
    return head + G("\r\n波特率 ") + b + G("bps\r\n需要时间:大约 ") + t + G(" 秒\r\n请稍候...\r\n");
}
