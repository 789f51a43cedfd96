#pragma once

#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <commdlg.h>

#include "picker/picker_state.h"

namespace quill {

// The file-and-folder picker: the explorer-style open dialog with a hook. The file-name and type rows
// are hidden, OK stands beside Cancel, and OK takes whatever is selected in the folder view, files and
// folders alike, as full paths in the view's order. It opens in the state's last folder.
class CSelectDialog {
public:
    CSelectDialog(HWND owner, PickerState& state);
    virtual ~CSelectDialog() = default;
    CSelectDialog(const CSelectDialog&) = delete;
    CSelectDialog& operator=(const CSelectDialog&) = delete;

    // IDOK when OK ended it with a selection (the picked paths are then in the state), IDCANCEL else.
    INT_PTR DoModal();

    // The folder shown; empty where the dialog can give none.
    std::u16string GetFolderPath() const;

    OPENFILENAMEW& GetOFN() { return m_ofn; }

    // The open dialog window while a picker runs, null otherwise: tests drive it by messages.
    static HWND openWindow();

protected:
    // Every folder the dialog opens, the first one included.
    virtual void OnFolderChange();
    // Once, when the dialog has created and arranged its controls.
    virtual void OnInitDone();
    // The dialog's own acceptance of a typed file name: always refused, only OK ends the dialog.
    virtual bool OnFileNameOK() { return true; }

private:
    static UINT_PTR CALLBACK hookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK okInterceptor(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    bool takeSelection(HWND dialog);
    void noteFolderShown();

    PickerState& m_state;
    OPENFILENAMEW m_ofn{};
    std::u16string m_initialFolder;
    std::vector<wchar_t> m_fileBuffer;
    HWND m_hook = nullptr;
    bool m_accepted = false;
};

// Runs the picker modally over `owner`: the picked paths, or nothing when it was cancelled.
std::optional<std::vector<std::u16string>> runSelectDialog(HWND owner, PickerState& state);

}  // namespace quill
