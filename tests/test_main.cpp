// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the GoogleTest cases inside a VeltoApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/errorbox.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    VeltoApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
