#include "app/win32/quillmark_app.h"

#include <windows.h>
#include <commctrl.h>

#include "app/win32/quillmark_dlg.h"

namespace quill {

int CQuillmarkApp::run() {
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                 ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&classes);
    CQuillmarkDlg dialog;
    dialog.DoModal();
    return 0;
}

}  // namespace quill
