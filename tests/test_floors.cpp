// SPDX-License-Identifier: GPL-3.0-or-later
// The source tree keeps the floors that docs/architecture.md states: every
// #include of our own headers is checked against the table of folders
// there, and the pure core (velto_core in CMakeLists.txt) includes nothing
// that is built only with the window or the serial layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// folder -> the folders it may include besides its own; "*": any.
using FloorTable = std::map<std::string, std::set<std::string>>;
// path (relative, "tx/sender.cpp") -> text.
using Sources = std::map<std::string, std::string>;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Folder(const std::string& path) { return path.substr(0, path.find('/')); }

// The folders named `x/` in a piece of text, in order.
std::vector<std::string> Folders(const std::string& text) {
    std::vector<std::string> found;
    for (size_t at = text.find('`'); at != std::string::npos; at = text.find('`', at + 1)) {
        const size_t end = text.find('`', at + 1);
        if (end == std::string::npos) break;
        const std::string inner = text.substr(at + 1, end - at - 1);
        if (inner.size() > 1 && inner.back() == '/' &&
            inner.find_first_not_of("abcdefghijklmnopqrstuvwxyz", 0) == inner.size() - 1)
            found.push_back(inner.substr(0, inner.size() - 1));
        at = end;
    }
    return found;
}

// The table under "## Includes": rows "| `tx/` | `base/`, `link/` |".
FloorTable ParseFloorTable(const std::string& markdown) {
    FloorTable table;
    const size_t at = markdown.find("\n## Includes");
    if (at == std::string::npos) return table;
    std::istringstream lines(markdown.substr(at + 1));
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0) break;
        if (line.rfind("| `", 0) != 0) continue;
        const size_t split = line.find('|', 1);
        if (split == std::string::npos) continue;
        const std::vector<std::string> folder = Folders(line.substr(0, split));
        if (folder.size() != 1) continue;
        std::set<std::string>& allowed = table[folder[0]];
        const std::string rest = line.substr(split + 1);
        if (rest.find("everything") != std::string::npos) allowed.insert("*");
        for (const std::string& f : Folders(rest)) allowed.insert(f);
    }
    return table;
}

// The sources of velto_core as CMakeLists.txt lists them.
std::set<std::string> CoreSources(const std::string& cmake) {
    std::set<std::string> core;
    const size_t at = cmake.find("add_library(velto_core");
    if (at == std::string::npos) return core;
    std::istringstream list(cmake.substr(at, cmake.find(')', at) - at));
    std::string word;
    list >> word;  // add_library(velto_core
    while (list >> word)
        if (word.find('/') != std::string::npos) core.insert(word);
    return core;
}

// The headers of ours a file includes ("tx/sender.h"), as written.
std::vector<std::string> OwnIncludes(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] != '#') continue;
        i = line.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
        const size_t open = line.find('"', i + 7);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) continue;
        const std::string path = line.substr(open + 1, close - open - 1);
        const size_t slash = path.find('/');
        if (slash != std::string::npos && slash > 0 &&
            path.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == slash)
            found.push_back(path);
    }
    return found;
}

std::string Stem(const std::string& path) { return path.substr(0, path.rfind('.')); }

// Every include that breaks the table, or that takes the core outside
// itself: "tx/x.cpp includes isp/y.h". The core may include a header of its
// own, or one without a source file of its own (an interface).
std::vector<std::string> ForbiddenIncludes(const FloorTable& table, const std::set<std::string>& core,
                                           const Sources& sources) {
    std::set<std::string> stemsWithSource, coreStems;
    for (const auto& [path, text] : sources)
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".cpp") == 0) stemsWithSource.insert(Stem(path));
    for (const std::string& c : core) coreStems.insert(Stem(c));
    std::vector<std::string> bad;
    for (const auto& [path, text] : sources) {
        const std::string from = Folder(path);
        const auto rule = table.find(from);
        const bool inCore = coreStems.count(Stem(path)) > 0;
        for (const std::string& inc : OwnIncludes(text)) {
            const std::string to = Folder(inc);
            if (rule == table.end()) {
                bad.push_back(path + " is in a folder the table does not name");
                break;
            }
            if (to != from && !rule->second.count("*") && !rule->second.count(to))
                bad.push_back(path + " includes " + inc);
            else if (inCore && stemsWithSource.count(Stem(inc)) && !coreStems.count(Stem(inc)))
                bad.push_back(path + " (core) includes " + inc);
        }
    }
    return bad;
}

