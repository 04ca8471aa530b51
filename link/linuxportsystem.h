// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ports and device arrival on Linux: the port map for names, sysfs and udev
// for descriptions, a udev monitor for arrivals.
#include <QSocketNotifier>
#include <memory>
#include <set>
#include <string>

#include "link/portsystem.h"
#include "link/portmap.h"

struct udev;
struct udev_monitor;
class QtSerialComponent;

class LinuxPortSystem : public PortSystem {
    Q_OBJECT
public:
    // own: this program's serial component, whose open port answers "in use".
    LinuxPortSystem(std::string portMapFile, const QtSerialComponent* own, QObject* parent = nullptr);
    ~LinuxPortSystem() override;

    void beginRefresh() override;
    // Never opens the device (opening a tty raises DTR and resets many
    // boards): present and free, held by a process or not accessible, or
    // absent. Numbers the map does not name are absent at once.
    ProbeResult probe(const std::string& comName) override;
    std::vector<std::string> friendlyNames() override;
    std::vector<std::string> registeredPorts() override;

    // Whether arrivals can be heard (no udev, e.g. in a container: false).
    bool monitoring() const { return notifier_ != nullptr; }

private:
    void onMonitorEvent();
    std::string describe(const std::string& devicePath) const;

    std::string portMapFile_;
    const QtSerialComponent* own_;
    PortMap map_;
    std::set<std::string> held_;
    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
};
