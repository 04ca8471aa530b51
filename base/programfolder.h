// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the files of the program live. A copy that runs from a folder it
// may write (a build tree, an unpacked archive) keeps everything beside its
// executable; an installed one uses the user's XDG folders instead.
#include <functional>
#include <string>

enum class FileKind {
    Config,  // settings, port map: $XDG_CONFIG_HOME/velto
    Data,    // saved and captured data: $XDG_DATA_HOME/velto
};

// The folder (no trailing '/') for files of `kind`. env reads an
// environment variable ("" when unset). "" when there is none: no home
// folder and no XDG folder.
std::string ProgramFolder(FileKind kind, const std::string& exeFolder, bool exeFolderWritable,
                          const std::function<std::string(const char*)>& env);

class SystemInfo;
// The folder for files of `kind` on this system; the user's own folders are
// created private. Throws FileError(NoFolder) when there is none or it
// cannot be made.
std::string ProgramFolderFor(SystemInfo& system, FileKind kind);
