// SPDX-License-Identifier: GPL-3.0-or-later
// A flood as a user meets it, from outside: the installed-style
// program (`velto`, a copy in a folder of its own with a settings file for
// the 5M display limit, the display mode and a 1280 x 1024 window) started
// on an X server with `velto /dev/pts/N 2000000`, as a user opens a port
// from the shell, fed from another process at full speed in 64-byte writes.
// TCP the same way: the settings make it a TCP client of our server, and a
// click on its "连接" button (xdotool) connects it. UDP: the settings give it
// a local port, the click binds it, and five peers send 64-byte datagrams
// for 3 s (what arrived is the figure: UDP drops what a reader cannot take).
//
// Reports, per case: MB/s (from the first write until the reader has read
// the last byte, by its own count of bytes read in /proc/<pid>/io, sampled
// every millisecond), the program's CPU seconds during the
// feed (from /proc), its peak RSS (VmHWM), the rates of the first and last
// tenth, and the longest time the window took to answer the window
// manager's ping (_NET_WM_PING, sent every 100 ms: the reply comes from the
// program's event loop, behind any click that waits there). In the same run,
// `cat` reading the same feed from the same kind of pseudo-terminal, and a
// plain TCP reader that does nothing with the bytes, give the ceiling of this
// machine. The tenths are timed on the reader's side too.
//
//   bench_blackbox [MB]   serial, TCP and UDP, text and HEX display (80 MB)
//   BENCH_ONLY=tcp-hex    one case (serial-, tcp- or udp-, then text or hex)
//   BENCH_WRITE=4096      the feed's bytes per write (64)
//   BENCH_RECORD=off,on   the program without and with --record (a list runs
//                         it once for each, beside each other)
//   BENCH_DECODE=off,modbus,lines  the program with frame decoding off, on
//                         as Modbus RTU (the feed is no Modbus: a bad frame's
//                         line every 256 bytes), and on as frames ending in
//                         LF (a line under each line of the text feed); a
//                         list runs it once for each, beside each other
//   BENCH_EXE=path        another build of the program, to compare
//   BENCH_SHOT=/tmp/bb    also saves /tmp/bb-<link>-<mode>.png after each feed
//   BENCH_RULES=10        with that many answer rules on (none matches the feed);
//                         long200 (200 patterns of 4096 bytes), short1000
//                         (1000 one-byte patterns); a list (none,long200)
//                         runs the program once per set, beside each other
//
// Without DISPLAY it starts its own Xvfb.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/benchutil.h"
#include "bench/floodfeed.h"
#include "bench/pinger.h"

namespace {
// The answer rules of the program's run (BENCH_RULES): none, a count of
// short prompts (up to 10), long200 or short1000.
std::string g_rules;
// The run records its session (BENCH_RECORD=off,on: once each).
bool g_record = false;
// Frame decoding (BENCH_DECODE): off, modbus or lines.
std::string g_decode = "off";
}  // namespace

namespace {
// Bytes a process has read so far (all its read calls; during a feed that
// is the feed, plus a little X traffic for the program).
long long bytesRead(pid_t pid) { return ProcessBytesRead(pid); }

// Watches the reader's side: when each tenth of the feed has been read and
// when all of it has, sampled every millisecond from another thread.
struct ReadWatch {
    double tenth[10] = {};
    double done = 0;
    std::thread thread;
    ReadWatch(pid_t reader, size_t total) {
        const long long base = bytesRead(reader);
        thread = std::thread([this, reader, total, base] {
            int next = 0;
            const double t0 = now();
            while (now() - t0 < 600) {
                const long long got = bytesRead(reader) - base;
                if (got < 0) return;  // the reader is gone
                const double t = now();
                while (next < 10 && static_cast<size_t>(got) >= total * (next + 1) / 10) tenth[next++] = t;
                if (next == 10) {
                    done = t;
                    return;
                }
                ::usleep(1000);
            }
        });
    }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    ~ReadWatch() { wait(); }
};

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
    }
    speed_t speed() const {
        termios t{};
        return tcgetattr(master, &t) == 0 ? cfgetospeed(&t) : B0;
    }
};

