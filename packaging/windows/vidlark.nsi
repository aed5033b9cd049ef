; The per-user installer of the Windows application. Built by cmake/WindowsPackage.cmake with
;   makensis -WX -INPUTCHARSET UTF8 -DVERSION=x.y.z -DSTAGE=<folder of the shipped files>
;            -DNOTICES=<notices file name> -DOUTFILE=<installer> [-DICON=<ico>] vidlark.nsi
; It needs no administrator rights: everything goes into the user's own folders and registry.

Unicode true
; The 64-bit stub: the application is 64-bit only.
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS Win10
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include "webview2.nsh"

!define PRODUCT "Vidlark"
!define PROGRAM "vidlark.exe"
!define LOADER "WebView2Loader.dll"
!define UNINSTALLER "uninstall.exe"
; The data folders the application keeps under the user's AppData (roaming: settings, history,
; tools; local: the web view's profile).
!define APP_ID "app.vidlark.desktop"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; vidlark:// links (the browser extension's), handled for this user only.
!define SCHEME_KEY "Software\Classes\vidlark"
; 开机时启动 on Settings writes the product's value here; it must not outlive the program.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Held by the running application (one instance per user session).
!define INSTANCE_MUTEX "Local\${APP_ID}.instance"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
; The installer speaks the system's language where it is Chinese, English everywhere else:
; English comes first, so it is what a system in any other language gets.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString RUNNING ${LANG_ENGLISH} "Vidlark is running. Close Vidlark first, then click $\"Retry$\"."
LangString RUNNING ${LANG_SIMPCHINESE} "Vidlark 正在运行。请先关闭 Vidlark，再点击“重试”。"
LangString RUNTIME_MISSING ${LANG_ENGLISH} "Vidlark needs the Microsoft Edge WebView2 Runtime, but it was not found on this computer.$\r$\n$\r$\nDownload and install it from the address below before you start Vidlark:$\r$\n${WEBVIEW2_DOWNLOAD_PAGE}$\r$\n$\r$\nClick $\"OK$\" to open the download page."
LangString RUNTIME_MISSING ${LANG_SIMPCHINESE} "Vidlark 需要 Microsoft Edge WebView2 运行时，但在这台电脑上没有找到。$\r$\n$\r$\n请从以下地址下载并安装后再启动 Vidlark：$\r$\n${WEBVIEW2_DOWNLOAD_PAGE}$\r$\n$\r$\n点击“确定”打开下载页面。"
LangString DELETE_DATA ${LANG_ENGLISH} "Delete user data (settings, download history and downloaded tools)"
LangString DELETE_DATA ${LANG_SIMPCHINESE} "删除用户数据（设置、下载历史和已下载的工具）"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
!macro VersionKeys LANG DESCRIPTION
  VIAddVersionKey /LANG=${LANG} "ProductName" "${PRODUCT}"
  VIAddVersionKey /LANG=${LANG} "ProductVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANG} "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANG} "FileDescription" "${DESCRIPTION}"
  VIAddVersionKey /LANG=${LANG} "LegalCopyright" "MIT License"
!macroend
!insertmacro VersionKeys ${LANG_ENGLISH} "${PRODUCT} Setup"
!insertmacro VersionKeys ${LANG_SIMPCHINESE} "${PRODUCT} 安装程序"

; NSIS matches the exact language only; any Chinese (Traditional, Hong Kong, Singapore …)
; reads the Simplified texts rather than the English ones.
!macro ChooseLanguage
  System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
  IntOp $0 $0 & 0x3FF
  ${If} $0 == 0x04
    StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
  ${EndIf}
!macroend

; A running vidlark.exe cannot be replaced or removed: the user closes it first, or the
; installer ends (exit status 2) before it has touched anything.
!macro WaitUntilNotRunning
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r0'
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
!macroend

Function .onInit
  !insertmacro ChooseLanguage
  SetShellVarContext current
  !insertmacro WaitUntilNotRunning
FunctionEnd

Section "${PRODUCT}" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}/${PROGRAM}"
  File "${STAGE}/${LOADER}"
  File "${STAGE}/${NOTICES}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The link comes after "--": one that breaks out of its quotes is still read as addresses,
  ; never as an option.
  WriteRegStr HKCU "${SCHEME_KEY}" "" "URL:Vidlark"
  WriteRegStr HKCU "${SCHEME_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${SCHEME_KEY}\DefaultIcon" "" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${SCHEME_KEY}\shell\open\command" "" '"$INSTDIR\${PROGRAM}" -- "%1"'

  ; The application cannot show a window without the runtime; say so now, not at its first start.
  Call WebView2RuntimeInstalled
  Pop $0
  ${If} $0 == 0
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "$(RUNTIME_MISSING)" /SD IDCANCEL IDCANCEL +2
    ExecShell "open" "${WEBVIEW2_DOWNLOAD_PAGE}"
  ${EndIf}
SectionEnd

; Only the files this installer put there are removed: the folder may have been one the user
; chose, holding files of their own.
Section "un.${PRODUCT}" SectionUninstallProgram
  SectionIn RO
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\${LOADER}"
  Delete "$INSTDIR\${NOTICES}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SCHEME_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
SectionEnd

; Unselected unless the user ticks it, or passes /DELETEDATA to a silent uninstall.
Section /o "un.$(DELETE_DATA)" SectionUninstallData
  ${If} $APPDATA != ""
    RMDir /r "$APPDATA\${APP_ID}"
  ${EndIf}
  ${If} $LOCALAPPDATA != ""
    RMDir /r "$LOCALAPPDATA\${APP_ID}"
  ${EndIf}
SectionEnd

Function un.onInit
  !insertmacro ChooseLanguage
  SetShellVarContext current
  !insertmacro WaitUntilNotRunning
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DELETEDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionUninstallData}
  ${EndIf}
FunctionEnd
