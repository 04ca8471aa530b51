// SPDX-License-Identifier: GPL-3.0-or-later
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <QIcon>

#include "app/cmdline.h"
#include "base/numtext.h"
#include "settings/inifile.h"
#include "app/ctlclient.h"
#include "app/flashcli.h"
#include "app/signalclose.h"
#include "base/safefile.h"
#include "isp/hexload.h"
#include "isp/isprun.h"
#include "app/commainform.h"
#include "link/serialpanel.h"
#include "base/errorbox.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "base/programfolder.h"
#include "app/realservices.h"
#include "link/ttydevices.h"
#include "ui/qttranslations.h"
#include "rec/recorder.h"
#include "script/scriptsocket.h"
#include "script/socketpath.h"

namespace {
// The bit rate the window keeps in velto51.ini; 115200 when there is none.
int32_t StoredBitRate(RealSystemInfo& system) {
    try {
        const std::string exe = system.exeFolder();
        auto env = [&system](const char* name) { return system.environment(name); };
        const std::string path =
            ProgramFolder(FileKind::Config, exe, system.folderWritable(exe), env) + "/" + kSettingsFileName;
        for (const IniRecord& r : ParseIni(ReadRegularFile(path, 1 << 20)))
            if (r.is(SettingKey::BitRate)) {
                const int32_t v = ParseInt32Def(r.f2, 0);
                if (v > 0 && v <= kMaxCommandLineBaud) return v;
            }
    } catch (const FileError&) {
        // No settings yet: the window's own default.
    }
    return 115200;
}

int BadArguments(const std::string& why) {
    std::fprintf(stderr, "velto: %s\nTry 'velto --help' for more information.\n", why.c_str());
    return 2;
}
// No window and no display: the run on the named port, Ctrl+C as its stop.
int Flash(const CommandLine& cl, RealSystemInfo& system) {
    FlashRequest request;
    request.device = cl.port;
    if (cl.port[0] != '/') {
        // A COM name: the device the port map gives it, as the window's list does.
        const PortMap map = CurrentPortMap(RealServices::DefaultPortMapFile(system));
        const auto it = map.find(std::stoi(cl.port.substr(3)));
        if (it == map.end()) return BadArguments(cl.port + " names no serial device here (see velto-ports.ini)");
        request.device = it->second;
    }
    // What would leave an erased chip behind, and what is no port, are bad
    // arguments: told before the port is touched.
    if (cl.action == CommandLine::Flash) {
        try {
            const std::string file = ReadRegularFile(cl.flashFile, static_cast<size_t>(IspRun::kMaxHexFile));
            const std::string problem = cl.binary ? (file.empty() ? "the file is empty" : "") : HexFileProblem(file);
            if (!problem.empty()) return BadArguments(cl.flashFile + ": " + problem);
        } catch (const FileError& e) {
            return BadArguments(e.what());
        }
    }
    const std::string deviceProblem = SerialDeviceProblem(request.device);
    if (!deviceProblem.empty()) return BadArguments(deviceProblem);
    request.operation = cl.action == CommandLine::Read    ? IspOptions::Operation::Read
                        : cl.action == CommandLine::Erase ? IspOptions::Operation::Erase
                        : cl.action == CommandLine::Unprotect ? IspOptions::Operation::Unprotect
                                                               : IspOptions::Operation::Flash;
    request.hexFile = cl.flashFile;
    request.readFile = cl.readFile;
    request.binary = cl.binary;
    request.address = cl.address;
    request.length = cl.length;
    request.goAddress = cl.goAddress;
    request.baud = cl.bootBaud;
    request.resetSequence = cl.resetSequence;
    request.retries = cl.retries;
    if (cl.monitor) {
        request.monitorOut = stdout;
        request.monitorBaud = cl.monitorBaud > 0 ? cl.monitorBaud : StoredBitRate(system);
    }
    request.verify = cl.verify;
    request.slow = cl.slow;
    request.go = !cl.noGo;
    request.timeoutS = cl.timeoutS;
    request.english = EnvironmentIsEnglish(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    std::setlocale(LC_ALL, "");  // the terminal's encoding for the texts
    // Ctrl+C, a polite kill and a hang-up end the run's waits; the run then
    // puts the lines back and the port is closed.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);  // a closed terminal ends the run as a kill does
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    // A closed reader of the progress (| head) must not kill a run that is
    // writing the chip: the lines are lost, the run goes on.
    signal(SIGPIPE, SIG_IGN);
    const int stopFd = signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
    // The bar is drawn within the terminal's width; plain lines elsewhere.
    int columns = 0;
    winsize size{};
    if (isatty(STDERR_FILENO) == 1 && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) columns = size.ws_col;
    const int status = RunFlash(request, stopFd, stderr, columns);
    if (stopFd >= 0) close(stopFd);
    if (status == kFlashBadArguments) std::fputs("Try 'velto --help' for more information.\n", stderr);
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    // Standard descriptors that were closed are held by /dev/null before
    // anything is opened: else a device would take number 2 and the texts
    // meant for standard error would go down the serial line.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDWR) != fd) return 1;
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
                                ProgramFolder(FileKind::Data, exe, writable, env), DefaultSocketPath(env))
                           .c_str(),
                       stdout);
            return 0;
        }
        case CommandLine::Flash:
        case CommandLine::Read:
        case CommandLine::Erase:
        case CommandLine::Unprotect: return Flash(cl, system);
        case CommandLine::Ctl: {
            signal(SIGPIPE, SIG_IGN);  // a window that closes the socket is told by the write's error
            auto env = [&system](const char* name) { return system.environment(name); };
            const int status =
                RunCtl(cl.socketPath.empty() ? DefaultSocketPath(env) : cl.socketPath, cl.ctlCommand, stdout, stderr);
            if (status == kCtlNoSocket) std::fputs("Try 'velto --help' for more information.\n", stderr);
            return status;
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
    const SignalClose closeOnSignal(form);  // a kill or a hang-up closes and saves as the close button does
    form.show();
    // The socket first: a script may wait for the port the command line opens.
    if (!cl.socketPath.empty()) RunHandler([&] { form.scriptSocket().startAt(cl.socketPath); });
    // Recording from the first byte the port brings.
    if (!cl.recordPath.empty()) RunHandler([&] { form.recorder().startTo(cl.recordPath); });
    if (!com.empty()) RunHandler([&] { form.serialPanel().openFromCommandLine(com, cl.baud); });
    return app.exec();
}