double peakRssMb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void report(bool tcp, const char* what, bool text, size_t total, double start, const ReadWatch& t,
            const std::string& more) {
    if (t.done == 0) {
        std::printf("%-6s %-4s %-9s did not read the whole feed\n", tcp ? "tcp" : "serial", text ? "text" : "hex", what);
        return;
    }
    const double mb = total / 1e6;
    const double first = mb / 10 / (t.tenth[0] - start);
    const double last = mb / 10 / (t.tenth[9] - t.tenth[8]);
    std::printf("%-6s %-4s %-9s %7.1f MB/s  first %6.1f  last %6.1f MB/s (%.2f)%s\n", tcp ? "tcp" : "serial",
                text ? "text" : "hex", what, mb / (t.done - start), first, last, last / first, more.c_str());
    std::fflush(stdout);
}

// A TCP server on loopback for the feed.
struct Listener {
    int fd = -1;
    quint16 port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    // The peer's connection, or -1 after `ms`.
    int accept(int ms) const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1 ? ::accept(fd, nullptr, nullptr) : -1;
    }
};

// The ceiling: cat reads the same feed from the same kind of pty.
void runReference(bool text, size_t total) {
    Pty pty;
    const pid_t reader = spawnCat(pty.slave, B2000000);
    while (pty.speed() != B2000000) ::usleep(10000);  // cat's side is set up
    int go[2];
    if (::pipe(go) != 0) return;
    const pid_t feeder = spawnFeeder(go, [&] { feed(pty.master, total, text); });
    ReadWatch watch(reader, total);
    const double start = now();
    if (::write(go[1], "g", 1) != 1) return;
    waitpid(feeder, nullptr, 0);
    watch.wait();
    report(false, "cat", text, total, start, watch, "");
    kill(reader, SIGTERM);
    waitpid(reader, nullptr, 0);
    ::close(pty.master);
}

// The TCP ceiling: a plain reader that does nothing with the bytes.
void runTcpReference(bool text, size_t total) {
    Listener server;
    const pid_t reader = fork();
    if (reader == 0) {
        const int s = connectTo(server.port);
        char buf[65536];
        while (::read(s, buf, sizeof buf) > 0) {
        }
        _exit(0);
    }
    const int peer = server.accept(10000);
    int go[2];
    if (peer < 0 || ::pipe(go) != 0) return;
    const pid_t feeder = spawnFeeder(go, [&] { feed(peer, total, text); });
    ReadWatch watch(reader, total);
    const double start = now();
    if (::write(go[1], "g", 1) != 1) return;
    waitpid(feeder, nullptr, 0);
    watch.wait();
    report(true, "reader", text, total, start, watch, "");
    ::close(peer);
    waitpid(reader, nullptr, 0);
}

// The window's "连接" button with the settings below (window at 0,0,
// 1280 x 1024): the layout keeps the bottom panel's place fixed.
constexpr int kConnectX = 50, kConnectY = 955;

enum class Link { Serial, Tcp, Udp };

// Datagrams the system's UDP sockets have handed to their readers (the
// kernel counts them as they are read); on this quiet loopback that is the
// program reading the peers' datagrams.
long long udpDatagramsRead() {
    long long total = 0;
    std::ifstream snmp("/proc/net/snmp");
    std::string line;
    while (std::getline(snmp, line)) {
        if (line.rfind("Udp: ", 0) != 0 || line.find("InDatagrams") != std::string::npos) continue;
        std::istringstream in(line.substr(5));
        long long v = 0;
        in >> v;
        total += v;
    }
    std::ifstream snmp6("/proc/net/snmp6");
    std::string key;
    long long v = 0;
    while (snmp6 >> key >> v)
        if (key == "Udp6InDatagrams") total += v;
    return total;
}

