// SPDX-License-Identifier: GPL-3.0-or-later
// The script socket's pure parts: the control lines, the stream matcher
// and the checks on the socket's path.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <map>

#include "script/ctlcommand.h"
#include "script/socketpath.h"
#include "script/streammatch.h"

namespace {

// Each line and what it parses to, written back as a short text so that
// one table covers the fields of every command.
std::string Summary(const CtlCommand& c) {
    // kinds[c.kind] uses the kind as an index into this list, so the order here must match
    // CtlCommand's kind values, or every summary names the wrong command.
    static const char* const kinds[] = {"status", "open", "close", "set", "send", "wait", "mark", "clear", "flash"};
    std::string s = kinds[c.kind];
    if (!c.port.empty()) s += " port=" + c.port;
    // A baud of 0 means no baud was given, so it is left out. The parity, dtr and rts fields are
    // optional and printed only when set.
    if (c.baud) s += " baud=" + std::to_string(c.baud);
    // Parity is printed as its number, not its name: "EVEN" reads back as 2 and "space" as 4, so
    // the table checks the mapping.
    if (c.parity) s += " parity=" + std::to_string(*c.parity);
    if (c.dtr) s += std::string(" dtr=") + (*c.dtr ? "1" : "0");
    if (c.rts) s += std::string(" rts=") + (*c.rts ? "1" : "0");
    // Text is printed for send, wait and mark even when empty, so the case
    // {"cmd":"send","text":""} shows that an empty send is accepted.
    if (c.kind == CtlCommand::Send || c.kind == CtlCommand::Wait || c.kind == CtlCommand::Mark)
        s += std::string(c.hex ? " hex=" : " text=") + c.text;
    if (c.crlf) s += " crlf";
    // The check is printed as its number and left out at 0: "modbuscrc16" gives 1, "0-add" gives
    // 4, and "None" gives no check at all.
    if (c.check) s += " check=" + std::to_string(c.check);
    // first defaults to 1, so it appears only when a line sets another value. A wait always shows
    // its timeout, which is 5000 when the line names none.
    if (c.first != 1) s += " first=" + std::to_string(c.first);
    if (c.kind == CtlCommand::Wait) s += " timeout=" + std::to_string(c.timeoutMs);
    if (!c.file.empty()) s += " file=" + c.file + (c.verify ? " verify" : "");
    return s;
}

// The lines accept whitespace around the JSON and a trailing CR, and any case in parity and check
// names. The JSON "AT\\r\\n" decodes to AT followed by literal backslash sequences, and the
// summary keeps them, so the parser stores the text without expanding escapes.
TEST(CtlLine, ParsesEveryCommandAndItsFields) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"cmd":"status"})", "status"},
        {"{\"cmd\":\"status\"}\r", "status"},
        {R"( { "cmd" : "close" } )", "close"},
        {R"({"cmd":"open"})", "open"},
        {R"({"cmd":"open","port":"COM3","baud":9600})", "open port=COM3 baud=9600"},
        {R"({"cmd":"open","port":"/dev/ttyUSB0"})", "open port=/dev/ttyUSB0"},
        {R"({"cmd":"set","baud":2000000})", "set baud=2000000"},
        {R"({"cmd":"set","parity":"EVEN","dtr":true,"rts":false})", "set parity=2 dtr=1 rts=0"},
        {R"({"cmd":"set","parity":"space"})", "set parity=4"},
        {R"({"cmd":"send","text":"AT\\r\\n"})", "send text=AT\\r\\n"},
        {R"({"cmd":"send","text":"温度"})", "send text=温度"},
        {R"({"cmd":"send","hex":"01 03 00 00 00 01","check":"modbuscrc16"})", "send hex=01 03 00 00 00 01 check=1"},
        {R"({"cmd":"send","text":"x","crlf":true,"check":"0-add","first":2})", "send text=x crlf check=4 first=2"},
        {R"({"cmd":"send","text":"x","check":"None"})", "send text=x"},
        {R"({"cmd":"send","text":""})", "send text="},
        {R"({"cmd":"wait","text":"OK"})", "wait text=OK timeout=5000"},
        {R"({"cmd":"wait","hex":"0D 0A","timeout_ms":0})", "wait hex=0D 0A timeout=0"},
        {R"({"cmd":"mark","text":"step 2"})", "mark text=step 2"},
        {R"({"cmd":"clear"})", "clear"},
        {R"({"cmd":"flash","file":"app.hex","verify":true})", "flash file=app.hex verify"},
    };
    for (const auto& [line, want] : cases) {
        CtlCommand c;
        std::string why;
        // ASSERT stops at the first line that fails to parse and prints the parser's reason.
        ASSERT_TRUE(ParseCtlLine(line, c, why)) << line << ": " << why;
        EXPECT_EQ(Summary(c), want) << line;
    }
}

