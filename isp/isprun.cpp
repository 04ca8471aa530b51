// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/isprun.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/gbk.h"
#include "base/hextext.h"
#include "base/safefile.h"
#include "isp/bootport.h"
#include "link/serialsettings.h"

namespace {
// Drives a serial bootloader session that flashes, reads, erases or unprotects a chip. run() saves
// the port's baud index, sets the bootloader's line settings, loads the file for a flash, then
// connects (reset, 0x7F sync with retries), identifies the chip and performs the chosen operation.
// Failures travel as the exception types declared below, which run() turns into an IspResult;
// apart from a port fault, each of run()'s catch paths puts the line settings back. step() records
// the current action so a timeout can name where it happened. The constants are the parity and
// stop-bit codes handed to the port.
constexpr int kEvenParity = 2, kNoParity = 0, kOneStopBit = 0;

// Ways out of a run, each with its line on the console.
struct LeaveRun {
    // Thrown by readReplies, expectAck, synchronise and the abort checks; run() prints the message
    // for it and returns it as the result's end.
    IspEnd why;
};
// The port failed (a write, a line, or the device went away).
struct PortFault {
    // Taken from the port exception's what(); run() returns it in the result without printing it
    // or restoring the line.
    std::string reason;
};
// The chip cannot do what was asked (its page layout is not known).
struct Refusal {
    std::string reason;
};
// A block read back is not what was written.
struct Mismatch {
    // The absolute chip address, base() plus the offset in the image, so it can be shown as is.
    uint32_t address;
    uint8_t wrote, read;
};
}  // namespace

// Every bootloader frame goes through here, so any exception from the port becomes a PortFault;
// synchronise writes directly instead, to end with CannotConnect.
void IspRun::write(const std::string& frame) {
    try {
        port_.write(frame);
    } catch (const std::exception& e) {
        throw PortFault{e.what()};
    }
}

// Only remembered, not printed: run() uses stepEn_ or stepCn_ in the NoAnswer message. With an
// address, " 0x%08X" adds at most 11 characters, so 16 bytes hold it with its terminator.
void IspRun::step(const char* english, const char* chinese, uint32_t address, bool withAddress) {
    stepEn_ = english;
    stepCn_ = G(chinese);
    if (withAddress) {
        char at[16];
        std::snprintf(at, sizeof at, " 0x%08X", static_cast<unsigned>(address));
        stepEn_ += at;
        stepCn_ += at;
    }
}

// A limit of 0 means the default: the user's answer limit if set, else kReplyLimitMs. Each outcome
// other than Done leaves the run through an exception, so a returned string is one the port
// reported as complete.
std::string IspRun::readReplies(size_t n, uint32_t limitMs) {
    if (limitMs == 0) limitMs = options_.answerLimitMs ? options_.answerLimitMs : kReplyLimitMs;
    std::string replies;
    switch (port_.read(replies, n, limitMs)) {
        case BootPort::Read::Done: break;
        case BootPort::Read::Stopped: throw LeaveRun{IspEnd::UserAbort};
        case BootPort::Read::Closed: throw PortFault{"the serial port was closed"};
        case BootPort::Read::TimedOut: throw LeaveRun{IspEnd::NoAnswer};
    }
    return replies;
}

bool IspRun::acknowledged(uint32_t limitMs) {
    // Only the first byte is looked at; any byte other than kBootAck counts as a refusal, while
    // silence throws NoAnswer from readReplies rather than returning false.
    return static_cast<uint8_t>(readReplies(1, limitMs)[0]) == kBootAck;
}

void IspRun::expectAck(uint32_t limitMs) {
    // For steps where a refusal ends the run: run() reports DataCheck, and from the command line
    // first checks for read protection.
    if (!acknowledged(limitMs)) throw LeaveRun{IspEnd::DataCheck};
}

