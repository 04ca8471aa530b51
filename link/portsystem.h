// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port-enumeration service: probing, device descriptions, registered
// names, and the arrival of serial devices.
#include <QObject>
#include <string>
#include <vector>

#include "link/portlist.h"

// Finding serial ports, and hearing of serial devices that arrive.
class PortSystem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Called before the probes of one refresh (a snapshot may be taken).
    virtual void beginRefresh() {}
    // Whether "COM<n>" exists and is free, held by someone, or not there.
    virtual ProbeResult probe(const std::string& comName) = 0;
    // "<description> (COM<n>)" for every present serial device.
    virtual std::vector<std::string> friendlyNames() = 0;
    // The port names the system knows, sorted as text.
    virtual std::vector<std::string> registeredPorts() = 0;

signals:
    // A serial device was plugged in (delivered on the user-interface thread).
    void serialDeviceArrived();
};