const char kTable[] =
    "# Doc\n\n## Includes\n\n| Folder | May include |\n|---|---|\n"
    "| `base/` | nothing of ours |\n| `tx/` | `base/`, `rx/` |\n| `app/` | everything |\n\n## Next\n"
    "| `rx/` | `base/` |\n";

TEST(Floors, TheCheckFindsWhatBreaksTheTable) {
    const FloorTable table = ParseFloorTable(kTable);
    ASSERT_EQ(table.size(), 3u) << "rows after the next heading are not the table's";
    const std::set<std::string> core = {"base/gbk.cpp", "tx/sender.cpp", "rx/log.cpp"};
    const struct Case {
        const char* name;
        Sources sources;
        std::vector<std::string> bad;
    } cases[] = {
        {"own folder and allowed folders",
         {{"tx/sender.cpp", "#include \"tx/sender.h\"\n#include \"base/gbk.h\"\n"},
          {"base/gbk.cpp", "#include \"base/gbk.h\"\n"}},
         {}},
        {"the ground floor reaching up",
         {{"base/gbk.cpp", "#include <QString>\n  #  include \"tx/sender.h\"\n"}},
         {"base/gbk.cpp includes tx/sender.h"}},
        {"a folder not in the table", {{"zz/new.cpp", "#include \"base/gbk.h\"\n"}}, {"zz/new.cpp is in a folder the table does not name"}},
        {"the shell may include anything", {{"app/main.cpp", "#include \"tx/sender.h\"\n#include \"zz/x.h\"\n"}}, {}},
        {"the core reaching a room's header",
         {{"tx/sender.cpp", "#include \"rx/panel.h\"\n#include \"rx/log.h\"\n#include \"rx/iface.h\"\n"},
          {"rx/panel.cpp", ""},
          {"rx/log.cpp", ""}},
         {"tx/sender.cpp (core) includes rx/panel.h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ForbiddenIncludes(table, core, c.sources), c.bad);
    }
}

TEST(Floors, TheSourceTreeKeepsTheDocumentedFloors) {
    const fs::path root = VELTO_SOURCE_DIR;
    const FloorTable table = ParseFloorTable(ReadText(root / "docs/architecture.md"));
    ASSERT_GE(table.size(), 10u) << "the table under \"## Includes\" in docs/architecture.md";
    const std::set<std::string> core = CoreSources(ReadText(root / "CMakeLists.txt"));
    ASSERT_GT(core.size(), 20u);
    Sources sources;
    for (const auto& entry : fs::directory_iterator(root)) {
        // Every folder of program sources, a new one too; tests and
        // benchmarks may reach anything, builds are not sources.
        const std::string folder = entry.path().filename().string();
        if (!entry.is_directory() || folder[0] == '.' || folder.rfind("build", 0) == 0 || folder == "tests" ||
            folder == "bench")
            continue;
        for (const auto& file : fs::directory_iterator(entry.path())) {
            const std::string ext = file.path().extension().string();
            if (ext == ".cpp" || ext == ".h") sources[folder + "/" + file.path().filename().string()] = ReadText(file.path());
        }
    }
    ASSERT_GT(sources.size(), 100u);
    EXPECT_EQ(ForbiddenIncludes(table, core, sources), std::vector<std::string>{});
}

}  // namespace
