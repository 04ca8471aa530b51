# SPDX-License-Identifier: GPL-3.0-or-later
# Applies one-line mutations, one at a time, builds the test programs that
# can catch each, runs them and records which tests fail. A mutation no test
# catches is listed as SURVIVED. Run from the project root with a release
# build in build/ (or give its folder as the first argument):
#   python3 scripts/mutations.py [build]
import os, subprocess, sys

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
CORE = ["test_core"]
# (file, text, replacement, test programs that can catch it)
M = [
 # the pure core
 ("base/hextext.cpp", "(c >= 'a' && c <= 'f') || isSeparator", "(c >= 'a' && c < 'f') || isSeparator", CORE),
 ("isp/hexload.cpp", "if (offset + 1 > image.length) image.length = offset + 1;", "image.length = offset + 1;", CORE),
 ("settings/inifile.cpp", "else if (c == '\\n') c = '\\x04';", "else if (c == '\\n') c = '\\x03';", CORE),
 ("tx/checkcode.cpp", "if (first >= L) first = L - 1;", "if (first > L) first = L - 1;", CORE),
 ("tx/checkcode.cpp", "(c >> 1) ^ 0xEDB88320u", "(c >> 1) ^ 0xEDB88321u", CORE),
 ("base/hextext.cpp", "\"0123456789ABCDEF\"", "\"0123456789ABCDEE\"", CORE),
 ("link/portmap.cpp", "{\"ttyACM\", 65}", "{\"ttyACM\", 64}", CORE),
 ("link/portmap.cpp", "int next = 129;", "int next = 128;", CORE),
 ("help/httpreply.cpp", "if (have < static_cast<unsigned long long>(head.length)) return std::nullopt;", "if (have <= static_cast<unsigned long long>(head.length)) return std::nullopt;", CORE),
 ("base/safefile.cpp", "if (out.size() > cap)", "if (out.size() >= cap)", CORE),
 ("isp/bootproto.cpp", "for (int shift = 24; shift >= 0; shift -= 8) {", "for (int shift = 24; shift > 0; shift -= 8) {", CORE),
 ("settings/inifile.cpp", "while (q < end && bytes[q] != stop && bytes[q] != '\\r') ++q;", "while (q < end && bytes[q] != stop) ++q;", CORE),
 # verification: a skipped block, the last bad byte named
 ("isp/isprun.cpp", "step(\"reading back at\", \"读回\", FlashBaseAddress + p, true);", "step(\"reading back at\", \"读回\", FlashBaseAddress + p, true);\n        if (p == kBootBlock) continue;", CORE),
 ("isp/isprun.cpp", "for (uint32_t i = 0; i < kBootBlock; ++i) {", "for (uint32_t i = kBootBlock; i-- > 0;) {", CORE),
 # the replace routine's end, and the link rule
 ("base/safefile.cpp", "if (g_finish.sync(fd) != 0) ThrowIo(target, errno);", "g_finish.sync(fd);", CORE + ["test_form"]),
 ("base/safefile.cpp", "if (closed != 0) ThrowIo(target, errno);", "(void)closed;", CORE),
 ("base/safefile.cpp", "if (st.st_uid != me) throw FileError(FileError::Refused, path + \": a link made by another user\");", "", CORE + ["test_form"]),
 ("base/safefile.cpp", "mode = old.st_mode & 0777;", "mode = old.st_mode & 07777;", CORE),
 # the capture file
 ("rx/rxfiles.cpp", "if (st.st_uid != ::geteuid()) return refuse(path_ + \": a file of another user\");", "", CORE + ["test_form"]),
 ("rx/capture.cpp", "if (!file_->isOpen() && !file_->open(RxCaptureFileName, reason)) {", "if (!file_->isOpen()) {", ["test_form"]),
 # answer rules
 ("tx/answerrules.cpp", "while (!s.recent.empty() && now - s.recent.front() >= 1000) s.recent.pop_front();", "while (!s.recent.empty() && now - s.recent.front() > 1000) s.recent.pop_front();", CORE),
 ("tx/answerrules.cpp", "if (from < bytes.size()) echo_.clear();", "", CORE),
 ("tx/answerrules.cpp", "chain_ > kMaxChain", "chain_ > 10 * kMaxChain", CORE),
 ("tx/answerrules.cpp", "c >= 0 ? c : i == 0 ? 0 : table_[static_cast<size_t>(nodes_[i].fail) * 256 + static_cast<size_t>(b)];", "c >= 0 ? c : 0;", CORE),
 ("tx/answerroom.cpp", "lines.insert(lines.end(), skipped_.begin(), skipped_.end());", "", ["test_form"]),
 # UTF-8 and the receive log
 ("base/textencoding.cpp", "else if (b >= 0xF0 && b <= 0xF4) need = 4;", "else if (b >= 0xF0 && b <= 0xF3) need = 4;", CORE),
 ("base/textencoding.cpp", "for (int k = 0; k < 3 && i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80; ++k) ++i;", "", CORE),
 ("rx/rxconvert.cpp", "if (word.size() != 2) continue;", "if (word.size() > 2) continue;", CORE),
 # the receive view
 ("ui/receiveview.cpp", "void keyPressEvent(QKeyEvent* e) override { e->accept(); }", "void keyPressEvent(QKeyEvent* e) override { e->ignore(); }", ["test_receiveview", "test_form"]),
 ("ui/receiveview.cpp", "    anchor_ = cursor_ = Pos();\n    setFollowEnd(true);", "    anchor_ = cursor_ = Pos();", ["test_form"]),
 ("ui/receiveview.cpp", "k = it == matches.begin() ? matches.size() - 1 : static_cast<size_t>(it - matches.begin()) - 1;", "k = it == matches.end() ? 0 : static_cast<size_t>(it - matches.begin());", ["test_receiveview"]),
 # the send panel and the settings keys
 ("tx/sendpanel.cpp", "options.checkStart = QToGbk(c_.verify_Num_edit->text());", "options.checkStart = \"1\";", ["test_form"]),
 ("link/serialpanel.cpp", "values[SettingKey::Dtr] = FlagValue(c_.CheckBox1);", "values[SettingKey::Dtr] = FlagValue(c_.CheckBox2);", ["test_form"]),
 ("tx/sendpanel.cpp", "if (tcp) s_.dialogs.message(", "if (true) s_.dialogs.message(", ["test_network"]),
 # the TCP send's wait
 ("link/links.cpp", "if (untakenNow < untakenBefore) stalled.start();", "", ["test_network"]),
 ("link/links.cpp", "if (server_->isListening()) server_->resumeAccepting();", "", ["test_network"]),
 # the news fetch's cap
 ("help/newsclient.cpp", "if (received_.size() > static_cast<size_t>(kMaxBytes)) return end(false, {});", "if (received_.size() > static_cast<size_t>(kMaxBytes) + 1) return end(false, {});", ["test_network"]),
 # the command-line run
 ("isp/ttybootport.cpp", "        ::ioctl(fd_, TIOCNXCL);\n", "", ["test_pty", "test_cli"]),
 ("isp/ttybootport.cpp", "if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error(InUse(path, HolderOf(path)));", "", ["test_pty"]),
 ("app/main.cpp", "    sigaddset(&stops, SIGHUP);", "", ["velto", "test_cli"]),
 ("isp/hexload.cpp", "if (sum != 0) return where + \"bad checksum\";", "", ["velto", "test_cli"]),
 ("isp/isprun.cpp", "        print(report_);\n", "", CORE),
 # the serial reader: its bound, and the order of reads and echoes
 ("link/rxreader.cpp", "paused_ = queued_ >= bound_;", "paused_ = false;", ["test_pty"]),
 ("link/rxreader.cpp", "if (!wasEmpty && queue_.back().tick == tick)", "if (!wasEmpty && queue_.back().tick != tick)", ["test_pty"]),
 ("link/links.cpp", "if (LinkMode == Serial && serial_->connected() && !delivering_) {", "if (false) {", ["test_pty"]),
 ("link/qtserialcomponent.cpp", "    if (!drain()) return;\n    releaseDevice();\n    lostWhileOpen_ = false;", "    releaseDevice();\n    lostWhileOpen_ = false;", ["test_pty"]),
 ("rx/receiver.cpp", "const uint32_t at = r.stamped ? r.tick : now;", "const uint32_t at = now;", ["test_form"]),
 # the script socket: its matcher, its path checks, its bounds
 ("script/streammatch.cpp", "        while (matched_ > 0 && ch != pattern_[matched_]) matched_ = fail_[matched_];", "        if (ch != pattern_[matched_]) matched_ = 0;", CORE),
 ("script/socketpath.cpp", "(st.st_mode & 077) != 0", "(st.st_mode & 022) != 0", CORE),
 ("script/socketpath.cpp", "if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())", "if (false)", CORE),
 ("script/scriptsocket.cpp", "if (raw_.size() >= static_cast<size_t>(kMaxClients)) {", "if (raw_.size() > static_cast<size_t>(kMaxClients)) {", ["test_pty"]),
 ("script/scriptsocket.cpp", "if (c->bytesToWrite() + data.size() > kMaxBehind) {", "if (false) {", ["test_pty"]),
 ("script/scriptsocket.cpp", "if (!host_.linkUp() || host_.linkHeld()) {", "if (host_.linkHeld()) {", ["test_pty"]),
 ("link/serialpanel.cpp", "    if (links_.held()) {\n        refreshWhileHeld_ = true;", "    if (false) {\n        refreshWhileHeld_ = true;", ["test_form", "test_cli"]),
 # the session recording: direction, a vanished file, a cut block
 ("rec/pcapng.cpp", "Put32(flags, inbound ? 1u : 2u);", "Put32(flags, inbound ? 2u : 1u);", CORE + ["test_pty"]),
 ("rec/recorder.cpp", "mine.st_ino != there.st_ino ||", "false ||", ["test_pty"]),
 ("rec/recorder.cpp", "if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) {", "if (false) {", ["test_pty"]),
 # the replay: its pauses, the speed, what goes to the port
 ("rec/replayer.cpp", "steps_[next_].offsetUs <= played && running_", "running_", ["test_form"]),
 ("rec/replayer.cpp", "        if (!toLink) host_.echo(s.bytes);", "        host_.echo(s.bytes);", ["test_form"]),
 ("rec/pcapng.cpp", "    if (file.truncated) {", "    if (false) {", CORE + ["test_form"]),
 # frame decoding
 ("decode/framing.cpp", "if (code != 0xFF && i < in.size()) out += '\\0';", "if (i < in.size()) out += '\\0';", CORE),
 ("decode/framing.cpp", "const size_t at = rule_.offset + static_cast<size_t>(rule_.bigEndian ? k : rule_.size - 1 - k);", "const size_t at = rule_.offset + static_cast<size_t>(k);", CORE),
 ("decode/modbus.cpp", "if (n < 4 || n > f.size() || !CrcHolds(f.substr(0, n))) continue;", "if (n < 4 || n > f.size()) continue;", CORE),
 ("decode/modbus.cpp", "if (n == f.size()) return exact ? n : 0;", "if (n == f.size()) { if (exact) return n; continue; }", CORE),
 ("decode/modbus.cpp", "tick - last_ < std::max(kHoldMs, silentMs_)) return out;", "false) return out;", CORE),
 ("decode/framedecoder.cpp", "other.addr == addr && (fn & 0x7F) == other.fn", "other.addr == addr && fn == other.fn", CORE),
 ("decode/framedecoder.cpp", "delimited ? c.bytes.substr(0, c.bytes.size() - s_.framing.delimiter.size()) : c.bytes", "c.bytes", CORE),
 ("decode/decoderoom.cpp", "QTimer::singleShot(0, this, Guarded([this] { flushSent(); }));", "flushSent();", ["test_form"]),
 ("decode/decoderoom.cpp", "        show(decoder_->idle(tick, IsEnglish));\n", "", ["test_form"]),
 ("decode/modbus.cpp", "else if (f.size() == secondary && CrcHolds(f)) (sent ? asResponse : asRequest) = true;", "", CORE),
 # several channels in the waveform window
 ("wave/channels.cpp", "if (b == 0x0F - info_) {", "if (true) {", CORE),
 ("wave/channels.cpp", "s_.bits == 16 ? static_cast<uint8_t>(body_[2 * c]) << 8 | static_cast<uint8_t>(body_[2 * c + 1])", "s_.bits == 16 ? static_cast<uint8_t>(body_[2 * c + 1]) << 8 | static_cast<uint8_t>(body_[2 * c])", CORE),
 ("wave/channels.cpp", "if (number.empty() && i + 1 < fields.size()) number = fields[++i];", "", CORE),
 ("wave/channels.cpp", "if (v > value(hi)) hi = i;", "", CORE),
 ("wave/channels.cpp", "const size_t frameBytes = static_cast<size_t>(s_.count) * (s_.bits / 8);", "const size_t frameBytes = static_cast<size_t>(s_.count);", CORE),
 ("wave/form2.cpp", "    if (!CheckBox1->isChecked()) return;\n    for (const RxRead& r : reads)", "    for (const RxRead& r : reads)", ["test_form"]),
 ("wave/form2.cpp", "const bool shown = c < ring_.channels() && channelBoxes[static_cast<size_t>(c)]->isChecked();", "const bool shown = c < ring_.channels();", ["test_form"]),
 # the bootloader's other operations
 ("isp/bootproto.cpp", "const uint64_t to = (static_cast<uint64_t>(address - FlashBaseAddress) + length - 1) / pageSize;", "const uint64_t to = (static_cast<uint64_t>(address - FlashBaseAddress) + length) / pageSize;", CORE),
 ("isp/isprun.cpp", "if (options_.binary && options_.address != FlashBaseAddress) erasePages(options_.address, image_.length);", "if (false) erasePages(options_.address, image_.length);", CORE),
 ("isp/isprun.cpp", "const uint32_t at = options_.goAddress ? options_.goAddress : base();", "const uint32_t at = base();", CORE),
 ("isp/isprun.cpp", "if (leave.why != IspEnd::CannotConnect || attempt >= tries) throw;", "throw;", CORE),
 ("isp/isprun.cpp", "if (s.line == ResetStep::Dtr) port_.setDtr(s.on);", "if (s.line == ResetStep::Dtr) port_.setDtr(!s.on);", CORE),
 ("isp/isprun.cpp", "if (!acknowledged()) return true;", "if (!acknowledged()) return false;", CORE),
 ("isp/isprun.cpp", "const uint32_t n = std::min(kBootBlock, length - p);", "const uint32_t n = kBootBlock;", CORE),
]

