// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/programfolder.h"

#include "base/safefile.h"
#include "base/services.h"

std::string ProgramFolder(FileKind kind, const std::string& exeFolder, bool exeFolderWritable,
                          const std::function<std::string(const char*)>& env) {
    if (exeFolderWritable && !exeFolder.empty()) return exeFolder;
    const bool config = kind == FileKind::Config;
    // A relative XDG path is invalid and must be ignored.
    std::string base = env(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = env("HOME");
        // No shared fallback such as /tmp: another user could make it first.
        if (home.empty() || home[0] != '/') return std::string();
        base = home + (config ? "/.config" : "/.local/share");
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/velto";
}

std::string ProgramFolderFor(SystemInfo& sys, FileKind kind) {
    const std::string exe = sys.exeFolder();
    const bool besideProgram = sys.folderWritable(exe);
    const std::string folder =
        ProgramFolder(kind, exe, besideProgram, [&sys](const char* name) { return sys.environment(name); });
    if (folder.empty()) throw FileError(FileError::NoFolder, "there is no home folder for the program's files");
    // The user's own folders are made private; the executable's is there.
    try {
        if (!besideProgram) MakePrivateFolder(folder);
    } catch (const FileError& e) {
        throw FileError(FileError::NoFolder, e.what());
    }
    return folder;
}
