#include "app/qt/quillmark_app.h"

int main(int argc, char** argv) {
    quill::CQuillmarkApp app(argc, argv);
    return app.run();
}
