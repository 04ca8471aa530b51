// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/bootsim.h"

#include <algorithm>

namespace {
// ACK and NACK are the two answers the chip gives. Flash starts at kFlashBase. The two bytes at
// kSizeWord read back the flash size in KB, low byte first; the ReadCount case below serves them.
constexpr uint8_t ACK = 0x79, NACK = 0x1F;
constexpr uint32_t kFlashBase = 0x08000000u;
constexpr uint32_t kSizeWord = 0x1FFFF7E0u;

std::string one(uint8_t b) { return std::string(1, static_cast<char>(b)); }
}  // namespace

// The fill pattern puts 0x5A at offset 0 and 0x5D at offset 1 (0x5A ^ 7), so no byte starts as the
// erased value of every offset.
BootSim::BootSim(BootSimOptions options) : o_(options), flash_(options.flashSize), protected_(options.readProtected) {
    // An old program that the erase has to clear: programming only clears
    // bits, so unerased flash shows up as wrong contents.
    for (size_t i = 0; i < flash_.size(); ++i) flash_[i] = static_cast<uint8_t>(0x5A ^ (i * 7));
}

// Each byte becomes its high nibble then its low nibble as hex digits, with a space before every
// byte but the first. For example, {0x01, 0xFE} gives "01 FE".
std::vector<std::string> BootSim::frameTexts() const {
    std::vector<std::string> out;
    static const char digits[] = "0123456789ABCDEF";
    for (const std::string& f : frames_) {
        std::string t;
        for (unsigned char c : f) {
            if (!t.empty()) t += ' ';
            t += digits[c >> 4];
            t += digits[c & 15];
        }
        out.push_back(t);
    }
    return out;
}

// Bytes are stepped one at a time, so a split into calls does not change the answers. The mute
// check runs after the whole call, so it drops every answer of the call that completed the frame.
// With muteAfterFrames 0, even the first sync goes unanswered.
std::vector<BootReply> BootSim::feed(const std::string& bytes) {
    std::vector<BootReply> out;
    for (unsigned char b : bytes) step(b, out);
    // A chip that stopped answering takes what is sent and says nothing.
    if (o_.muteAfterFrames >= 0 && frames_.size() > static_cast<size_t>(o_.muteAfterFrames)) out.clear();
    return out;
}

// The checksum byte is part of the XOR, so a correct frame gives 0. For example, 08 00 00 00
// followed by 08 passes.
bool BootSim::checksumOk() const {
    uint8_t x = 0;
    for (unsigned char c : frame_) x ^= c;
    return x == 0;
}

// The first four bytes are read big-endian: 08 00 10 00 gives 0x08001000.
uint32_t BootSim::address() const {
    uint32_t a = 0;
    for (int i = 0; i < 4; ++i) a = a << 8 | static_cast<uint8_t>(frame_[static_cast<size_t>(i)]);
    return a;
}

// The offset is subtracted before comparing, so a + n can never overflow. With 128 KB, 0x0801FFFF
// passes for n = 1 but fails for n = 2.
bool BootSim::inFlash(uint32_t a, uint32_t n) const {
    return a >= kFlashBase && a - kFlashBase <= o_.flashSize && n <= o_.flashSize - (a - kFlashBase);
}

// The start is clamped to the flash end. A page past the end then gets a count of 0, and nothing
// changes. With 1024-byte pages, page 3 is offsets 3072 to 4095.
void BootSim::erasePage(size_t page) {
    const size_t from = std::min<size_t>(page * o_.pageSize, flash_.size());
    std::fill_n(flash_.begin() + static_cast<long>(from), std::min<size_t>(o_.pageSize, flash_.size() - from), 0xFF);
}

void BootSim::endFrame() {
    frames_.push_back(frame_);
    frame_.clear();
}

