#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTranslator>

namespace quill {

// Loads Qt's own Simplified Chinese texts (standard buttons and dialogs) into the application.
bool installChineseTranslations(QTranslator& translator);

// The application: sets up the texts and the font, runs the main window modally and ends the
// program when it closes. It reads no command line and keeps no settings.
class CQuillmarkApp : public QApplication {
    Q_OBJECT

public:
    CQuillmarkApp(int& argc, char** argv);

    int run();

private:
    QTranslator m_qtTexts;
    QTemporaryDir m_scratchSettings;
};

}  // namespace quill
