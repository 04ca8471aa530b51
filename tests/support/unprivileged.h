// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opens and writes files as an unprivileged user would, for its lifetime:
// root may open and write anything, which would hide the errors under test.
#include <sys/fsuid.h>
#include <unistd.h>

struct Unprivileged {
    bool root = geteuid() == 0;
    Unprivileged() {
        if (root) setfsuid(65534);
    }
    ~Unprivileged() {
        if (root) setfsuid(0);
    }
};
