// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the bootloader simulator where the program meets a chip.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/bootsim.h"

class FakeSerialComponent;

// Behind the fake serial component: every write is fed to the chip, and its
// answers arrive through the event loop after the chip's working time.
class FakeBootSim : public QObject {
public:
    FakeBootSim(FakeSerialComponent& serial, BootSimOptions options = {});
    BootSim sim;
    // The adapter is pulled out right after this many writes (-1: never).
    int loseAfterWrites = -1;
    // Writes fail from the one after this many on (-1: never).
    int failAfterWrites = -1;

private:
    void deliverNext();
    FakeSerialComponent& serial_;
    std::deque<BootReply> queue_;
    bool delivering_ = false;
    int writes_ = 0;
};

// On the far end of a pseudo-terminal, in a thread of its own. With a bit
// rate, bytes take the time the wire needs (11 bits each: start, 8 data,
// parity, stop) in both directions.
class PtyBootSim {
public:
    explicit PtyBootSim(BootSimOptions options = {}, int bitRate = 0);
    ~PtyBootSim();
    const std::string& slave() const { return slave_; }
    // Stops the thread; the simulator may then be inspected.
    void stop();
    // Closes the far end as an adapter pulled out would (after stop()).
    void hangUp();
    BootSim& sim() { return sim_; }
    // Erase commands taken so far, readable while the thread runs (tests act
    // on "the chip is erasing" instead of guessing how long the run takes).
    int erasesTaken() const { return erasesTaken_; }
    // The reset button with BOOT0 high, before the next byte is read: what
    // the one-key cable's DTR does where a pseudo-terminal has none.
    void restart() { restart_ = true; }

private:
    void run();
    BootSim sim_;
    int bitRate_;
    int master_ = -1;
    std::string slave_;
    std::atomic<bool> stop_{false};
    std::atomic<int> erasesTaken_{0};
    std::atomic<bool> restart_{false};
    std::thread thread_;
};
