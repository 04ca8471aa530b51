// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// The program's version as the title, the news check and --version show it.
inline const std::string VersionText = "5.12";
