; Runs the installer's runtime check alone and writes its answer (1 or 0) to runtime-check.txt
; beside itself, so a test can try it against registry states of its own.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTFILE}"

!include "${PACKAGING}/webview2.nsh"

Section
  Call WebView2RuntimeInstalled
  Pop $0
  FileOpen $1 "$EXEDIR\runtime-check.txt" w
  FileWrite $1 $0
  FileClose $1
SectionEnd