// Returns NoFile only when the file cannot be opened; every other failure prints why and returns
// NotHex. On success image_ holds the parsed image.
IspRun::Load IspRun::loadHex() {
    // Programming only reads the file: a read-only file will do.
    std::unique_ptr<ReadOnlyFile> file;
    try {
        file = std::make_unique<ReadOnlyFile>(options_.path);
    } catch (const FileError&) {
        return Load::NoFile;
    }
    const uint64_t size = file->size();
    const std::string baud = std::to_string(baudNow());
    if (!options_.commandLine) {
        print(options_.shownName + "\r\nSize:" + std::to_string(size) + "Bytes,Baudrate: " + baud + "bps");
        console_.showNow();
    }
    const auto tooLarge = [this] {
        print(english() ? G("\r\nThe file is too large for a HEX file of a microcontroller (over 64 MB).\r\n")
                               : G("\r\n文件太大, 不是单片机的HEX文件 (超过64MB).\r\n"));
        return Load::NotHex;
    };
    // Checked twice: here against the measured size, and again by readAll's cap, whose TooLarge
    // error leads to the same message.
    if (size > kMaxHexFile) return tooLarge();
    std::string bytes;
    try {
        // Capped by what is read: a file can grow after it was measured.
        bytes = file->readAll(static_cast<size_t>(kMaxHexFile));
    } catch (const FileError& e) {
        if (e.kind() == FileError::TooLarge) return tooLarge();
        print("\r\n" + std::string(e.what()) + "\r\n");
        return Load::NotHex;
    }
    // Closes the file before parsing, which may take a while on a large image.
    file.reset();
    std::optional<FlashImage> image = LoadHexImage(bytes);
    if (!image) {
        print(text(IspText::NotHexFile));
        return Load::NotHex;
    }
    image_ = std::move(*image);
    if (options_.commandLine) {
        // What goes to the chip, not the size of its HEX text.
        const std::string n = std::to_string(image_.length);
        print(options_.shownName + (english() ? ": " + n + " bytes to write, " + baud + " bit/s"
                                              : G(": 写入 ") + n + G(" 字节, ") + baud + " bit/s"));
    }
    return Load::Image;
}

int32_t IspRun::baudNow() const {
    if (options_.baud > 0) return options_.baud;
    // The index is clamped to 0..25 so an unexpected value from the port cannot index past
    // BaudRateTable.
    return BaudRateTable[static_cast<size_t>(std::clamp(port_.baudIndex(), 0, 25))];
}

IspRun::Load IspRun::loadBinary() {
    std::string bytes;
    try {
        ReadOnlyFile file(options_.path);
        bytes = file.readAll(static_cast<size_t>(kMaxHexFile));
    } catch (const FileError& e) {
        // Only a missing file is NoFile; unreadable or oversized files print the error and count
        // as NotHex.
        if (e.kind() == FileError::Missing) return Load::NoFile;
        print("\r\n" + std::string(e.what()) + "\r\n");
        return Load::NotHex;
    }
    if (bytes.empty()) {
        print(english() ? "\r\nThe file is empty: nothing to write.\r\n" : G("\r\n文件是空的: 没有要写入的数据.\r\n"));
        return Load::NotHex;
    }
    image_.data.assign(bytes.begin(), bytes.end());
    // The cast cannot lose bits: readAll caps the data at kMaxHexFile bytes.
    image_.length = static_cast<uint32_t>(bytes.size());
    char at[16];
    std::snprintf(at, sizeof at, "0x%08X", static_cast<unsigned>(options_.address));
    const std::string n = std::to_string(image_.length), baud = std::to_string(baudNow());
    print(options_.shownName + (english() ? ": " + n + " bytes to write at " + at + ", " + baud + " bit/s"
                                          : G(": 写入 ") + n + G(" 字节到 ") + at + ", " + baud + " bit/s"));
    return Load::Image;
}

void IspRun::takeOverPort() {
    try {
        // An explicit rate wins over the middle or low index. A failure is only printed: the run
        // goes on and will most likely fail to connect.
        if (options_.baud > 0) port_.setBaud(options_.baud);
        else port_.setBaudIndex(options_.middleBaud ? kMiddleBaudIndex : kLowBaudIndex);
        port_.setParity(kEvenParity);
    } catch (const std::exception&) {
        print("Set baudrate error!");
    }
}

