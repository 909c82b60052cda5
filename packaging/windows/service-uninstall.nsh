; Stops hazeboard-service; on an uninstall (not an upgrade, which passes /UPGRADE) also deletes
; it, takes back LocalService's grant on each administrator's folder that the installer recorded,
; and removes the sample files the installer placed in the data folder, those still byte for
; byte as shipped, and the folders once empty. Every other file there stays, and the log says
; so. Part of the uninstaller, before the installed files go; waits first for a running window
; of this copy to close.
Push $INSTDIR
Call un.HazeboardWaitForProgram
${un.GetParameters} $0
ClearErrors
${un.GetOptions} $0 "/UPGRADE" $1
${If} ${Errors}
  StrCpy $9 0
${Else}
  StrCpy $9 1
${EndIf}
; `net stop` waits until the service has stopped, so its program can be deleted.
nsExec::ExecToLog '"$SYSDIR\net.exe" stop hazeboard-service'
Pop $0
${If} $9 == 0
  nsExec::ExecToLog '"$SYSDIR\sc.exe" delete hazeboard-service'
  Pop $0
  DeleteRegKey HKLM "${HAZEBOARD_PENDING_KEY}"
  DeleteRegKey /ifempty HKLM "Software\Hazeboard"
  ; LocalService's grant on each folder of the administrator's that the installer recorded.
  ReadRegStr $R0 SHCTX "${HAZEBOARD_UNINSTALL_KEY}" "HazeboardGrantedFolders"
  ${Do}
    Call un.HazeboardFirstFolder
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    ${If} ${FileExists} "$R1\*.*"
      Push $R1
      Call un.HazeboardIcaclsFolder
      Pop $1
      nsExec::ExecToLog '"$SYSDIR\icacls.exe" $1 /remove:g *S-1-5-19'
      Pop $1
      ${If} $1 == 0
        DetailPrint "已撤销安装程序授予本地服务的 $R1 写入权限。"
      ${Else}
        DetailPrint "未能撤销安装程序授予本地服务的 $R1 写入权限（icacls：$1）。"
      ${EndIf}
    ${EndIf}
  ${Loop}
  ReadRegStr $0 SHCTX "${HAZEBOARD_UNINSTALL_KEY}" "HazeboardDataFolder"
  ReadRegStr $1 SHCTX "${HAZEBOARD_UNINSTALL_KEY}" "HazeboardSamples"
  ${If} $0 != ""
    ${If} $1 == 1
      FindFirst $2 $3 "$INSTDIR\${HAZEBOARD_SAMPLES}\*.csv"
      ${DoWhile} $3 != ""
        ${If} ${FileExists} "$0\$3"
          StrCpy $R0 "$0\$3"
          StrCpy $R1 "$INSTDIR\${HAZEBOARD_SAMPLES}\$3"
          Call un.HazeboardSameBytes
          ${If} $R2 == 1
            Delete "$0\$3"
          ${EndIf}
        ${EndIf}
        FindNext $2 $3
      ${Loop}
      FindClose $2
    ${EndIf}
    StrCpy $4 0
    FindFirst $2 $3 "$0\*.*"
    ${DoWhile} $3 != ""
      ${If} $3 != "."
      ${AndIf} $3 != ".."
        DetailPrint "保留 $0\$3：不是安装程序放入的文件，或已被更改。"
        IntOp $4 $4 + 1
      ${EndIf}
      FindNext $2 $3
    ${Loop}
    FindClose $2
    ${If} $4 != 0
      MessageBox MB_OK|MB_ICONINFORMATION "数据文件夹 $0 中的 $4 个文件不是安装程序放入的（例如您自己的读数或下载的数据文件），或已被更改，因此保留。" /SD IDOK
    ${EndIf}
    RMDir "$0"
    RMDir "$0\.."
  ${EndIf}
${EndIf}
