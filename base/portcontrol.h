// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial port as the other rooms may touch it: as the user would.
#include <string>

class PortControl {
public:
    virtual ~PortControl() = default;
    // Opens the port as a click on "打开串口" would: nothing when it is
    // open or the button is disabled (a run holds the port); a failure is
    // reported there.
    virtual void openAsUser() = 0;
    // The port failed: automatic sending ends, the port closes and the
    // user is told (message).
    virtual void failed(const std::string& message) = 0;
    // Opens the port and drives DTR and RTS as their boxes say; throws.
    virtual void openWithLines() = 0;
    // Closes the port and opens it again with its lines; throws.
    virtual void reopenWithLines() = 0;
};