// The silent chip still records each 0x7F as a frame, so tests can count sync attempts.
void BootSim::step(uint8_t b, std::vector<BootReply>& out) {
    auto reply = [&](uint8_t r, int delay = 0) { out.push_back({delay, one(r)}); };
    if (o_.silent) {
        if (b == 0x7F) frames_.push_back(one(b));
        return;
    }
    switch (state_) {
        case State::Sync:
            if (b != 0x7F) return;  // line noise before the baud rate is known
            frames_.push_back(one(b));
            // The afterSync bytes travel in the same reply as the acknowledge, with no delay
            // between them.
            out.push_back({0, one(o_.nackFirstSync && firstSync_ ? NACK : ACK) + o_.afterSync});
            firstSync_ = false;
            state_ = State::Command;
            return;
        case State::Running:
            // After Go, every byte is swallowed until restart() puts the chip back in Sync.
            return;
        case State::Command:
            cmd_ = b;
            frame_ = one(b);
            state_ = State::Complement;
            return;
        // The command frame is recorded even when its complement is wrong. For example, 0x11 must
        // be followed by 0xEE.
        case State::Complement:
            frame_ += static_cast<char>(b);
            endFrame();
            if (b != static_cast<uint8_t>(~cmd_)) {
                reply(NACK);
                state_ = State::Command;
                return;
            }
            command(cmd_, out);
            return;
        default:
            break;
    }
    frame_ += static_cast<char>(b);
    // Frames whose length their first bytes give.
    if (state_ == State::WriteData && frame_.size() == 1) need_ = static_cast<size_t>(b) + 3;
    // FF 00 is the two-byte global erase. Otherwise a count N is followed by N + 1 page numbers
    // and a checksum.
    if (state_ == State::EraseCount && frame_.size() == 1) need_ = b == 0xFF ? 2 : static_cast<size_t>(b) + 3;
    // A count of 0xFFF0 or more is a special erase: two bytes plus a checksum. Otherwise it is the
    // count, n + 1 big-endian page numbers and a checksum; n = 1 gives 7 bytes.
    if (state_ == State::ExtEraseCount && frame_.size() == 2) {
        const uint32_t n = static_cast<uint8_t>(frame_[0]) << 8 | b;
        need_ = n >= 0xFFF0 ? 3 : 2 + 2 * (n + 1) + 1;
    }
    if (frame_.size() < need_) return;

    // The copy, the checksum and the address are taken before endFrame() clears frame_.
    const std::string f = frame_;
    const bool sumOk = checksumOk();
    const uint32_t a = f.size() >= 4 ? address() : 0;
    endFrame();
    // Every NACK and every finished frame returns the chip to waiting for a command, unless a case
    // sets another state.
    State next = State::Command;
    switch (state_) {
        case State::ReadAddress:
            // Besides flash, the four bytes from kSizeWord may be addressed unless noFlashSizeWord
            // is set. The next frame is a count and its complement.
            if (sumOk && (inFlash(a, 1) || (!o_.noFlashSizeWord && a >= kSizeWord && a < kSizeWord + 4))) {
                addr_ = a;
                reply(ACK);
                need_ = 2;
                next = State::ReadCount;
            } else {
                reply(NACK);
            }
            break;
        // No checksum is checked here, only the complement, and n + 1 bytes are sent. Bytes past
        // flash read 0xFF. For 128 KB, the size word gives 0x80 then 0x00.
        case State::ReadCount: {
            const uint8_t n = static_cast<uint8_t>(f[0]);
            if (static_cast<uint8_t>(f[1]) != static_cast<uint8_t>(~n)) {
                reply(NACK);
                break;
            }
            std::string data;
            for (uint32_t i = 0; i <= n; ++i) {
                const uint32_t at = addr_ + i;
                if (inFlash(at, 1)) {
                    data += static_cast<char>(flash_[at - kFlashBase]);
                } else if (at >= kSizeWord && at < kSizeWord + 2) {
                    const uint32_t kb = o_.flashSize / 1024;
                    data += static_cast<char>(at == kSizeWord ? kb & 0xFF : kb >> 8);
                } else {
                    data += '\xFF';
                }
            }
            out.push_back({0, one(ACK) + data});
            break;
        }
        case State::GoAddress:
            // Only the start address must lie in flash. The banner follows the acknowledge as a
            // separate reply.
            if (sumOk && inFlash(a, 1)) {
                reply(ACK);
                if (!o_.afterGo.empty()) out.push_back({0, o_.afterGo});
                started_ = true;
                goAddress_ = a;
                next = State::Running;
            } else {
                reply(NACK);
            }
            break;
        case State::WriteAddress:
            if (sumOk && inFlash(a, 1)) {
                addr_ = a;
                reply(ACK);
                // Reading one byte first lets the count in that byte set need_ to the full length.
                need_ = 1;  // grows once the count is known
                next = State::WriteData;
            } else {
                reply(NACK);
            }
            break;
        case State::WriteData: {
            const uint32_t n = static_cast<uint8_t>(f[0]) + 1u;
            // The whole range is checked before any byte changes, so a refused write leaves flash
            // as it was.
            if (!sumOk || !inFlash(addr_, n)) {
                reply(NACK);
                break;
            }
            // AND models programming, which only clears bits. Data written over unerased flash
            // therefore reads back wrong.
            for (uint32_t i = 0; i < n; ++i) flash_[addr_ - kFlashBase + i] &= static_cast<uint8_t>(f[1 + i]);
            const int64_t from = addr_ - kFlashBase;
            // The worn cells flip after programming, and only when this write covers their offset.
            for (const int64_t worn : {o_.wrongByteAt, o_.alsoWrongAt})
                if (worn >= from && worn < from + n) flash_[static_cast<size_t>(worn)] ^= 0x01;
            reply(ACK, o_.writeMs);
            break;
        }
        case State::EraseCount: {
            const uint8_t n = static_cast<uint8_t>(f[0]);
            if (n == 0xFF) {
                if (static_cast<uint8_t>(f[1]) != 0x00) {
                    reply(NACK);
                    break;
                }
                std::fill(flash_.begin(), flash_.end(), 0xFF);
            } else {
                if (!sumOk) {
                    reply(NACK);
                    break;
                }
                // Bytes 1 up to the one before the checksum are page numbers.
                for (size_t i = 1; i + 1 < f.size(); ++i) erasePage(static_cast<uint8_t>(f[i]));
            }
            // erases_ counts erase commands, not pages.
            ++erases_;
            reply(ACK, o_.eraseMs);
            break;
        }
        case State::ExtEraseCount: {
            if (!sumOk) {
                reply(NACK);
                break;
            }
            const uint32_t n = static_cast<uint8_t>(f[0]) << 8 | static_cast<uint8_t>(f[1]);
            if (n >= 0xFFF0) {
                std::fill(flash_.begin(), flash_.end(), 0xFF);
            } else {
                for (uint32_t i = 0; i <= n; ++i)
                    erasePage(static_cast<size_t>(static_cast<uint8_t>(f[2 + 2 * i]) << 8 | static_cast<uint8_t>(f[3 + 2 * i])));
            }
            ++erases_;
            reply(ACK, o_.eraseMs);
            break;
        }
        default:
            break;
    }
    state_ = next;
}

