// SPDX-License-Identifier: GPL-3.0-or-later
// Where files go and how they are written.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/programfolder.h"
#include "base/safefile.h"
#include "rx/rxfiles.h"

namespace {
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/velto-files-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { (void)!system(("rm -rf '" + path + "'").c_str()); }
};
}  // namespace

TEST(ProgramFolderRule, ExecutableFolderOrXdg) {
    struct Case {
        FileKind kind;
        bool writable;
        std::map<std::string, std::string> env;
        std::string folder;
    };
    const Case cases[] = {
        {FileKind::Config, true, {{"XDG_CONFIG_HOME", "/x"}}, "/opt/velto/bin"},
        {FileKind::Data, true, {}, "/opt/velto/bin"},
        {FileKind::Config, false, {{"HOME", "/home/u"}}, "/home/u/.config/velto"},
        {FileKind::Data, false, {{"HOME", "/home/u"}}, "/home/u/.local/share/velto"},
        {FileKind::Config, false, {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg/"}}, "/cfg/velto"},
        {FileKind::Data, false, {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}}, "/data/velto"},
        // A relative XDG path is ignored.
        {FileKind::Data, false, {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}}, "/home/u/.local/share/velto"},
    };
    for (const Case& c : cases) {
        auto env = [&](const char* name) {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        };
        EXPECT_EQ(ProgramFolder(c.kind, "/opt/velto/bin", c.writable, env), c.folder);
    }
}

TEST(RxFiles, TimeStampHasNoSeparatorsOfPaths) {
    EXPECT_EQ(FileTimeStamp(2026, 12, 11, 17, 51, 3), "2026_12_11_17-51-03");
    EXPECT_EQ(FileTimeStamp(2027, 1, 2, 0, 0, 0), "2027_1_2_0-00-00");
}

