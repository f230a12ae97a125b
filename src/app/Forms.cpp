/*
 * Creates the program's windows through their global pointers, opens a key image named on the
 * command line and runs the event loop. The windows belong to a Forms object declared after the
 * application object, so they go first.
 */
#include "app/Forms.h"

#include <exception>

#include "app/U_archive.h"
#include "app/U_dat1.h"
#include "app/U_dat2.h"
#include "app/U_main.h"
#include "app/shims/TApplication.h"

namespace keydec {

Forms::Forms() {
    Form_Main = new TForm_Main;
    Form_Dat1 = new TForm_Dat1;
    Form_Dat2 = new TForm_Dat2;
    Form_Archive = new TForm_Archive;
}

Forms::~Forms() {
    delete Form_Archive;
    Form_Archive = nullptr;
    delete Form_Dat2;
    Form_Dat2 = nullptr;
    delete Form_Dat1;
    Form_Dat1 = nullptr;
    delete Form_Main;
    Form_Main = nullptr;
}

void StartProgram(const std::vector<std::string>& arguments) {
    Form_Main->Show();
    if (arguments.size() > 1) Form_Main->OpenImageFile(arguments[1]);
}

int RunProgram(int argc, char** argv) {
    TApplication application(argc, argv);
    try {
        Forms forms;
        StartProgram(TApplication::Arguments());
        TApplication::Run();
    } catch (const std::exception& e) {
        // An exception from StartProgram or Run has already destroyed the windows by unwinding.
        TApplication::ShowException(e.what());
    }
    return 0;
}

}  // namespace keydec