// Three cases: the user's reset sequence, a port without modem lines (stop bits only), or the
// built-in DTR/RTS pulse. Each sets one stop bit, and any failure is printed without ending the
// run.
void IspRun::resetIntoBootloader() {
    if (!options_.resetSteps.empty()) {
        // The user's wiring: each line as the sequence says, with its waits.
        try {
            for (const ResetStep& s : options_.resetSteps) {
                if (s.line == ResetStep::Dtr) port_.setDtr(s.on);
                if (s.line == ResetStep::Rts) port_.setRts(s.on);
                if (s.waitMs) port_.pause(s.waitMs);
            }
            port_.setStopBits(kOneStopBit);
        } catch (const std::exception&) {
            print(" CPU RESET error!");
        }
        // A short settle time after the sequence before the 0x7F goes out.
        port_.pause(10);
        return;
    }
    // A line without modem lines cannot reset the chip: the user has put it
    // into its bootloader by hand, and waiting out a pulse gains nothing.
    if (!port_.hasModemLines()) {
        try {
            port_.setStopBits(kOneStopBit);
        } catch (const std::exception&) {
            print(" CPU RESET error!");
        }
        return;
    }
    // With the one-key cable: DTR holds the chip in reset while RTS lets
    // BOOT0 rise; DTR released lets it start in the bootloader.
    try {
        port_.setDtr(true);
        port_.setRts(true);
        port_.pause(50);
        port_.setDtr(true);
        port_.pause(50);
        port_.setDtr(false);
        port_.setStopBits(kOneStopBit);
    } catch (const std::exception&) {
        print(" CPU RESET error!");
    }
    port_.pause(10);
}

void IspRun::synchronise() {
    const std::string sync(1, static_cast<char>(kBootSync));
    try {
        port_.write(sync);
    } catch (const std::exception&) {
        print("\r\nSend 7F error");
        throw LeaveRun{IspEnd::CannotConnect};
    }
    print("7F ");
    const int polls = options_.answerLimitMs ? static_cast<int>(std::max<uint32_t>(1, options_.answerLimitMs / 100))
                                             : kSyncPolls;
    // The loop runs only while nothing has arrived; the first received byte ends it and is read
    // below with no wait.
    for (int c = 1; port_.unread() < 1; ++c) {
        if (port_.pollUnread(1, 100)) break;
        if (c > polls) throw LeaveRun{IspEnd::CannotConnect};
        if (c % 10 == 0) {
            try {
                port_.write(sync);
            } catch (const std::exception&) {
                print("\r\nSend 7F error");
            }
            print("7F ");
        }
        if (port_.stopRequested()) throw LeaveRun{IspEnd::UserAbort};
    }
    std::string first;
    port_.read(first, 1, 0);  // in already
    // Any first byte other than an acknowledge means the chip did not take the sync, even if it
    // answered.
    if (static_cast<uint8_t>(first[0]) != kBootAck) {
        print("\r\nack error");
        throw LeaveRun{IspEnd::CannotConnect};
    }
    print(text(IspText::Connected));
}

// Two commands, each needing an acknowledge before its reply; a refusal of either ends the run
// with DataCheck.
void IspRun::identify() {
    step("reading the bootloader's version (0x01)", "读版本 (0x01)");
    mark();
    write(BootCommand(0x01));
    expectAck();
    // The version, two option bytes and the closing acknowledge.
    const std::string version = readReplies(4);
    const auto hex = [](char b) { return ByteToHex(static_cast<uint8_t>(b)); };
    print("\r\nVersion:V" + hex(version[0]) + ",Protection state:" + hex(version[1]) + " " + hex(version[2]) + " " +
          " |back:");

    step("reading the chip's ID (0x02)", "读ID (0x02)");
    mark();
    write(BootCommand(0x02));
    expectAck();
    // The count of ID bytes less one, the ID, and the closing acknowledge.
    const std::string id = readReplies(4);
    print("\r\nMCU TYPE:" + hex(id[0]) + " " + ",MCUID:" + hex(id[1]) + " " + hex(id[2]) + " " + " |back:");
    // The two ID bytes are big-endian: replies 0x04 and 0x10 give productId_ 0x0410, which later
    // picks the page size in erasePages.
    productId_ = static_cast<uint16_t>(static_cast<uint8_t>(id[1]) << 8 | static_cast<uint8_t>(id[2]));
    if (options_.commandLine) {
        const uint16_t pid = productId_;
        std::string name = ChipName(pid);
        if (name.empty()) name = english() ? "an unknown chip" : G("未知芯片");
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%03X", static_cast<unsigned>(pid));
        print((english() ? "\r\nChip: " : G("\r\n芯片: ")) + name + " (ID " + hex + ")");
    }
}