def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, errors="replace", **kw)

env = dict(os.environ, QT_QPA_PLATFORM="offscreen:configfile=" + os.path.abspath("tests/support/screen.json"))
results = []
for f, old, new, programs in M:
    src = open(f).read()
    if src.count(old) != 1:
        results.append((f, old, "NOT FOUND" if src.count(old) == 0 else "NOT UNIQUE"))
        continue
    open(f, "w").write(src.replace(old, new, 1))
    try:
        b = run(["cmake", "--build", BUILD, "-j2", "--target"] + programs)
        if b.returncode != 0:
            results.append((f, old, "BUILD FAILED " + b.stdout[-300:]))
            continue
        failed = []
        for p in programs:
            if p == "velto":
                continue  # built for the programs that run it
            try:
                r = run([f"{BUILD}/tests/{p}"], env=env, timeout=900)
            except subprocess.TimeoutExpired:
                failed.append(p + " (hung)")  # a mutation that loops forever is caught too
                continue
            failed += sorted(set(l.split()[3] for l in r.stdout.splitlines()
                                 if l.startswith("[  FAILED  ]") and "listed below" not in l and len(l.split()) > 3))
        results.append((f, old, "caught by " + ", ".join(failed) if failed else "SURVIVED"))
    finally:
        open(f, "w").write(src)
caught = sum(1 for _, _, r in results if r.startswith("caught"))
for f, old, res in results:
    print(f"{f}: `{old.strip()[:70]}` -> {res}")
print(f"{caught} of {len(results)} caught")
run(["cmake", "--build", BUILD, "-j2"])
