#pragma once

#include <string>
#include <vector>

#include <QApplication>
#include <QTemporaryDir>
#include <QTranslator>

#include "app/core/command_line.h"

namespace quill {

// Loads Qt's own Simplified Chinese texts (standard buttons and dialogs) into the application.
bool installChineseTranslations(QTranslator& translator);

// The command line as the window takes it: arguments decoded losslessly from their bytes and every
// path made absolute against `currentDirectory` exactly as quillmark-cli makes its PATHs absolute.
WindowCommandLine readWindowCommandLine(const std::vector<std::string>& arguments);

// The program: answers --help and --version, otherwise opens the window with the paths listed.
// Without a display it says so in one line and ends with status 1.
int runQuillmark(int argc, char** argv);

// The application: sets up the texts and the font, runs the main window modally and ends the
// program when it closes. It keeps no settings; Qt itself is given no command line.
class CQuillmarkApp : public QApplication {
    Q_OBJECT

public:
    CQuillmarkApp(int& argc, char** argv);

    // Runs the window with `paths` (absolute) listed at start, as the add button would list them.
    int run(const std::vector<std::u16string>& paths = {});

private:
    QTranslator m_qtTexts;
    QTemporaryDir m_scratchSettings;
};

}  // namespace quill