// A refusal at any of the three acknowledges only prints that the capacity is unknown; a timeout
// still ends the run through readReplies.
void IspRun::readFlashSize() {
    // Chips after the F1 have no size word there and refuse the read: the
    // size is only shown, so the run goes on without it.
    step("reading the flash size at", "读容量", kFlashSizeAddress, true);
    mark();
    write(BootCommand(0x11));
    bool ok = acknowledged();
    if (ok) {
        write(BootAddress(kFlashSizeAddress));
        ok = acknowledged();
    }
    if (ok) {
        write(BootCommand(0x03));
        ok = acknowledged();
    }
    if (!ok) {
        print(text(IspText::CapacityUnknown));
        return;
    }
    std::string line = "\r\nCapacity:";
    for (char b : readReplies(4)) line += ByteToHex(static_cast<uint8_t>(b)) + " ";
    print(line + "|back:");
}

// Erases just the pages covering [address, address + length). It refuses before sending anything
// if the chip's page size is unknown or the range is outside the flash.
void IspRun::erasePages(uint32_t address, uint32_t length) {
    const uint32_t pageSize = FlashPageSize(productId_);
    char id[8];
    std::snprintf(id, sizeof id, "0x%03X", static_cast<unsigned>(productId_));
    if (pageSize == 0)
        throw Refusal{std::string("the page layout of this chip (ID ") + id +
                      ") is not known here: only the whole chip can be erased"};
    const std::vector<uint16_t> pages = PagesCovering(address, length, pageSize);
    if (pages.empty()) throw Refusal{"the range is not in the flash"};
    step("erasing pages at", "擦除页", address, true);
    // The commands the bootloader knows (Get): the erase, or the extended one.
    mark();
    write(BootCommand(0x00));
    expectAck();
    // The Get reply is a count N, then N + 1 bytes (version and commands) and the closing
    // acknowledge, hence count + 2 bytes read next.
    const std::string count = readReplies(1);
    const std::string known = readReplies(static_cast<size_t>(static_cast<uint8_t>(count[0])) + 2);
    // The search starts at 1 to skip the version byte, which could equal 0x44.
    const bool extended = known.find('\x44', 1) != std::string::npos;
    // Pages go in batches of at most 512 (extended) or 255 (plain erase). With 600 pages and
    // extended erase, that is a batch of 512 and one of 88.
    const size_t most = extended ? 512 : 255;
    for (size_t from = 0; from < pages.size(); from += most) {
        const std::vector<uint16_t> part(pages.begin() + static_cast<long>(from),
                                         pages.begin() + static_cast<long>(std::min(pages.size(), from + most)));
        if (!extended && part.back() > 0xFF) throw Refusal{"pages past 255 need the extended erase, which this chip lacks"};
        mark();
        write(BootCommand(extended ? 0x44 : 0x43));
        expectAck();
        write(extended ? BootErasePagesExtended(part) : BootErasePages(part));
        expectAck(kEraseLimitMs);
    }
    char range[64];
    std::snprintf(range, sizeof range, "%zu pages of %u bytes from 0x%08X", pages.size(), static_cast<unsigned>(pageSize),
                  static_cast<unsigned>(FlashBaseAddress + pages.front() * pageSize));
    print(english() ? std::string("\r\nErased ") + range + ".\r\n" : G("\r\n已擦除: ") + range + ".\r\n");
}

