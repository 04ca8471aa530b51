// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pure steps of sending a file: the preview of its first bytes and the
// notice with the time the line needs.
#include <cstdint>
#include <string>

constexpr size_t kFileBlock = 256;         // bytes per write
constexpr size_t kFilePreviewBytes = 4000;  // bytes shown before sending

// The preview as text: the bytes unchanged, each 0x00 shown as "\0".
std::string PreviewText(const std::string& bytes);
// "FileSize:5000bytes. The first 4000 data is:\r\n\r\n", or the Chinese one.
std::string PreviewHeader(uint64_t size, size_t shown, bool english);
// Whole seconds a serial line at baud needs for size bytes (10 bits each).
uint64_t FileSendSeconds(uint64_t size, int32_t baud);
// The notice shown when the send starts; baud <= 0 for a network link.
std::string FileSendNotice(uint64_t size, int32_t baud, bool network, bool english);
