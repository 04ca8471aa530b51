// Where files go and how they are written.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "app/programfolder.h"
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
