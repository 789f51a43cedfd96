#include "app/qt/quillmark_app.h"

int main(int, char** argv) {
    // The program reads no command line, Qt's own options included; only the program's name goes on.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    quill::CQuillmarkApp app(qtArgc, qtArgv);
    return app.run();
}