// Tries the plain erase first; a refusal of 0x43 falls back to the extended mass erase.
void IspRun::erase() {
    step("erasing", "擦除");
    mark();
    write(BootCommand(0x43));
    if (acknowledged()) {
        write(std::string("\xFF\x00", 2));  // global erase
        expectAck(kEraseLimitMs);
    } else {
        // Chips after the F1 know only the extended erase.
        write(BootCommand(0x44));
        expectAck();
        write(BootMassEraseExtended());
        expectAck(kEraseLimitMs);
    }
    print("\r\nerased OK!Start Download...\r\n");
}

// Writes the image in kBootBlock chunks from base(), each chunk needing three acknowledges:
// command, address and data.
void IspRun::program() {
    const uint32_t start = port_.tickCount();
    mark();
    const uint32_t length = ProgramLength(image_.length);
    // The image holds at least the rounded length: it is the file's half,
    // padded with erased bytes where the file ends short of a block.
    if (image_.data.size() < length) image_.data.resize(length, 0xFF);
    for (uint32_t p = 0; p < length; p += kBootBlock) {
        step("writing at", "写入", base() + p, true);
        write(BootCommand(0x31));
        expectAck();
        write(BootAddress(base() + p));
        expectAck();
        mark();
        write(BootData(image_.data.data() + p, kBootBlock));
        expectAck();
        console_.sent(kBootBlock);
        // The cast keeps p * 100 from overflowing 32 bits for large images. With p = 512 and
        // length = 1024, 512 * 100 / 1024 + 1 = 51 percent.
        console_.progress(p + kBootBlock >= length, p, static_cast<int>(static_cast<uint64_t>(p) * 100 / length + 1));
        port_.turn();
        // The stop request is checked once per block, so an abort takes effect after the block in
        // progress.
        if (port_.stopRequested()) throw LeaveRun{IspEnd::UserAbort};
        port_.turn();
    }
    const uint32_t end = port_.tickCount();
    console_.written();
    // Reported once the chip has taken the start of the program (or, not
    // to be started, once everything is written and checked).
    report_ = ProgramReport(length, end - start);
}

// Reads each block back with Read Memory and compares it byte by byte; the first difference throws
// Mismatch with its address and both values.
void IspRun::verify() {
    print(english() ? "\r\nVerifying..." : G("\r\n正在校验..."));
    console_.showNow();
    const uint32_t length = ProgramLength(image_.length);
    console_.verifying(0, length);
    for (uint32_t p = 0; p < length; p += kBootBlock) {
        step("reading back at", "读回", base() + p, true);
        mark();
        write(BootCommand(0x11));
        expectAck();
        write(BootAddress(base() + p));
        expectAck();
        write(BootCommand(static_cast<uint8_t>(kBootBlock - 1)));  // count - 1 and its complement
        expectAck();
        // Reads whole blocks, so the 0xFF padding added in program() is compared too.
        const std::string block = readReplies(kBootBlock);
        for (uint32_t i = 0; i < kBootBlock; ++i) {
            const uint8_t read = static_cast<uint8_t>(block[i]);
            if (read != image_.data[p + i]) throw Mismatch{base() + p + i, image_.data[p + i], read};
        }
        console_.verifying(p + kBootBlock, length);
        port_.turn();
        if (port_.stopRequested()) throw LeaveRun{IspEnd::UserAbort};
    }
    print(english() ? " OK" : G(" 正确"));
}

void IspRun::start() {
    // A go address of 0 means start at base(), where the image was written.
    const uint32_t at = options_.goAddress ? options_.goAddress : base();
    step("starting the program at", "运行程序", at, true);
    mark();
    write(BootCommand(0x21));
    expectAck();
    write(BootAddress(at));
    expectAck();
}

// Reads options_.length bytes from options_.address into read_, which run() hands back as the
// result's data. A 600-byte read in 256-byte blocks goes 256, 256, then 88.
void IspRun::readMemory() {
    const uint32_t length = options_.length;
    read_.clear();
    read_.reserve(length);
    console_.reading(0, length);
    for (uint32_t p = 0; p < length; p += kBootBlock) {
        const uint32_t n = std::min(kBootBlock, length - p);
        step("reading at", "读取", options_.address + p, true);
        mark();
        write(BootCommand(0x11));
        expectAck();
        write(BootAddress(options_.address + p));
        expectAck();
        write(BootReadCount(n));
        expectAck();
        read_ += readReplies(n);
        console_.reading(p + n, length);
        port_.turn();
        if (port_.stopRequested()) throw LeaveRun{IspEnd::UserAbort};
    }
}

