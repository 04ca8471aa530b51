#include "app/commainform.h"
#include "app/errorbox.h"
#include "app/realservices.h"

int main(int argc, char** argv) {
    VeltoApplication app(argc, argv);
    RealServices services;
    TForm1 form(services.platform());
    services.dialogs.setParent(&form);
    form.show();
    return app.exec();
}