// Each reason is matched by substring, so the table holds only a telling piece of each message.
// Unknown fields are refused per command: wait rejects "timeout" and takes only "timeout_ms".
// timeout_ms accepts 0 (see the table above) but refuses -1 and 3600001. A baud of "9600", 96.5 or
// 0 is refused.
TEST(CtlLine, RefusesWhatIsNoCommandWithAReason) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "not JSON"},
        {"status", "not JSON"},
        {R"({"cmd":"status")", "not JSON"},
        {R"(["status"])", "one JSON object"},
        {R"({"command":"status"})", "\"cmd\" must name"},
        {R"({"cmd":3})", "\"cmd\" must name"},
        {R"({"cmd":"reboot"})", "unknown command \"reboot\""},
        {R"({"cmd":"status","port":"COM1"})", "takes no field \"port\""},
        {R"({"cmd":"wait","text":"OK","timeout":100})", "takes no field \"timeout\""},
        {R"({"cmd":"open","baud":"9600"})", "\"baud\" must be a whole number"},
        {R"({"cmd":"open","baud":96.5})", "\"baud\" must be a whole number"},
        {R"({"cmd":"open","baud":0})", "\"baud\" must be a whole number"},
        {R"({"cmd":"open","port":7})", "\"port\" must be a string"},
        {R"({"cmd":"set"})", "needs \"baud\""},
        {R"({"cmd":"set","parity":"weird"})", "\"parity\" must be none"},
        {R"({"cmd":"set","dtr":1})", "\"dtr\" must be true or false"},
        {R"({"cmd":"send"})", "either \"text\" or \"hex\""},
        {R"({"cmd":"send","text":"a","hex":"61"})", "either \"text\" or \"hex\""},
        {R"({"cmd":"send","hex":"0G"})", "\"hex\" is not HEX"},
        {R"({"cmd":"send","text":"a","check":"CRC8"})", "\"check\" must be None"},
        {R"({"cmd":"send","text":"a","first":0})", "\"first\" must be a whole number"},
        {R"({"cmd":"send","text":"a","crlf":"yes"})", "\"crlf\" must be true or false"},
        {R"({"cmd":"wait","text":""})", "nothing to wait for"},
        {R"({"cmd":"wait","text":"OK","timeout_ms":-1})", "\"timeout_ms\" must be"},
        {R"({"cmd":"wait","text":"OK","timeout_ms":3600001})", "\"timeout_ms\" must be"},
        {R"({"cmd":"mark"})", "\"text\" must be a string"},
        {R"({"cmd":"flash"})", "\"file\" must be a string"},
        {R"({"cmd":"flash","file":""})", "names no file"},
        {R"({"cmd":"flash","file":"a.hex","verify":"no"})", "\"verify\" must be true or false"},
    };
    for (const auto& [line, want] : cases) {
        CtlCommand c;
        std::string why;
        // EXPECT rather than ASSERT lets every row run, so one bad message does not hide the
        // others.
        EXPECT_FALSE(ParseCtlLine(line, c, why)) << line;
        // A parse that fails must still fill why. An empty reason fails the find.
        EXPECT_NE(why.find(want), std::string::npos) << line << " -> " << why;
    }
}

// The stream is cut into three pieces at every pair of positions, and the answer must match
// std::string::find on the whole stream. The matcher therefore has to carry a partial match across
// feeds. In "ABABABC" with "ABABC", the fifth byte A breaks the match after ABAB, and the match
// must resume from the ABA already seen. The NUL case shows that patterns are byte strings.
// "login: " is longer than its stream, so it is never found.
TEST(StreamMatch, FindsAPatternSplitAtEveryPosition) {
    // Patterns whose start repeats inside them: after a false start the
    // bytes already seen may begin the match.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"xxOKOxOOKAB\r\nOK", "OK"},        {"xxOKOxOOKAB\r\nOK", "OOKAB\r\n"},
        {"xxOKOxOOKAB\r\nOK", "\r\nOK"},    {"AAAB", "AAB"},
        {"ABABABC", "ABABC"},               {"ABABABD", "ABABC"},
        {std::string("a\0b", 3), std::string(1, '\0')}, {"login:", "login: "},
    };
    for (const auto& [stream, pattern] : cases) {
        const bool present = stream.find(pattern) != std::string::npos;
        for (size_t cut1 = 0; cut1 <= stream.size(); ++cut1)
            for (size_t cut2 = cut1; cut2 <= stream.size(); ++cut2) {
                StreamMatch m(pattern);
                // Bitwise | instead of || makes all three feeds run. A short-circuit would skip
                // the later pieces once one piece matched.
                const bool found = m.feed(stream.substr(0, cut1)) | m.feed(stream.substr(cut1, cut2 - cut1)) |
                                   m.feed(stream.substr(cut2));
                ASSERT_EQ(found, present) << "pattern " << pattern << " in " << stream << " cut at " << cut1 << ","
                                          << cut2;
            }
    }
}

// feed reports a match only when the pattern completes within that call, and a foreign byte drops
// any partial match.
TEST(StreamMatch, SeesOnlyWhatItIsFed) {
    StreamMatch m("OK");
    EXPECT_FALSE(m.feed("O"));
    EXPECT_FALSE(m.feed("x"));
    EXPECT_FALSE(m.feed("K"));  // the O before was broken by the x
    // In "OOK" the second O fails to follow the first as K, but it starts a new match that the K
    // completes.
    EXPECT_TRUE(m.feed("OOK"));
}