void BootSim::command(uint8_t cmd, std::vector<BootReply>& out) {
    auto reply = [&](const std::string& r) { out.push_back({0, r}); };
    // state_ is reset first, so a refused or unknown command leaves the chip waiting for the next
    // command.
    state_ = State::Command;
    // uses_ is only incremented for refuseCommand, because of the short-circuit. With
    // refuseOccurrence 2, only that command's second use is refused.
    if (o_.refuseCommand == cmd && ++uses_[cmd] == o_.refuseOccurrence) {
        reply(one(NACK));
        return;
    }
    // Only one erase command is listed and accepted, chosen by extendedEraseOnly.
    const uint8_t eraseCmd = o_.extendedEraseOnly ? 0x44 : 0x43;
    // Under protection, the Get commands and 0x92 still answer.
    if (protected_ && (cmd == 0x11 || cmd == 0x31 || cmd == 0x21 || cmd == 0x43 || cmd == 0x44)) {
        reply(one(NACK));
        return;
    }
    if (cmd == 0x92) {
        // Both acknowledges, the flash erased between them; then the chip
        // restarts and waits for the synchronisation again.
        std::fill(flash_.begin(), flash_.end(), 0xFF);
        protected_ = false;
        ++erases_;
        ++restarts_;
        out.push_back({0, one(ACK)});
        out.push_back({o_.eraseMs, one(ACK)});
        state_ = State::Sync;
        return;
    }
    switch (cmd) {
        case 0x00: {
            const std::string cmds = {0x00, 0x01, 0x02, 0x11, 0x21, 0x31, static_cast<char>(eraseCmd), 0x63, 0x73,
                                      static_cast<char>(0x82), static_cast<char>(0x92)};
            // The count byte is the length of the list, 11 here, and the list ends with the chosen
            // erase command.
            reply(one(ACK) + one(static_cast<uint8_t>(cmds.size())) + one(o_.version) + cmds + one(ACK));
            return;
        }
        case 0x01:
            reply(one(ACK) + one(o_.version) + one(o_.option1) + one(o_.option2) + one(ACK));
            return;
        case 0x02:
            // A length byte of 1 precedes the big-endian product id, so 0x0410 gives 01 04 10.
            reply(one(ACK) + one(0x01) + one(static_cast<uint8_t>(o_.productId >> 8)) +
                  one(static_cast<uint8_t>(o_.productId)) + one(ACK));
            return;
        // Each of these commands waits for four address bytes and a checksum.
        case 0x11: state_ = State::ReadAddress; need_ = 5; break;
        case 0x21: state_ = State::GoAddress; need_ = 5; break;
        case 0x31: state_ = State::WriteAddress; need_ = 5; break;
        case 0x43:
            // The erase command the options do not offer leaves state_ at Command, so the final
            // reply refuses it.
            if (eraseCmd != 0x43) break;
            state_ = State::EraseCount;
            need_ = 1;
            break;
        case 0x44:
            if (eraseCmd != 0x44) break;
            state_ = State::ExtEraseCount;
            need_ = 2;
            break;
        default:
            break;
    }
    // Only a command that opened a data state gets an ACK here. Unknown commands and the unoffered
    // erase get a NACK.
    reply(one(state_ == State::Command ? NACK : ACK));
}
