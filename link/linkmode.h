// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The link a window uses. The number is what the settings file stores for
// a network link (SettingKey::Link).
enum class LinkType { Serial = 0, TcpClient = 1, TcpServer = 2, Udp = 3 };