TEST(RxFiles, WholeFileAndAppendFile) {
    TempDir dir;
    const std::string path = dir.path + "/a.dat";
    const std::string bytes("x\0y\r\n", 5);
    ReplaceFile(path, bytes + bytes);
    ReplaceFile(path, bytes);  // truncates
    EXPECT_EQ(readFile(path), bytes);
    ReplaceFile(path, "");
    EXPECT_EQ(readFile(path), "");

    AppendFile f;
    std::string reason;
    ASSERT_TRUE(f.open(path, reason));
    ASSERT_TRUE(f.append("ab", 2, reason));
    // Readers see each chunk at once: nothing is buffered.
    EXPECT_EQ(readFile(path), "ab");
    ASSERT_TRUE(f.append(bytes.data(), bytes.size(), reason));
    f.close();
    ASSERT_TRUE(f.open(path, reason));  // appends to what is there
    ASSERT_TRUE(f.append("z", 1, reason));
    EXPECT_EQ(readFile(path), "ab" + bytes + "z");

    // A folder that cannot hold files (a regular file in its path).
    const std::string bad = path + "/sub.dat";
    EXPECT_THROW(ReplaceFile(bad, "x"), FileError);
    AppendFile g;
    EXPECT_FALSE(g.open(bad, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(g.append("x", 1, reason));
}

namespace {
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}
}  // namespace

// Every name the program reads comes from a user, a settings file or a
// dialog: whatever it names, the read ends at once, within its cap.
TEST(SafeRead, OnlyRegularFilesWithinTheirCap) {
    TempDir dir;
    const std::string fifo = dir.path + "/fifo", small = dir.path + "/small", big = dir.path + "/big",
                      full = dir.path + "/full";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteText(small, std::string("a\0b", 3));
    WriteText(big, std::string(1025, 'x'));
    WriteText(full, std::string(1024, 'x'));
    struct Case {
        std::string path;
        FileError::Kind kind;  // Io means: read fine
        std::string bytes;
    };
    const Case cases[] = {
        {small, FileError::Io, std::string("a\0b", 3)},
        {full, FileError::Io, std::string(1024, 'x')},  // exactly the cap
        {dir.path + "/none", FileError::Missing, ""},
        {"", FileError::Missing, ""},
        {fifo, FileError::NotRegular, ""},  // would wait for a writer for ever
        {dir.path, FileError::NotRegular, ""},
        {"/dev/zero", FileError::NotRegular, ""},  // endless, and its size says 0
        {"/dev/null", FileError::NotRegular, ""},
        {big, FileError::TooLarge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            const std::string got = ReadRegularFile(c.path, 1024);
            EXPECT_EQ(c.kind, FileError::Io) << "read although it should not be";
            EXPECT_EQ(got, c.bytes);
        } catch (const FileError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
    }
}

TEST(SafeRead, TheCapCountsBytesReadNotTheReportedSize) {
    // A file that grows after it was measured: the cap still holds.
    TempDir dir;
    const std::string path = dir.path + "/grows";
    WriteText(path, "12345");
    ReadOnlyFile file(path);
    EXPECT_EQ(file.size(), 5u);
    {
        std::ofstream more(path, std::ios::binary | std::ios::app);
        more << std::string(5000, 'y');
    }
    EXPECT_THROW(file.readAll(1024), FileError);
    ReadOnlyFile again(path);
    EXPECT_EQ(again.readAll(10000).size(), 5005u);
}

namespace {
// What is at path now: its bytes, or how it is not a regular file.
std::string Describe(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return "<none>";
    if (S_ISLNK(st.st_mode)) {
        char to[4096];
        const ssize_t n = ::readlink(path.c_str(), to, sizeof to - 1);
        return "<link to " + std::string(to, n > 0 ? static_cast<size_t>(n) : 0) + ">";
    }
    if (!S_ISREG(st.st_mode)) return "<special>";
    return readFile(path);
}
}  // namespace

// The save replaces what it names, or follows a link the user made to a
// regular file of their own; it never writes through anything else.
TEST(SafeReplace, LinksAreFollowedOnlyToTheUsersOwnRegularFile) {
    const bool root = ::geteuid() == 0;
    const uid_t other = 65534;
    struct Case {
        const char* name;
        bool needsRoot;
        // Makes "dir/velto51.ini" (and what it points at); returns the path
        // whose content must end up as "new" ("" when nothing may change).
        std::function<std::string(const std::string& dir)> make;
        FileError::Kind refused;  // Io: not refused
    };
    const Case cases[] = {
        {"new file", false, [](const std::string& d) { return d + "/velto51.ini"; }, FileError::Io},
        {"regular file", false,
         [](const std::string& d) {
             WriteText(d + "/velto51.ini", "old");
             return d + "/velto51.ini";
         },
         FileError::Io},
        {"own link to own file", false,
         [](const std::string& d) {
             WriteText(d + "/real.ini", "old");
             EXPECT_EQ(::symlink("real.ini", (d + "/velto51.ini").c_str()), 0);
             return d + "/real.ini";
         },
         FileError::Io},
        {"own link to a device", false,
         [](const std::string& d) {
             EXPECT_EQ(::symlink("/dev/null", (d + "/velto51.ini").c_str()), 0);
             return std::string();
         },
         FileError::NotRegular},
        {"a FIFO", false,
         [](const std::string& d) {
             EXPECT_EQ(::mkfifo((d + "/velto51.ini").c_str(), 0600), 0);
             return std::string();
         },
         FileError::NotRegular},
        {"own link to nothing", false,
         [](const std::string& d) {
             EXPECT_EQ(::symlink("gone.ini", (d + "/velto51.ini").c_str()), 0);
             return std::string();
         },
         FileError::Refused},
        {"own link to another user's file", true,
         [other](const std::string& d) {
             WriteText(d + "/theirs.ini", "old");
             EXPECT_EQ(::chown((d + "/theirs.ini").c_str(), other, other), 0);
             EXPECT_EQ(::symlink("theirs.ini", (d + "/velto51.ini").c_str()), 0);
             return std::string();
         },
         FileError::Refused},
        {"another user's link to own file", true,
         [other](const std::string& d) {
             WriteText(d + "/mine.ini", "old");
             EXPECT_EQ(::symlink("mine.ini", (d + "/velto51.ini").c_str()), 0);
             EXPECT_EQ(::lchown((d + "/velto51.ini").c_str(), other, other), 0);
             return std::string();
         },
         FileError::Refused},
    };
    std::vector<std::string> notRun;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {  // files of another owner need root to make
            notRun.push_back(c.name);
            continue;
        }
        TempDir dir;
        const std::string written = c.make(dir.path);
        // Everything in the folder before the save.
        std::map<std::string, std::string> before;
        for (const char* n : {"velto51.ini", "real.ini", "theirs.ini", "mine.ini"})
            before[n] = Describe(dir.path + "/" + n);
        try {
            ReplaceFile(dir.path + "/velto51.ini", "new");
            EXPECT_EQ(c.refused, FileError::Io) << "written although it should be refused";
            EXPECT_EQ(readFile(written), "new");
            // A link stays the same link; the file it names has the new bytes.
            const bool link = before["velto51.ini"].rfind("<link", 0) == 0;
            EXPECT_EQ(Describe(dir.path + "/velto51.ini"), link ? before["velto51.ini"] : "new");
        } catch (const FileError& e) {
            EXPECT_EQ(e.kind(), c.refused) << e.what();
            for (const auto& [n, was] : before) EXPECT_EQ(Describe(dir.path + "/" + n), was) << n;
        }
        // No temporary file is left behind either way.
        EXPECT_NE(system(("ls -a '" + dir.path + "' | grep -q '^\\.[a-z0-9]*\\.ini\\.'").c_str()), 0);
    }
    if (!notRun.empty()) {
        std::string names;
        for (const std::string& n : notRun) names += " [" + n + "]";
        GTEST_SKIP() << "rows that need files of a second user (run as root to make them):" << names;
    }
}

TEST(SafeReplace, KeepsThePermissionsButNeverSpecialBits) {
    const struct {
        mode_t before, after;
    } cases[] = {{0640, 0640}, {0600, 0600}, {06777, 0777}, {04755, 0755}, {01644, 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        TempDir dir;
        const std::string path = dir.path + "/a.ini";
        WriteText(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        ReplaceFile(path, "new");
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
    }
}

// What a kill during a save leaves is removed at the next start: only our
// own names, only the user's regular files, only those no save is writing.
TEST(SafeReplace, StaleTemporariesOfOurOwnAreRemoved) {
    TempDir dir;
    const auto make = [&](const std::string& name, int ageS) {
        WriteText(dir.path + "/" + name, "x");
        const timespec times[2] = {{::time(nullptr) - ageS, 0}, {::time(nullptr) - ageS, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, (dir.path + "/" + name).c_str(), times, 0), 0);
    };
    make(".velto51.ini.a1B2c3", 3600);       // ours, stale
    make(".velto-extra.ini.Zz9988", 3600);   // ours, stale
    make(".velto51.ini.q1w2e3", 0);          // a save going on now
    make(".other.ini.a1B2c3", 3600);         // not our name
    make("velto51.ini", 3600);               // the settings themselves
    make(".velto51.ini.toolong1", 3600);     // not the pattern
    ASSERT_EQ(::mkdir((dir.path + "/.velto51.ini.d1r2x3").c_str(), 0700), 0);  // not a file
    if (::geteuid() == 0) {
        make(".velto51.ini.other1", 3600);
        ASSERT_EQ(::chown((dir.path + "/.velto51.ini.other1").c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(RemoveStaleTemporaries(dir.path, {"velto51.ini", "velto-extra.ini"}), 2);
    struct stat st;
    EXPECT_NE(::stat((dir.path + "/.velto51.ini.a1B2c3").c_str(), &st), 0);
    EXPECT_NE(::stat((dir.path + "/.velto-extra.ini.Zz9988").c_str(), &st), 0);
    for (const char* kept : {".velto51.ini.q1w2e3", ".other.ini.a1B2c3", "velto51.ini", ".velto51.ini.toolong1",
                             ".velto51.ini.d1r2x3"})
        EXPECT_EQ(::stat((dir.path + "/" + kept).c_str(), &st), 0) << kept;
    if (::geteuid() == 0) {
        EXPECT_EQ(::stat((dir.path + "/.velto51.ini.other1").c_str(), &st), 0) << "another user's";
    }
}

// A full disk (here: a size limit on the writing process) fails the save
// and leaves the old file as it was.
namespace {
int SyncFails(int) {
    errno = EIO;
    return -1;
}
int CloseFailsQuota(int fd) {
    ::close(fd);  // the descriptor is gone either way, as with the real call
    errno = EDQUOT;
    return -1;
}
int CloseFailsIo(int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
}
}  // namespace

// A full disk, a quota or a network file system may report the failure
// only at fsync or close: the old file then stays, and it is told.
TEST(SafeReplace, AFailureAtTheEndLeavesTheOldFile) {
    const struct {
        const char* name;
        ReplaceFinish finish;
    } cases[] = {
        {"fsync fails", {&SyncFails, &::close}},
        {"close fails: quota", {&::fsync, &CloseFailsQuota}},
        {"close fails: I/O", {&::fsync, &CloseFailsIo}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path + "/velto51.ini";
        WriteText(path, "the good settings");
        const ReplaceFinish was = SetReplaceFinishForTest(c.finish);
        bool thrown = false;
        try {
            ReplaceFile(path, "cut off");
        } catch (const FileError& e) {
            thrown = true;
            EXPECT_EQ(e.kind(), FileError::Io) << e.what();
        }
        SetReplaceFinishForTest(was);
        EXPECT_TRUE(thrown) << "a failure reported as success";
        EXPECT_EQ(readFile(path), "the good settings");
        EXPECT_EQ(system(("test $(ls -A '" + dir.path + "' | wc -l) -eq 1").c_str()), 0) << "temporary file left";
    }
}

TEST(SafeReplace, AFullDiskLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.path + "/velto51.ini";
    const std::string old(3000, 'o');
    WriteText(path, old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // writes beyond the limit then fail with EFBIG
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            ReplaceFile(path, std::string(4096, 'n'));
            ::_exit(0);
        } catch (const FileError& e) {
            ::_exit(e.kind() == FileError::Io ? 3 : 4);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed write must be told";
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(system(("test $(ls -A '" + dir.path + "' | wc -l) -eq 1").c_str()), 0) << "temporary file left";
}

TEST(RxFiles, ACaptureFileDeletedOrReplacedComesBack) {
    TempDir dir;
    const std::string path = dir.path + "/capture.dat";
    AppendFile f;
    std::string reason;
    ASSERT_TRUE(f.open(path, reason));
    ASSERT_TRUE(f.append("one", 3, reason));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_TRUE(f.append("two", 3, reason));
    EXPECT_EQ(readFile(path), "two");
    ASSERT_EQ(::rename(path.c_str(), (path + ".old").c_str()), 0);
    WriteText(path, "new:");
    ASSERT_TRUE(f.append("three", 5, reason));
    EXPECT_EQ(readFile(path), "new:three");
    EXPECT_EQ(readFile(path + ".old"), "two");
    // A FIFO put in its place is not written to (it would hang).
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(f.append("four", 4, reason));
    EXPECT_FALSE(reason.empty());
}

// A link in the capture file's place, put there before the capture starts
// or swapped in while it runs: written through only when the user made it
// to a regular file of their own, as a file we replace.
TEST(RxFiles, ACaptureFileNeverWritesThroughALinkThatIsNotTheUsers) {
    const bool root = ::geteuid() == 0;
    const uid_t other = 65534;
    struct Case {
        const char* name;
        bool needsRoot;
        bool followed;
        std::function<void(const std::string& dir, const std::string& name)> plant;
    };
    const Case cases[] = {
        {"own link to own file", false, true,
         [](const std::string& d, const std::string& n) { EXPECT_EQ(::symlink((d + "/target").c_str(), n.c_str()), 0); }},
        {"own link to nothing", false, false,
         [](const std::string& d, const std::string& n) {
             ::unlink((d + "/target").c_str());
             EXPECT_EQ(::symlink((d + "/target").c_str(), n.c_str()), 0);
         }},
        {"own link to a device", false, false,
         [](const std::string&, const std::string& n) { EXPECT_EQ(::symlink("/dev/null", n.c_str()), 0); }},
        {"another user's link to own file", true, false,
         [other](const std::string& d, const std::string& n) {
             EXPECT_EQ(::symlink((d + "/target").c_str(), n.c_str()), 0);
             EXPECT_EQ(::lchown(n.c_str(), other, other), 0);
         }},
        {"own link to another user's file", true, false,
         [other](const std::string& d, const std::string& n) {
             EXPECT_EQ(::chown((d + "/target").c_str(), other, other), 0);
             EXPECT_EQ(::symlink((d + "/target").c_str(), n.c_str()), 0);
         }},
        {"another user's file in its place", true, false,
         [other](const std::string&, const std::string& n) {
             WriteText(n, "theirs");
             EXPECT_EQ(::chown(n.c_str(), other, other), 0);
         }},
    };
    std::vector<std::string> notRun;
    for (const Case& c : cases) {
        if (c.needsRoot && !root) {  // files of another owner need root to make
            notRun.push_back(c.name);
            continue;
        }
        for (bool during : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (during ? ", swapped in during the capture" : ", there before"));
            TempDir dir;
            const std::string path = dir.path + "/ReceivedTofile-COM1.DAT", target = dir.path + "/target";
            WriteText(target, "target:");
            AppendFile f;
            std::string reason;
            if (during) {
                ASSERT_TRUE(f.open(path, reason)) << reason;
                ASSERT_TRUE(f.append("one", 3, reason));
                ASSERT_EQ(::unlink(path.c_str()), 0);
            }
            c.plant(dir.path, path);
            const bool opened = during || f.open(path, reason);
            const bool written = opened && f.append("two", 3, reason);
            EXPECT_EQ(written, c.followed) << reason;
            if (!c.followed) {
                EXPECT_TRUE(f.refused()) << reason;
                EXPECT_FALSE(reason.empty());
            }
            struct stat st;
            const bool targetThere = ::stat(target.c_str(), &st) == 0;
            EXPECT_EQ(targetThere ? readFile(target) : "", !targetThere ? "" : c.followed ? "target:two" : "target:");
        }
    }
    if (!notRun.empty()) {
        std::string names;
        for (const std::string& n : notRun) names += " [" + n + "]";
        GTEST_SKIP() << "rows that need files of a second user (run as root to make them):" << names;
    }
}

TEST(ProgramFolderRule, NoHomeMeansNoFolderNotASharedOne) {
    auto env = [](const char*) { return std::string(); };
    EXPECT_EQ(ProgramFolder(FileKind::Config, "/opt/velto/bin", false, env), "");
    EXPECT_EQ(ProgramFolder(FileKind::Config, "/opt/velto/bin", true, env), "/opt/velto/bin");
}

TEST(ProgramFolderRule, PrivateFoldersAreMadeForTheUserOnly) {
    TempDir dir;
    const std::string folder = dir.path + "/a/b/velto";
    MakePrivateFolder(folder);
    struct stat st;
    for (const std::string& f : {dir.path + "/a", folder}) {
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }
    MakePrivateFolder(folder);  // already there
    WriteText(dir.path + "/file", "x");
    EXPECT_THROW(MakePrivateFolder(dir.path + "/file/velto"), FileError);
}