// Whether some UDP socket is bound to `port` (the program's, once connected).
bool udpBound(quint16 port) {
    char want[8];
    std::snprintf(want, sizeof want, ":%04X", port);
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream f(table);
        std::string line;
        std::getline(f, line);
        while (std::getline(f, line)) {
            std::istringstream in(line);
            std::string sl, local;
            in >> sl >> local;
            if (local.size() >= 5 && local.compare(local.size() - 5, 5, want) == 0) return true;
        }
    }
    return false;
}

void runProgram(const std::string& exe, Link kind, bool text, size_t total) {
    const bool tcp = kind == Link::Tcp, udp = kind == Link::Udp, net = tcp || udp;
    char folder[] = "/tmp/velto-bench-XXXXXX";
    if (!mkdtemp(folder)) return;
    const std::string copy = std::string(folder) + "/velto";
    {
        std::ifstream in(exe, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    ::chmod(copy.c_str(), 0755);
    Pty pty;
    Listener server;
    const quint16 udpPort = udp ? freeTcpPort() : 0;
    // The settings a user would have made: the 5M limit, the display mode,
    // the window at 1280 x 1024, for TCP a client of our server, for UDP a
    // local port.
    {
        std::ofstream ini(std::string(folder) + "/velto51.ini");
        ini << ";bench\r\nN1059=," << (text ? "N" : "Y") << "\r\nN1067=,5000000\r\nN1082=,1280\r\nN1083=,1024\r\n"
            << "N1084=,0\r\nN1085=,0\r\nN1063=,N\r\n";
        if (tcp) ini << "N1080=,1\r\nN1068=,127.0.0.1\r\nN1069=," << server.port << "\r\n";
        if (udp) ini << "N1080=,3\r\nN1068=,127.0.0.1\r\nN1069=,9\r\nN1070=," << udpPort << "\r\n";
        ini << ";end";
    }
    if (!g_rules.empty() && g_rules != "none") {
        // Answer rules on, as a user who answers a device's prompts has them:
        // patterns the feed does not hold, so each chunk is searched in full.
        static const char* const patterns[] = {"A,login:", "A,Password:", "A,READY\\r\\n", "A,AT+RST",
                                               "A,ERROR 42", "A,#boot>", "A,U-Boot 2", "A,press any key",
                                               "H,DE AD BE EF 00 01", "H,CA FE BA BE 12 34"};
        std::ofstream extra(std::string(folder) + "/velto-extra.ini");
        extra << "RulesOn=Y\r\n";
        std::mt19937 rng(5);
        if (g_rules == "long200") {
            // 200 patterns of 4096 random bytes (none in the feed).
            for (int i = 0; i < 200; ++i) {
                extra << "Rule" << i + 1 << "=Y,every,0,H,";
                for (int b = 0; b < 4096; ++b) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned>(rng() & 0xFF));
                    extra << hex;
                }
                extra << ",A,ok\r\n";
            }
        } else if (g_rules == "short1000") {
            // 1000 one-byte patterns: bytes of 0x80 and more, which the text
            // feed does not hold.
            for (int i = 0; i < 1000; ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", 0x80 + i % 128);
                extra << "Rule" << i + 1 << "=Y,every,0,H," << hex << ",A,ok\r\n";
            }
        } else {
            for (int i = 0; i < std::min(10, std::atoi(g_rules.c_str())); ++i)
                extra << "Rule" << i + 1 << "=Y,every,0," << patterns[i] << ",A,ok\r\n";
        }
    }
    if (g_decode != "off") {
        std::ofstream extra(std::string(folder) + "/velto-extra.ini", std::ios::app);
        extra << (g_decode == "modbus" ? "Decode=ModbusRTU\r\n" : "Decode=Frames\r\nFraming=Delimiter,0A\r\n")
              << "DecodeOn=Y\r\n";
    }
    const char* link = tcp ? "tcp" : udp ? "udp" : "serial";
    const pid_t program = fork();
    if (program == 0) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<std::string> args = {copy};
        if (g_record) args.insert(args.end(), {"--record", std::string(folder) + "/session.pcapng"});
        if (!net) args.insert(args.end(), {pty.slave, "2000000"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(copy.c_str(), argv.data());
        _exit(127);
    }
    auto give_up = [&](const char* why) {
        std::printf("%-6s %-4s program   %s\n", link, text ? "text" : "hex", why);
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
    };
    Pinger pinger;
    if (!pinger.connect()) return give_up("found no X server");
    const double t0 = now();
    while (!net && pty.speed() != B2000000) {
        if (now() - t0 > 30) return give_up("did not open the port");
        ::usleep(20000);
    }
    ::usleep(1500000);  // start-up finishes; the window is shown and painted
    if (!pinger.find(program)) return give_up("showed no window");
    if (pinger.pingOnce(5000) < 0) return give_up("did not answer the ping");
    int peer = -1;
    if (net) {
        const std::string click = "xdotool mousemove " + std::to_string(kConnectX) + " " + std::to_string(kConnectY) +
                                  " click 1 >/dev/null 2>&1";
        if (std::system(click.c_str()) != 0) return give_up("could not click (is xdotool installed?)");
        if (tcp) peer = server.accept(10000);
        for (const double t1 = now(); udp && !udpBound(udpPort) && now() - t1 < 10;) ::usleep(20000);
        if (tcp ? peer < 0 : !udpBound(udpPort)) return give_up("did not connect (has the Connect button moved?)");
        ::usleep(300000);
    }
    double worst = 0;
    int pings = 0, lost = 0;
    std::vector<double> answers;
    auto ping = [&] {
        const double d = pinger.pingOnce(10000);
        if (d < 0) ++lost;
        else worst = std::max(worst, d), ++pings, answers.push_back(d);
        ::usleep(100000);
    };
    auto figures = [&](double cpu) {
        char more[200];
        std::sort(answers.begin(), answers.end());
        const double median = answers.empty() ? 0 : answers[answers.size() / 2];
        std::snprintf(more, sizeof more, "  cpu %5.1f s  peak %6.1f MB  answer median %3.0f max %4.0f ms (%d pings%s)",
                      cpu, peakRssMb(program), median * 1000, worst * 1000, pings,
                      lost ? ", some unanswered for 10 s" : "");
        return std::string(more);
    };
    auto finish = [&] {
        // BENCH_SHOT=prefix: a screenshot of the window after the feed, to look at.
        if (const char* shot = getenv("BENCH_SHOT")) {
            ::usleep(500000);
            const std::string cmd = std::string("import -window root ") + shot + "-" + link +
                                    (text ? "-text.png" : "-hex.png") + " 2>/dev/null";
            if (std::system(cmd.c_str()) != 0) std::printf("  (no screenshot)\n");
        }
        kill(program, SIGTERM);
        waitpid(program, nullptr, 0);
        if (peer >= 0) ::close(peer);
        ::close(pty.master);
        std::remove((std::string(folder) + "/velto51.ini").c_str());
        std::remove((std::string(folder) + "/velto-extra.ini").c_str());
        if (g_record) {
            struct stat st {};
            if (::stat((std::string(folder) + "/session.pcapng").c_str(), &st) == 0)
                std::printf("  (recorded %.1f MB)\n", st.st_size / 1e6);
        }
        std::remove((std::string(folder) + "/session.pcapng").c_str());
        std::remove(copy.c_str());
        ::rmdir(folder);
    };

    if (udp) {
        int go[2];
        if (::pipe(go) != 0) return;
        std::vector<pid_t> peers;
        for (int i = 0; i < kUdpPeers; ++i) peers.push_back(spawnFeeder(go, [&] { udpFeed(udpPort, text); }));
        const double cpu0 = ProcessCpuSeconds(program);
        const long long read0 = udpDatagramsRead();
        const double start = now();
        for (int i = 0; i < kUdpPeers; ++i)
            if (::write(go[1], "g", 1) != 1) return;
        size_t running = peers.size();
        while (running > 0) {
            ping();
            for (pid_t& f : peers)
                if (f > 0 && waitpid(f, nullptr, WNOHANG) == f) f = 0, --running;
        }
        const double end = now();
        // The program has taken every datagram off the socket by now; its
        // own queue is handed on within moments.
        const long long got = (udpDatagramsRead() - read0) * static_cast<long long>(kChunk);
        for (int i = 0; i < 5; ++i) ping();
        std::printf("udp    %-4s program   %7.1f MB/s arrived from %d peers in %.1f s%s\n", text ? "text" : "hex",
                    got / 1e6 / (end - start), kUdpPeers, end - start, figures(ProcessCpuSeconds(program) - cpu0).c_str());
        std::fflush(stdout);
        return finish();
    }

    int go[2];
    if (::pipe(go) != 0) return;
    const int out = tcp ? peer : pty.master;
    const pid_t feeder = spawnFeeder(go, [&] { feed(out, total, text); });
    const double cpu0 = ProcessCpuSeconds(program);
    ReadWatch watch(program, total);
    const double start = now();
    if (::write(go[1], "g", 1) != 1) return;
    while (waitpid(feeder, nullptr, WNOHANG) == 0) ping();
    for (const double t0 = now(); watch.done == 0 && now() - t0 < 60;) ping();
    watch.wait();
    report(tcp, "program", text, total, start, watch, figures(ProcessCpuSeconds(program) - cpu0));
    finish();
}
}  // namespace

