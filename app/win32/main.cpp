/*
 * Hands the process's arguments to the program and returns its exit code.
 */
#include <windows.h>

#include "app/win32/quillmark_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return quill::CQuillmarkApp().run(quill::commandLineArguments());
}