// Two acknowledges: the first for the command, the second after the chip's erase, which can take
// up to kEraseLimitMs.
void IspRun::unprotect() {
    step("lifting the read protection (0x92)", "解除读保护 (0x92)");
    mark();
    write(BootCommand(0x92));
    expectAck();
    // The second acknowledge comes once the chip has erased its flash; then
    // it restarts.
    expectAck(kEraseLimitMs);
    print(english() ? "\r\nRead protection lifted: the chip erased its flash and restarts.\r\n"
                    : G("\r\n已解除读保护: 芯片已擦除闪存并重新启动.\r\n"));
    port_.pause(100);
    // The chip restarts after the unprotect, so the session must be set up again: reset, sync and
    // retries.
    connect();
}

// True only when Read Memory itself is refused. A refusal later, or any LeaveRun such as a
// timeout, counts as not protected.
bool IspRun::readProtected() {
    // A protected chip refuses Read Memory itself; any other chip takes it.
    try {
        mark();
        write(BootCommand(0x11));
        if (!acknowledged()) return true;
        write(BootAddress(FlashBaseAddress));
        if (!acknowledged()) return false;
        write(BootReadCount(1));
        if (acknowledged()) readReplies(1);
    } catch (const LeaveRun&) {
    }
    return false;
}

// Only CannotConnect is retried, at least once in all; an abort or any other end goes straight to
// run().
void IspRun::connect() {
    const int tries = std::max(1, options_.syncTries);
    for (int attempt = 1;; ++attempt) {
        // Cleared before and after the reset: bytes caused by toggling the lines must not be taken
        // as the sync's answer.
        port_.forgetReceived();
        resetIntoBootloader();
        print(text(IspText::Connecting));
        // Bytes that came during the reset are not replies.
        port_.forgetReceived();
        port_.skipUnread();
        try {
            synchronise();
            return;
        } catch (const LeaveRun& leave) {
            if (leave.why != IspEnd::CannotConnect || attempt >= tries) throw;
            print(english() ? "\r\nNo answer; trying again (" + std::to_string(attempt + 1) + " of " +
                                  std::to_string(tries) + ").\r\n"
                            : G("\r\n没有应答; 再试一次 (") + std::to_string(attempt + 1) + "/" +
                                  std::to_string(tries) + ").\r\n");
        }
    }
}

// Puts back no parity and the monitor's rate if set, else the baud index saved at the start of
// run().
void IspRun::putBackLineSettings() {
    port_.setParity(kNoParity);
    if (options_.monitorBaud > 0) port_.setBaud(options_.monitorBaud);
    else port_.setBaudIndex(savedBaud_);
}

void IspRun::restoreSettings() {
    try {
        putBackLineSettings();
    } catch (const std::exception&) {
        print("Set baudrate error!");
    }
}

// Puts the settings back only when port_.connected() reports false; unlike restoreSettings, a port
// exception here is not caught.
void IspRun::afterPortFault() {
    if (!port_.connected()) putBackLineSettings();
}

