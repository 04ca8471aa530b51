#include "app/commainform.h"
#include "app/errorbox.h"
#include "app/realplatform.h"
#include "link/linuxportsystem.h"
#include "link/qtserialcomponent.h"
#include "link/ttydevices.h"
#include "ui/dialogs.h"

int main(int argc, char** argv) {
    VeltoApplication app(argc, argv);
    RealClock clock;
    RealSystemInfo system;
    QtDialogs dialogs;
    QtSerialComponent serial(PortMapFilePath(system.exeFolder()));
    LinuxPortSystem ports(PortMapFilePath(system.exeFolder()), &serial);
    Platform platform;
    platform.ports = &ports;
    platform.serial = &serial;
    platform.dialogs = &dialogs;
    platform.clock = &clock;
    platform.system = &system;
    TForm1 form(platform);
    dialogs.setParent(&form);
    form.show();
    return app.exec();
}
