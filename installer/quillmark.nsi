; The Windows installer: the programs in one folder under Program Files, a Start-menu entry for the
; window, an uninstaller registered with Windows; /S installs and uninstalls without asking.
;   makensis -INPUTCHARSET UTF8 -DOUT_FILE=... -DCLI_EXE=... [-DWINDOW_EXE=...] -DICON=... -DLICENSE_FILE=...
;            quillmark.nsi
; A 64-bit installer for the 64-bit programs: it runs where they run, and under a Wine without 32-bit
; support.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmark"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\quillmark.exe"
!define SHORTCUT "$SMPROGRAMS\Quillmark 5.0.lnk"

Name "Quillmark 5.0"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\Quillmark"
; An update goes where the last installation went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Quillmark 5.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!ifdef WINDOW_EXE
  !define MUI_FINISHPAGE_RUN
  !define MUI_FINISHPAGE_RUN_TEXT "运行 Quillmark 5.0"
  !define MUI_FINISHPAGE_RUN_FUNCTION RunAsUser
!endif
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

; Installed for every user of the machine: the common Start menu.
!macro MachineWide
  SetShellVarContext all
!macroend

Function .onInit
  !insertmacro MachineWide
FunctionEnd

!ifdef WINDOW_EXE
; The installer runs elevated; started through Explorer the program runs as the signed-in user, so it
; cannot rename what the user could not.
Function RunAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\quillmark.exe"'
FunctionEnd
!endif

Function un.onInit
  !insertmacro MachineWide
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "/oname=quillmark-cli.exe" "${CLI_EXE}"
  File "/oname=LICENSE.txt" "${LICENSE_FILE}"
!ifdef WINDOW_EXE
  File "/oname=quillmark.exe" "${WINDOW_EXE}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\quillmark.exe"
  ; Lets Win+R and "start quillmark" find the program.
  WriteRegStr HKLM "${APP_PATHS_KEY}" "" "$INSTDIR\quillmark.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillmark.exe,0"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quillmark 5.0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "5.0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quillmark"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes only what the installer put there: a folder that still holds the user's own files stays.
Section "Uninstall"
  Delete "$INSTDIR\quillmark.exe"
  Delete "$INSTDIR\quillmark-cli.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKLM "${APP_PATHS_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