IspResult IspRun::run(const IspOptions& options) {
    options_ = options;
    // Saved before takeOverPort changes the rate, so every restore returns to the user's own
    // setting.
    savedBaud_ = port_.baudIndex();
    takeOverPort();
    using Op = IspOptions::Operation;
    if (options_.operation == Op::Flash) {
        // A file that fails to load ends the run before the chip is touched, with the line put
        // back.
        switch (options_.binary ? loadBinary() : loadHex()) {
            case Load::NoFile: restoreSettings(); return {IspEnd::NoFile, {}, {}};
            case Load::NotHex: restoreSettings(); return {IspEnd::NotHex, {}, {}};
            case Load::Image: break;
        }
    }
    console_.started();
    try {
        port_.clearStop();
        connect();
        identify();
        // Operations other than flashing end here: no flash size read, no program, no verify.
        if (options_.operation != Op::Flash) {
            switch (options_.operation) {
                case Op::Read: readMemory(); break;
                case Op::Erase:
                    if (options_.length) erasePages(options_.address, options_.length);
                    else erase();
                    break;
                case Op::Unprotect: unprotect(); break;
                case Op::Flash: break;
            }
            restoreSettings();
            try {
                port_.setRts(false);  // BOOT0 low: the next reset starts the program
            } catch (const std::exception& e) {
                throw PortFault{e.what()};
            }
            IspResult done{IspEnd::Done, {}, {}};
            // Swapping moves the read bytes into the result and leaves read_ empty for the next
            // run.
            done.data.swap(read_);
            return done;
        }
        readFlashSize();
        // A binary elsewhere than the flash's start leaves the rest alone.
        if (options_.binary && options_.address != FlashBaseAddress) erasePages(options_.address, image_.length);
        else erase();
        program();
        if (options_.verify) verify();
        if (options_.go) start();
        // What the program sends from its first byte is at the monitor's rate.
        if (options_.go && options_.monitorBaud > 0) restoreSettings();
        print(report_);

        restoreSettings();
        print(options_.go ? text(IspText::Running)
                          : english() ? std::string("\r\nWritten; the program was not started, as asked.\r\n")
                                             : G("\r\n已写入; 按要求未运行程序.\r\n"));
        try {
            port_.setRts(false);  // BOOT0 low: the next reset starts the program
        } catch (const std::exception& e) {
            throw PortFault{e.what()};
        }
        // Running if the program was started, otherwise Written.
        return {options_.go ? IspEnd::Running : IspEnd::Written, {}, {}};
    } catch (const LeaveRun& leave) {
        switch (leave.why) {
            case IspEnd::CannotConnect: print(text(IspText::CannotConnect)); break;
            case IspEnd::DataCheck:
                // From the command line a refusal is looked into: the
                // window's run ends there, as it always has.
                if (options_.commandLine && readProtected()) {
                    print(english() ? "\r\nThe chip is read-protected: it refuses every read and write. "
                                      "velto --unprotect PORT lifts the protection (the chip erases its flash).\r\n"
                                    : G("\r\n芯片有读保护: 拒绝所有读写. velto --unprotect 端口 可解除读保护 (芯片会擦除闪存).\r\n"));
                    restoreSettings();
                    return {IspEnd::Protected, {}, {}};
                }
                print(text(IspText::DataCheckError));
                break;
            case IspEnd::NoAnswer:
                // Said with where it happened: the block a flash stopped at
                // is what a user looks at first.
                print(english() ? "\r\nThe MCU stopped answering while " + stepEn_ + ".\r\n"
                                : G("\r\n单片机在") + stepCn_ + G("时停止了应答.\r\n"));
                break;
            case IspEnd::UserAbort:
                // The stop flag is cleared so that it does not stop the next run.
                port_.clearStop();
                print(text(IspText::UserAbort));
                break;
            default: break;
        }
        restoreSettings();
        return {leave.why, {}, {}};
    } catch (const Refusal& refused) {
        print((english() ? "\r\nNot done: " : G("\r\n未执行: ")) + refused.reason + ".\r\n");
        restoreSettings();
        return {IspEnd::Refused, refused.reason, {}};
    } catch (const Mismatch& bad) {
        char where[64];
        std::snprintf(where, sizeof where, "0x%08X", static_cast<unsigned>(bad.address));
        print(english() ? "\r\nVerify failed at " + std::string(where) + ": wrote " + ByteToHex(bad.wrote) +
                                     ", read " + ByteToHex(bad.read) + ". The program was not started.\r\n"
                               : G("\r\n校验失败: 地址 ") + where + G(" 写入 ") + ByteToHex(bad.wrote) + G(", 读回 ") +
                                     ByteToHex(bad.read) + G(". 程序未运行.\r\n"));
        restoreSettings();
        // The formatted address goes back with the result as the reason.
        return {IspEnd::VerifyFailed, where, {}};
    } catch (const PortFault& fault) {
        // The port is gone or broken: nothing more goes to it.
        return {IspEnd::PortFault, fault.reason, {}};
    }
}
