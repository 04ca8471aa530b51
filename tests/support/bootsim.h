// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device side of the STM32 USART bootloader, for tests and benchmarks:
// fed the bytes a host sends, it answers as a chip would and keeps its
// flash. Drivers run it on the far end of a pseudo-terminal (PtyBootSim)
// or behind the fake serial component (FakeBootSim).
#include <cstdint>
#include <string>
#include <vector>

struct BootSimOptions {
    bool silent = false;           // never answers
    bool nackFirstSync = false;    // answers the first 0x7F with 0x1F (synchronised earlier)
    int refuseCommand = -1;        // answers this command's n-th use with 0x1F (-1: none)
    int refuseOccurrence = 1;
    bool extendedEraseOnly = false;  // refuses 0x43, knows 0x44 (chips after the F1)
    bool noFlashSizeWord = false;    // refuses reads of 0x1FFFF7E0
    int eraseMs = 0;                 // before the erase's acknowledge
    int writeMs = 0;                 // before a write's acknowledge
    uint8_t version = 0x22, option1 = 0x00, option2 = 0x00;
    uint16_t productId = 0x0410;
    uint32_t flashSize = 128 * 1024;
    uint32_t pageSize = 1024;
    std::string afterSync;  // bytes sent right after the synchronisation's answer
    std::string afterGo;    // what the started program sends first (its banner)
    int muteAfterFrames = -1;  // answers nothing once this many frames came (-1: always answers)
    int64_t wrongByteAt = -1;  // a flash offset that every write leaves with bit 0 flipped (a worn cell)
    int64_t alsoWrongAt = -1;  // a second worn cell
    // Read protection: reads, writes, erases and Go are refused until
    // Readout Unprotect (0x92), which erases the flash and restarts the chip.
    bool readProtected = false;
};

// An answer and how long the chip works before it starts sending it.
struct BootReply {
    int delayMs = 0;
    std::string bytes;
};

class BootSim {
public:
    explicit BootSim(BootSimOptions options = {});

    // The bytes the host sent (any split); the answers they cause, in order.
    std::vector<BootReply> feed(const std::string& bytes);

    const BootSimOptions& options() const { return o_; }
    // Flash contents; erased bytes read 0xFF. Starts with an old program.
    const std::vector<uint8_t>& flash() const { return flash_; }
    // Every complete frame the host sent, as the bytes of that frame.
    const std::vector<std::string>& frames() const { return frames_; }
    int erases() const { return erases_; }
    bool readProtected() const { return protected_; }
    // Restarts since power-on (a reset, or Readout Unprotect).
    int restarts() const { return restarts_; }
    // A reset with BOOT0 high: the bootloader waits for the synchronisation.
    void restart() {
        state_ = State::Sync;
        ++restarts_;
    }
    bool started() const { return started_; }
    uint32_t goAddress() const { return goAddress_; }
    // Every frame as spaced upper-case hex ("7F", "01 FE", ...), for asserts.
    std::vector<std::string> frameTexts() const;

private:
    enum class State {
        Sync, Command, Complement, ReadAddress, ReadCount, WriteAddress, WriteData, EraseCount, ErasePages,
        ExtEraseCount, ExtErasePages, GoAddress, Running
    };
    void step(uint8_t b, std::vector<BootReply>& out);
    void endFrame();
    void command(uint8_t cmd, std::vector<BootReply>& out);
    bool checksumOk() const;  // XOR of the pending frame is 0
    uint32_t address() const;
    bool inFlash(uint32_t a, uint32_t n) const;
    void erasePage(size_t page);  // to 0xFF; pages past the end are ignored

    BootSimOptions o_;
    std::vector<uint8_t> flash_;
    std::vector<std::string> frames_;
    State state_ = State::Sync;
    bool firstSync_ = true;
    uint8_t cmd_ = 0;
    std::string frame_;
    size_t need_ = 0;  // bytes the pending frame needs
    uint32_t addr_ = 0;
    int uses_[256] = {};
    int erases_ = 0;
    bool protected_ = false;
    int restarts_ = 0;
    bool started_ = false;
    uint32_t goAddress_ = 0;
};
