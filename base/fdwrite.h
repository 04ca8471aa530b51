// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing to a descriptor until it has taken every byte: a write may take
// only part, or be interrupted by a signal.
#include <cstddef>
#include <functional>

// All n bytes to a blocking descriptor (a file). 0 when done, else the
// errno of the write that failed (ENOSPC for one that took nothing).
int WriteAll(int fd, const char* data, size_t n);

// All n bytes to a non-blocking descriptor (a serial line): whenever it
// takes no more, waitWritable() waits until it may (and throws to give up).
// 0 when done, else the errno of the write that failed.
int WriteAllWaiting(int fd, const char* data, size_t n, const std::function<void()>& waitWritable);
