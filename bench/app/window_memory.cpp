// The window with COUNT rows of FOLDER/IMG_0000000.jpg ..., added as the picker hands them over (one
// vector of paths, freed once the rows hold them), shown, with every new name and mark computed:
// quill_window_memory FOLDER COUNT REPORT. It writes its peak resident size (VmHWM, in kB) to the file
// REPORT: the system's count for a child (ru_maxrss) starts from the resident size of the process that
// started it, which a benchmark process with large lists already has.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "app/qt/quillmark_dlg.h"
#include "platform/file_name_encoding.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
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
        dlg.controller().openPaths(std::move(paths));  // as the picker's paths are handed over
    }
    while (dlg.controller().onIdle()) {
    }
    QApplication::processEvents();
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) std::ofstream(argv[3]) << std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return dlg.controller().fileList().rowCount() == std::strtoull(argv[2], nullptr, 10) ? 0 : 1;
}