// The environment is read through the callback, so the cases never touch the real environment. An
// absolute XDG_RUNTIME_DIR wins. A relative one is ignored in favour of HOME/.config.
// XDG_CONFIG_HOME replaces HOME/.config. With nothing set, the result is empty.
TEST(SocketPath, DefaultFollowsTheUsersOwnFolders) {
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/home/u"}}, "/run/user/1000/velto/velto.sock"},
        {{{"HOME", "/home/u"}}, "/home/u/.config/velto/velto.sock"},
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/velto/velto.sock"},
        {{{"XDG_RUNTIME_DIR", "relative"}, {"HOME", "/home/u"}}, "/home/u/.config/velto/velto.sock"},
        {{}, ""},
    };
    for (const auto& [env, want] : cases) {
        // Before C++20 a lambda cannot capture a structured binding directly, so the init-capture
        // rebinds env by reference.
        EXPECT_EQ(DefaultSocketPath([&env = env](const char* name) {
                      const auto it = env.find(name);
                      // An unset name reads as an empty string, the same as a missing entry.
                      return it == env.end() ? std::string() : it->second;
                  }),
                  want);
    }
}

// A socket bound at path and left listening (live) or closed (stale).
int Bind(const std::string& path, bool listen) {
    // Closing a bound AF_UNIX socket without unlinking it leaves its file on disk with no
    // listener. That is the stale case the tests rely on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The stale case returns -1 because its descriptor is already closed.
    if (!listen) {
        ::close(fd);
        return -1;
    }
    // A listening socket makes the path live: connecting to it succeeds.
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}

// Each step leaves the folder as the next step expects, so the steps cannot be reordered freely.
TEST(SocketPath, MakesAPrivateFolderAndReplacesOnlyStaleSocketsOfItsOwn) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string path = root + "/velto/velto.sock";
    // The first call creates the missing last folder and must set its mode to 0700, as the stat
    // below checks.
    ASSERT_EQ(PrepareSocketPath(path).problem, SocketPathProblem::None);
    struct stat st {};
    ASSERT_EQ(::stat((root + "/velto").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A dead instance's sockets are replaced; a live one is refused.
    Bind(path, false);
    Bind(ControlSocketPath(path), false);
    // Stale sockets at both the socket path and its control path are replaced without complaint.
    EXPECT_EQ(PrepareSocketPath(path).problem, SocketPathProblem::None);
    // Only the socket path's removal is checked here.
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the stale socket is removed";
    const int live = Bind(ControlSocketPath(path), true);
    // A live listener on the control path alone is enough to refuse the path. detail names the
    // socket that is in use.
    const SocketPathCheck busy = PrepareSocketPath(path);
    EXPECT_EQ(busy.problem, SocketPathProblem::InUse);
    EXPECT_EQ(busy.detail, ControlSocketPath(path));
    ::close(live);
    ::unlink(ControlSocketPath(path).c_str());

    // Anything else at the path is refused and left as it is.
    std::ofstream(path) << "keep me";
    // A regular file is not deleted: the check reports it and leaves the content intact.
    EXPECT_EQ(PrepareSocketPath(path).problem, SocketPathProblem::NotASocket);
    std::ifstream kept(path);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
    ::unlink(path.c_str());
    // A symlink at the socket path is refused rather than followed, whatever it points to.
    ASSERT_EQ(::symlink("/etc/passwd", path.c_str()), 0);
    EXPECT_EQ(PrepareSocketPath(path).problem, SocketPathProblem::NotASocket);
    ::unlink(path.c_str());

    // A folder others may enter, or a link to a folder, is no socket folder.
    ASSERT_EQ(::chmod((root + "/velto").c_str(), 0755), 0);
    // Mode 0755 lets others enter the folder, so it is refused. The mode is restored at once
    // because later steps reuse the folder.
    EXPECT_EQ(PrepareSocketPath(path).problem, SocketPathProblem::FolderNotPrivate);
    ASSERT_EQ(::chmod((root + "/velto").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((root + "/velto").c_str(), (root + "/link").c_str()), 0);
    // The link's target is a 0700 folder, yet a path through a link is still refused.
    EXPECT_EQ(PrepareSocketPath(root + "/link/velto.sock").problem, SocketPathProblem::FolderNotPrivate);

    // Only the last folder is created, so a path two levels into missing folders reports NoFolder.
    EXPECT_EQ(PrepareSocketPath(root + "/missing/deeper/velto.sock").problem, SocketPathProblem::NoFolder);
    // 120 bytes of name plus the folder exceed what sockaddr_un's sun_path holds. An empty path is
    // also reported as TooLong.
    EXPECT_EQ(PrepareSocketPath(root + "/velto/" + std::string(120, 's')).problem, SocketPathProblem::TooLong);
    EXPECT_EQ(PrepareSocketPath("").problem, SocketPathProblem::TooLong);
}

}  // namespace