int main(int argc, char** argv) {
    const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 80;
    const pid_t xvfb = StartXvfbIfNeeded();
    // BENCH_EXE=/path/velto: another build of the program (a before beside an after).
    const char* exe = getenv("BENCH_EXE") ? getenv("BENCH_EXE") : VELTO_EXE;
    std::printf("%zu MB in %zu-byte writes (a pty at 2000000 bit/s, or TCP on loopback); velto %s on %s, window "
                "1280 x 1024\n",
                mb, feedChunk(), exe, getenv("DISPLAY"));
    std::fflush(stdout);
    // BENCH_ONLY=tcp-hex (or serial-text, ...): that case alone.
    const char* only = getenv("BENCH_ONLY");
    for (Link kind : {Link::Serial, Link::Tcp, Link::Udp})
        for (bool text : {true, false}) {
            const std::string name = std::string(kind == Link::Serial ? "serial" : kind == Link::Tcp ? "tcp" : "udp") +
                                     (text ? "-text" : "-hex");
            if (only && name != only) continue;
            if (kind == Link::Tcp) runTcpReference(text, mb << 20);
            if (kind == Link::Serial) runReference(text, mb << 20);
            // BENCH_RULES=none,long200,short1000: the program once per rule set;
            // BENCH_RECORD=off,on: once without and once with the recording.
            std::stringstream sets(getenv("BENCH_RULES") ? getenv("BENCH_RULES") : "none");
            for (std::string set; std::getline(sets, set, ',');) {
                std::stringstream records(getenv("BENCH_RECORD") ? getenv("BENCH_RECORD") : "off");
                for (std::string record; std::getline(records, record, ',');) {
                    std::stringstream decodes(getenv("BENCH_DECODE") ? getenv("BENCH_DECODE") : "off");
                    for (std::string decode; std::getline(decodes, decode, ',');) {
                        g_rules = set;
                        g_record = record == "on";
                        g_decode = decode;
                        if (set != "none") std::printf("answer rules: %s\n", set.c_str());
                        if (getenv("BENCH_RECORD")) std::printf("recording: %s\n", record.c_str());
                        if (getenv("BENCH_DECODE")) std::printf("decoding: %s\n", decode.c_str());
                        runProgram(exe, kind, text, mb << 20);
                    }
                }
            }
        }
    if (xvfb > 0) kill(xvfb, SIGTERM);
    return 0;
}
