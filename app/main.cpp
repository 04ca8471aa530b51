// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include <QIcon>

#include "app/cmdline.h"
#include "app/commainform.h"
#include "link/serialpanel.h"
#include "base/errorbox.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "base/programfolder.h"
#include "app/realservices.h"
#include "link/ttydevices.h"
#include "ui/qttranslations.h"

namespace {
int BadArguments(const std::string& why) {
    std::fprintf(stderr, "velto: %s\nTry 'velto --help' for more information.\n", why.c_str());
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    const CommandLine cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    RealSystemInfo system;
    switch (cl.action) {
        case CommandLine::Error: return BadArguments(cl.error);
        case CommandLine::Version: std::printf("velto %s\n", VersionText.c_str()); return 0;
        case CommandLine::Help: {
            const std::string exe = system.exeFolder();
            const bool writable = system.folderWritable(exe);
            auto env = [&system](const char* name) { return system.environment(name); };
            std::fputs(HelpText(ProgramFolder(FileKind::Config, exe, writable, env),
                                ProgramFolder(FileKind::Data, exe, writable, env))
                           .c_str(),
                       stdout);
            return 0;
        }
        case CommandLine::Run: break;
    }
    std::string com;
    if (!cl.port.empty()) {
        std::string error;
        if (!ResolveCommandLinePort(cl.port, RealServices::DefaultPortMapFile(system), com, error))
            return BadArguments(error);
    }
    VeltoApplication app(argc, argv);
    const QtTranslations qtTexts;  // Qt's own texts in the desktop's language
    // Lets the desktop match the window to the installed menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("net.velto_tools.velto"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velto.png")));
    RealServices services;
    TForm1 form(services.platform());
    services.dialogs.setParent(&form);
    form.show();
    if (!com.empty()) RunHandler([&] { form.serialPanel().openFromCommandLine(com, cl.baud); });
    return app.exec();
}
