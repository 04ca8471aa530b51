// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linuxportsystem.h"

#include <errno.h>
#include <libudev.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "link/qtserialcomponent.h"
#include "link/ttydevices.h"

namespace {
// Resolves symlinks and relative parts with realpath into a PATH_MAX buffer. An empty string means
// the path could not be resolved, for example because it does not exist, and every caller here
// treats that as absent.
std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

// Returns the text after the last slash, or the whole string when there is none: "/dev/ttyUSB0"
// gives "ttyUSB0", and a trailing slash gives an empty name.
std::string baseName(const std::string& p) {
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// readlink does not terminate its result, so one byte is kept back for the terminator written at
// buf[n]. A path that is not a link, or that is missing, gives an empty string. Only the last part
// of the target is returned: a target "../../drivers/foo" yields "foo".
std::string readLinkBase(const std::string& p) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    buf[n] = '\0';
    return baseName(buf);
}
}  // namespace

// Each udev step may fail, and the constructor then returns early with notifier_ left null.
// monitoring() then reports false and serialDeviceArrived is never emitted, but probing and naming
// still work. The monitor listens on the "udev" netlink source, filtered to the tty subsystem. Its
// descriptor is watched by a QSocketNotifier, so events arrive through the Qt event loop.
LinuxPortSystem::LinuxPortSystem(std::string portMapFile, const QtSerialComponent* own, QObject* parent)
    : PortSystem(parent), portMapFile_(std::move(portMapFile)), own_(own) {
    udev_ = udev_new();
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return;
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr);
    if (udev_monitor_enable_receiving(monitor_) < 0) return;
    const int fd = udev_monitor_get_fd(monitor_);
    if (fd < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &LinuxPortSystem::onMonitorEvent);
}

// The notifier goes first so the descriptor is no longer watched when the monitor that owns it is
// released. The monitor is released before the udev context it was made from.
LinuxPortSystem::~LinuxPortSystem() {
    notifier_.reset();
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

void LinuxPortSystem::onMonitorEvent() {
    // One event is read per activation, and a null device means nothing usable was waiting.
    udev_device* dev = udev_monitor_receive_device(monitor_);
    if (!dev) return;
    const char* action = udev_device_get_action(dev);
    // Only serial devices (a tty with a backing device) count; removals do nothing.
    const bool serial = udev_device_get_parent(dev) != nullptr;
    // udev may report no action, so the comparison is guarded. The device is released before the
    // signal is emitted, so no reference is kept whatever the outcome.
    const bool added = action && std::string(action) == "add";
    udev_device_unref(dev);
    if (added && serial) emit serialDeviceArrived();
}

// The map and the set of held nodes are read once per refresh, so every probe in that refresh uses
// the same snapshot.
void LinuxPortSystem::beginRefresh() {
    map_ = CurrentPortMap(portMapFile_);
    held_ = HeldDeviceNodes();
}

// The checks run in a fixed order: map lookup by COM number, resolving the path, this program's
// own open port, nodes held by other processes, and finally an access check. The own port is
// compared by resolved path, so a symlink and its target count as the same device.
ProbeResult LinuxPortSystem::probe(const std::string& comName) {
    auto it = map_.find(ComNumber(comName));
    if (it == map_.end()) return ProbeResult::Absent;
    const std::string real = realPath(it->second);
    if (real.empty()) return ProbeResult::Absent;
    if (own_ && own_->connected() && realPath(own_->devicePath(own_->portName())) == real) return ProbeResult::InUse;
    if (held_.count(real)) return ProbeResult::InUse;
    // errno is read right after access fails. ENOENT means the node vanished, so the port is
    // Absent, while any other failure, such as missing permission, reports InUse.
    if (::access(real.c_str(), R_OK | W_OK) != 0) return errno == ENOENT ? ProbeResult::Absent : ProbeResult::InUse;
    return ProbeResult::Opened;
}

// The path is resolved first so that the sysfs/udev name of the real node is used. A description
// from the model database is preferred over ID_MODEL, and underscores become spaces, so
// "USB_Serial" reads "USB Serial".
std::string LinuxPortSystem::describe(const std::string& devicePath) const {
    const std::string real = realPath(devicePath);
    const std::string sysname = baseName(real);
    std::string description;
    if (udev_ && !sysname.empty()) {
        if (udev_device* dev = udev_device_new_from_subsystem_sysname(udev_, "tty", sysname.c_str())) {
            for (const char* key : {"ID_MODEL_FROM_DATABASE", "ID_MODEL"}) {
                const char* v = udev_device_get_property_value(dev, key);
                if (v && *v) {
                    description = v;
                    break;
                }
            }
            udev_device_unref(dev);
        }
    }
    for (char& c : description)
        if (c == '_') c = ' ';
    if (description.empty()) {
        // The driver, skipping the generic layers of the serial core.
        std::string dev = "/sys/class/tty/" + sysname + "/device";
        // Tries device, device/.., device/../.. and device/../../.., and stops at the first driver
        // link whose name is neither "port" nor "ctrl". If none qualifies, the description stays
        // empty.
        for (int up = 0; up < 4 && description.empty(); ++up, dev += "/..") {
            const std::string driver = readLinkBase(dev + "/driver");
            if (!driver.empty() && driver != "port" && driver != "ctrl") description = driver;
        }
    }
    return description;
}

// The map is loaded here when empty, so names work even without beginRefresh. For the path
// /dev/ttyUSB0 with COM number 3, the result is "ttyUSB0 (COM3)", or "ttyUSB0 D (COM3)" when a
// description D is found.
std::vector<std::string> LinuxPortSystem::friendlyNames() {
    if (map_.empty()) map_ = CurrentPortMap(portMapFile_);
    std::vector<std::string> names;
    for (const auto& [num, path] : map_) {
        // The device node's name leads, so a Linux user recognises the port.
        std::string node = path.compare(0, 5, "/dev/") == 0 ? path.substr(5) : path;
        const std::string real = realPath(path);
        // When the mapped path is a symlink resolving into /dev, the target's name replaces it. A
        // link to /dev/ttyACM0 is therefore shown as "ttyACM0".
        if (!real.empty() && real != path && real.compare(0, 5, "/dev/") == 0) node = real.substr(5);
        const std::string description = describe(path);
        names.push_back(node + (description.empty() ? "" : " " + description) + " (COM" + std::to_string(num) + ")");
    }
    return names;
}

std::vector<std::string> LinuxPortSystem::registeredPorts() {
    // An empty map is reloaded on every call. A non-empty one stays cached until the next
    // beginRefresh.
    if (map_.empty()) map_ = CurrentPortMap(portMapFile_);
    return RegisteredPortNames(map_);
}
