// The window with COUNT rows of FOLDER/IMG_0000000.jpg ..., added as the picker hands them over (one
// vector of paths, freed once the rows hold them), shown, with every new name and mark computed:
// quill_window_memory FOLDER COUNT. Its peak resident size is what window_memory_bench measures.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>

#include "app/qt/quillmark_dlg.h"
#include "platform/file_name_encoding.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quill::CQuillmarkDlg dlg;
    dlg.show();
    QApplication::processEvents();
    {
        const std::u16string folder = quill::platform::decodeFileName(std::string(argv[1]) + "/");
        const size_t count = std::strtoull(argv[2], nullptr, 10);
        std::vector<std::u16string> paths;
        paths.reserve(count);
        char name[32];
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "IMG_%07zu.jpg", i);
            paths.push_back(folder + quill::platform::decodeFileName(name));
        }
        dlg.controller().openPaths(paths);
    }
    while (dlg.controller().onIdle()) {
    }
    QApplication::processEvents();
    return dlg.controller().fileList().rowCount() == std::strtoull(argv[2], nullptr, 10) ? 0 : 1;
}
