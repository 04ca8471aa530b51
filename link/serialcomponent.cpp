// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serialcomponent.h"


// Equal values change nothing: no signal and no reconfigure. The value is stored before the
// signal, so the panels read the new one, and it stays stored when reconfigure throws.
template <typename T>
void SerialComponent::store(T SerialSettings::*field, T value) {
    if (s_.*field == value) return;
    s_.*field = value;
    emit lineSettingsChanged();
    if (connected()) reconfigure();
}

// Emits no lineSettingsChanged. An open port is closed (afterClose) and opened under the new name;
// a throw from that open reaches the caller with the port closed.
void SerialComponent::setPortName(const std::string& name) {
    if (s_.portName == name) return;
    s_.portName = name;
    if (connected()) {
        close();
        open();
    }
}

void SerialComponent::setBaudIndex(int index) { store(&SerialSettings::baudIndex, index); }
void SerialComponent::setCustomBaud(int bps) { store(&SerialSettings::customBaud, bps); }
void SerialComponent::setDataBits(int v) { store(&SerialSettings::dataBits, v); }
void SerialComponent::setStopBits(int v) { store(&SerialSettings::stopBits, v); }
void SerialComponent::setParity(int v) { store(&SerialSettings::parity, v); }
void SerialComponent::setFlowControl(int v) { store(&SerialSettings::flowControl, v); }

// A rename reopens, and open applies every setting, so reconfigure runs only when the name stayed
// the same; either way the whole change raises one signal.
void SerialComponent::applySettings(const SerialSettings& s) {
    if (s == s_) return;
    bool rename = s.portName != s_.portName;
    s_ = s;
    emit lineSettingsChanged();
    if (!connected()) return;
    if (rename) {
        close();
        open();
    } else {
        reconfigure();
    }
}

int SerialComponent::effectiveBaud() const { return EffectiveBaud(s_); }

