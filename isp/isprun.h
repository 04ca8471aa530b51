// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One programming run of STM32/GD32 flash through the chip's serial
// bootloader: reset into the bootloader with DTR/RTS, synchronise, read the
// chip's identity and capacity, erase, write the HEX file's image in
// 256-byte blocks, start the program. It knows only its port and its
// console, so it runs the same behind the window and without one.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "isp/bootport.h"
#include "isp/bootproto.h"
#include "isp/hexload.h"


struct IspOptions {
    // What the run does once the chip answers: program it (the default),
    // read its memory back, erase it, or lift its read protection.
    enum class Operation { Flash, Read, Erase, Unprotect };
    Operation operation = Operation::Flash;
    std::string path;       // the HEX file, as the system names it
    std::string shownName;  // the same as it is printed (GBK)
    bool middleBaud = false;  // 500000 bit/s instead of 115200
    bool english = false;
    // The language as a text is composed, when it can change during the run
    // (the window's switch); else `english`.
    std::function<bool()> englishNow;
    bool verify = false;  // read every written block back before the start
    bool go = true;       // start the program once written
    // A run from the command line: its words (no "Stop" button), the
    // image's size and the chip's name told.
    bool commandLine = false;
    // How long a silent chip is waited for, at the synchronisation and for
    // each reply (not the erase); 0: the window's 30 s and 10 s.
    uint32_t answerLimitMs = 0;
    // The file is a raw image written at `address` (not a HEX file).
    bool binary = false;
    // Where a binary is written, and what is read or erased.
    uint32_t address = 0x08000000u;
    uint32_t length = 0;     // bytes read or erased (erase: 0 the whole chip)
    uint32_t goAddress = 0;  // where the program is started (0: where it was written)
    int32_t baud = 0;        // any bit rate (0: middleBaud's)
    // The reset into the bootloader (empty: the one-key cable's DTR and RTS).
    std::vector<ResetStep> resetSteps;
    int syncTries = 1;  // resets and synchronisations before the chip is given up
    // The line at this rate, 8N1, as soon as the program starts (a monitor
    // follows); 0: the user's rate back at the end.
    int32_t monitorBaud = 0;
};

// Where a run tells what it does. Texts are GBK.
class IspConsole {
public:
    virtual ~IspConsole() = default;
    virtual void print(const std::string& text) = 0;
    // What was printed should be seen now: a long step follows.
    virtual void showNow() {}
    // The file is loaded; the chip is about to be reset.
    virtual void started() {}
    // The blocks written so far: position of the current block, percent;
    // last with the final block.
    virtual void progress(bool last, uint64_t position, int percent) = 0;
    // Bytes of a block went to the chip.
    virtual void sent(uint32_t bytes) = 0;
    // Every block is written.
    virtual void written() {}
    // Reading back for verification: the bytes read so far (0 as it begins).
    virtual void verifying(uint64_t position, uint32_t length) { (void)position, (void)length; }
    // Reading memory out (velto --read): the bytes read so far (0 as it begins).
    virtual void reading(uint64_t position, uint32_t length) { (void)position, (void)length; }
};

enum class IspEnd {
    NoFile,         // the file cannot be opened (the caller says so)
    NotHex,         // it is no HEX file, or too large
    Running,        // programmed and started
    CannotConnect,  // no answer to the synchronisation
    DataCheck,      // the chip refused a frame
    UserAbort,
    NoAnswer,       // the chip stopped answering
    PortFault,      // the port failed; reason says how
    VerifyFailed,   // a block read back differs; reason names the first bad address
    Written,        // programmed (and verified when asked), not started as asked
    Done,           // read, erased or unprotected as asked
    Protected,      // the chip is read-protected: it refuses every read and write
    Refused,        // this chip cannot do what was asked; reason says why
};

struct IspResult {
    IspEnd end = IspEnd::NoFile;
    std::string reason;
    std::string data;  // what a read brought back
};

class IspRun {
public:
    static constexpr int kMiddleBaudIndex = 18;  // 500000 bit/s, for CH340-type adapters
    static constexpr int kLowBaudIndex = 13;     // 115200 bit/s
    static constexpr int kSyncPolls = 300;       // 100 ms each
    static constexpr uint32_t kReplyLimitMs = 10000;   // a chip that stopped answering
    static constexpr uint32_t kEraseLimitMs = 120000;  // a mass erase of a large part
    static constexpr uint64_t kMaxHexFile = 64 << 20;  // far beyond any microcontroller's flash

    IspRun(BootPort& port, IspConsole& console) : port_(port), console_(console) {}
    // The port is open; its line settings are put back at the end.
    IspResult run(const IspOptions& options);
    // After a port fault, once the port was closed: the user's line
    // settings come back for the next open (a port still open is left alone).
    void afterPortFault();

private:
    enum class Load { NoFile, NotHex, Image };
    Load loadHex();
    Load loadBinary();
    void takeOverPort();
    void resetIntoBootloader();
    // Reset and synchronisation, as many times as the options allow.
    void connect();
    void synchronise();
    void identify();
    void readFlashSize();
    void erase();
    // The pages covering [address, address + length), by the chip's layout.
    void erasePages(uint32_t address, uint32_t length);
    void program();
    void verify();
    void start();
    void readMemory();
    void unprotect();
    // After a refusal: whether the chip refuses reads too (read protection).
    bool readProtected();
    uint32_t base() const { return options_.binary ? options_.address : FlashBaseAddress; }
    int32_t baudNow() const;
    // The user's rate and no parity again, after the run's own.
    void putBackLineSettings();
    // The same, saying so in the window when the port refuses.
    void restoreSettings();

    bool english() const { return options_.englishNow ? options_.englishNow() : options_.english; }
    std::string text(IspText which) const { return IspString(which, english(), options_.commandLine); }
    // What the run was doing, for the line of a chip that stopped answering.
    void step(const char* english, const char* chinese, uint32_t address = 0, bool withAddress = false);
    std::string stepEn_, stepCn_;
    void print(const std::string& s) { console_.print(s); }
    // A command is sent: what came before it is no reply to it.
    void mark() { port_.skipUnread(); }
    void write(const std::string& frame);
    // The next n replies; a chip silent for longer than limitMs has stopped
    // answering. limitMs 0: the run's reply limit.
    std::string readReplies(size_t n, uint32_t limitMs = 0);
    // Takes the next reply; false when it is not the acknowledge.
    bool acknowledged(uint32_t limitMs = 0);
    void expectAck(uint32_t limitMs = 0);

    BootPort& port_;
    IspConsole& console_;
    IspOptions options_;
    int savedBaud_ = 0;
    FlashImage image_;
    std::string report_;  // "Program ... bytes,Used ... mS." of the last write
    uint16_t productId_ = 0;
    std::string read_;    // what readMemory brought back
};
