; The Windows installer: the licence, then for all users (under Program Files, as administrator) or
; for the current user alone (under %LOCALAPPDATA%\Programs, without administrator rights); the
; programs in one folder, a Start-menu entry for the window, Explorer's "用 Quillmark 重命名" entry for
; files and folders and a Send To entry, an uninstaller registered with Windows that takes all of it
; away. /S installs and uninstalls without asking; /CurrentUser or /AllUsers chooses without the page.
;   makensis -INPUTCHARSET UTF8 -DOUT_FILE=... -DCLI_EXE=... [-DWINDOW_EXE=...] -DICON=... -DLICENSE_FILE=...
;            quillmark.nsi
; A 64-bit installer for the 64-bit programs: it runs where they run, and under a Wine without 32-bit
; support.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
; The installed files get the time of installation; the installer holds none of the build's times,
; so two builds of one commit give the same installer.
SetDateSave off

; A user without administrator rights is not asked for them and installs for himself; an
; administrator may choose either.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Quillmark"
; An update goes where the last installation of the same kind went.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmark"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
; The uninstaller finds the kind of installation it belongs to.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmark"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include "MultiUser.nsh"
!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmark"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\quillmark.exe"
!define SHORTCUT "$SMPROGRAMS\Quillmark 5.0.lnk"
!define SEND_TO "$SENDTO\Quillmark 5.0.lnk"
; Explorer's context-menu entry, on files and on folders. It starts the window once per selected
; item (that is what "%1" means); the starts of one selection join one window (--explorer).
!define FILE_VERB_KEY "Software\Classes\*\shell\Quillmark"
!define FOLDER_VERB_KEY "Software\Classes\Directory\shell\Quillmark"
!define VERB_TEXT "用 Quillmark 重命名"

Name "Quillmark 5.0"
OutFile "${OUT_FILE}"
BrandingText "Quillmark 5.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!ifdef WINDOW_EXE
  !define MUI_FINISHPAGE_RUN
  !define MUI_FINISHPAGE_RUN_TEXT "运行 Quillmark 5.0"
  !define MUI_FINISHPAGE_RUN_FUNCTION RunAsUser
!endif
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "5.0.0.0"
VIFileVersion "5.0.0.0"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "Quillmark 5.0"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "Quillmark 5.0 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "Quillmark"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "Copyright (C) Quillmark"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "5.0"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "5.0"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

!ifdef WINDOW_EXE
; The installer runs elevated; started through Explorer the program runs as the signed-in user, so it
; cannot rename what the user could not.
Function RunAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\quillmark.exe"'
FunctionEnd
!endif

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

!macro Verb KEY
  WriteRegStr SHCTX "${KEY}" "" "${VERB_TEXT}"
  WriteRegStr SHCTX "${KEY}" "MUIVerb" "${VERB_TEXT}"
  WriteRegStr SHCTX "${KEY}" "Icon" "$INSTDIR\quillmark.exe,0"
  ; Any number of selected items, not only the first 15.
  WriteRegStr SHCTX "${KEY}" "MultiSelectModel" "Player"
  WriteRegStr SHCTX "${KEY}\command" "" '"$INSTDIR\quillmark.exe" --explorer "%1"'
!macroend

Section
  SetOutPath "$INSTDIR"
  File "/oname=quillmark-cli.exe" "${CLI_EXE}"
  File "/oname=LICENSE.txt" "${LICENSE_FILE}"
!ifdef WINDOW_EXE
  File "/oname=quillmark.exe" "${WINDOW_EXE}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\quillmark.exe"
  ; Send To hands every selected item to one start, as a drop onto the program does.
  CreateShortcut "${SEND_TO}" "$INSTDIR\quillmark.exe"
  !insertmacro Verb "${FILE_VERB_KEY}"
  !insertmacro Verb "${FOLDER_VERB_KEY}"
  ; Lets Win+R and "start quillmark" find the program.
  WriteRegStr SHCTX "${APP_PATHS_KEY}" "" "$INSTDIR\quillmark.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillmark.exe,0"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Quillmark 5.0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "5.0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Quillmark"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes only what the installer put there: a folder that still holds the user's own files stays.
Section "Uninstall"
  Delete "$INSTDIR\quillmark.exe"
  Delete "$INSTDIR\quillmark-cli.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  Delete "${SEND_TO}"
  DeleteRegKey SHCTX "${FILE_VERB_KEY}"
  DeleteRegKey SHCTX "${FOLDER_VERB_KEY}"
  DeleteRegKey SHCTX "${APP_PATHS_KEY}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The uninstaller runs as a copy of itself in %TEMP%, which cannot delete itself and would stay
  ; there until the next restart: a batch file removes it once it has ended (the deletion fails
  ; while it still runs), trying once a second for five minutes at most, then deletes itself. It
  ; works in %TEMP%, since no process's current folder can be removed, and shows no window.
  ${If} "$EXEDIR" != "$INSTDIR"
    SetOutPath "$TEMP"
    FileOpen $0 "$TEMP\quillmark-uninstall.cmd" w
    FileWrite $0 '@echo off$\r$\nset tries=0$\r$\n:again$\r$\ndel /f /q "$EXEDIR\$EXEFILE" 2>nul$\r$\n'
    FileWrite $0 'rd "$EXEDIR" 2>nul$\r$\nif not exist "$EXEDIR" goto done$\r$\nset /a tries+=1$\r$\n'
    FileWrite $0 'if %tries% geq 300 goto done$\r$\nping -n 2 127.0.0.1 >nul$\r$\ngoto again$\r$\n'
    FileWrite $0 ':done$\r$\ndel "%~f0"$\r$\n'
    FileClose $0
    ExecShell "" '"$SYSDIR\cmd.exe"' '/d /c "$TEMP\quillmark-uninstall.cmd"' SW_HIDE
  ${EndIf}
SectionEnd
