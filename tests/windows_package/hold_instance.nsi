; Holds the application's instance mutex as a running vidlark.exe does: writes "held" beside
; itself once it has it, and lets it go when a file "release" appears there (or after a minute).
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTFILE}"

!include LogicLib.nsh

Section
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "Local\app.vidlark.desktop.instance") p .r0'
  FileOpen $1 "$EXEDIR\held" w
  FileClose $1
  StrCpy $2 0
  ${Do}
    ${IfThen} ${FileExists} "$EXEDIR\release" ${|} ${Break} ${|}
    ${IfThen} $2 > 600 ${|} ${Break} ${|}
    Sleep 100
    IntOp $2 $2 + 1
  ${Loop}
  System::Call 'kernel32::CloseHandle(p r0)'
SectionEnd
