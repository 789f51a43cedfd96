#include "app/qt/quillmark_app.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>

#include "app/qt/dialog_font.h"
#include "app/qt/quillmark_dlg.h"

namespace quill {

bool installChineseTranslations(QTranslator& translator) {
    if (!translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

CQuillmarkApp::CQuillmarkApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt's file dialog keeps a history in the user's settings. The program stores nothing between
    // runs, so whatever Qt writes goes to a folder that is removed when the program ends.
    if (m_scratchSettings.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_scratchSettings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_scratchSettings.path());
    }
    installChineseTranslations(m_qtTexts);
    // Dates and other texts that Qt's dialogs format follow the interface's language.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    setFont(dialogFont());
}

int CQuillmarkApp::run() {
    CQuillmarkDlg dialog;
    dialog.exec();
    return 0;
}

}  // namespace quill
