#include "app/qt/quillmark_app.h"

#include <QLibraryInfo>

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
    installChineseTranslations(m_qtTexts);
    setFont(dialogFont());
}

int CQuillmarkApp::run() {
    CQuillmarkDlg dialog;
    dialog.exec();
    return 0;
}

}  // namespace quill
