; Registers and starts hazeboard-service, the Windows counterpart of the Debian package's
; systemd unit: started at boot, as LocalService (no administrator rights while it runs),
; restarted after a crash, on 127.0.0.1:8765 only (no firewall prompt), reading the data
; folder under ProgramData. An upgrade keeps the registration as the administrator left it.
; Part of the installer's main section, after the files; uses installer.nsh's functions.
; The data folder was chosen and granted before the installed copy went.
StrCpy $1 $HazeboardDefaultDataFolder
StrCpy $7 $HazeboardDataFolder
; The sample files go only into a folder that holds no readings yet, and only on a first
; install: an upgrade leaves the data folder exactly as it was. The record tells the
; uninstaller to compare them with the shipped copies before removing them.
${If} $HazeboardInstalled == ""
${AndIf} $7 == $1
  FindFirst $2 $3 "$1\*.csv"
  FindClose $2
  ${If} $3 == ""
    CopyFiles /SILENT "$INSTDIR\${HAZEBOARD_SAMPLES}\*.csv" "$1"
    StrCpy $HazeboardSamples 1
  ${EndIf}
${EndIf}
${If} $HazeboardSamples == 1
  WriteRegStr SHCTX "${HAZEBOARD_UNINSTALL_KEY}" "HazeboardSamples" "1"
${EndIf}
WriteRegStr SHCTX "${HAZEBOARD_UNINSTALL_KEY}" "HazeboardDataFolder" "$1"
${If} $HazeboardGranted != ""
  WriteRegStr SHCTX "${HAZEBOARD_UNINSTALL_KEY}" "HazeboardGrantedFolders" "$HazeboardGranted"
${EndIf}

; Made by the manager's own call, not sc: its command line reaches the registration as it is,
; with no second round of quoting rules to lose a backslash before a quote. A first install's is
; new; an upgrade's is the one it found, kept by the installed copy's uninstaller (the call then
; finds it there and changes nothing) or made anew when an older uninstaller deleted it.
${If} $HazeboardServiceStart == ""
  StrCpy $HazeboardServiceAccount "NT AUTHORITY\LocalService"
  StrCpy $HazeboardServiceArgs ' --windows-service --listen 127.0.0.1:8765 --data "$1"'
${EndIf}
StrCpy $5 '"$INSTDIR\bin\hazeboard-service.exe"$HazeboardServiceArgs'
System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 3) p .r2'
; Deleted while another program (the Services console, a monitoring tool) holds it open, the old
; registration stays, marked for deletion, until that one closes it: up to 30 s.
${For} $6 1 60
  StrCpy $3 $HazeboardServiceStart
  ${If} $3 == ""
    StrCpy $3 2
  ${EndIf}
  ; Own process (0x10), normal error control; changing its configuration, its rights (WRITE_DAC)
  ; and starting it.
  System::Call 'advapi32::CreateServiceW(p r2, w "hazeboard-service", w "Hazeboard 本地空气质量服务", i 0x40012, i 0x10, i r3, i 1, w r5, p 0, p 0, p 0, w "$HazeboardServiceAccount", p 0) p .r4 ?e'
  Pop $3
  ; ERROR_SERVICE_MARKED_FOR_DELETE
  ${If} $4 != 0
  ${OrIf} $3 != 1072
    ${Break}
  ${EndIf}
  Sleep 500
${Next}
${If} $4 == 0
  System::Call 'advapi32::CloseServiceHandle(p r2)'
  ${If} $3 == 1072
    Push "hazeboard-service 的旧注册已被删除，但另一个程序（例如“服务”控制台）仍打开着它，因此无法重新注册。请关闭“服务”控制台或其他打开该服务的程序，然后重新运行安装程序，服务会按原来的设置恢复。"
    Call HazeboardFail
  ${EndIf}
  ; ERROR_SERVICE_EXISTS: kept by the uninstaller of the installed copy, only the program's path
  ; may have moved.
  ${If} $3 != 1073
    Push "无法注册 hazeboard-service（错误 $3）。"
    Call HazeboardFail
  ${EndIf}
  ${If} $HazeboardRestore == 1
    ; Made by a run that stopped before giving it the key kept aside, or found as it was by one
    ; that stopped before removing anything: given that key, its start type and account.
    System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 1) p .r2'
    System::Call 'advapi32::OpenServiceW(p r2, w "hazeboard-service", i 0x40012) p .r4'
    StrCpy $3 0
    ${If} $4 != 0
      StrCpy $6 $HazeboardServiceStart
      System::Call 'advapi32::ChangeServiceConfigW(p r4, i -1, i r6, i -1, w r5, p 0, p 0, p 0, w "$HazeboardServiceAccount", w "", p 0) i .r3'
    ${EndIf}
    ${If} $3 == 0
      Push "无法恢复 hazeboard-service 的注册。原来的注册已保存，重新运行安装程序即可恢复。"
      Call HazeboardFail
    ${EndIf}
    Push $5
    Push $4
    Call HazeboardRestoreRegistration
    System::Call 'advapi32::CloseServiceHandle(p r4)'
    System::Call 'advapi32::CloseServiceHandle(p r2)'
  ${ElseIf} $HazeboardInstalled != $INSTDIR
    System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 1) p .r2'
    System::Call 'advapi32::OpenServiceW(p r2, w "hazeboard-service", i 2) p .r3'
    System::Call 'advapi32::ChangeServiceConfigW(p r3, i -1, i -1, i -1, w r5, p 0, p 0, p 0, p 0, p 0, p 0) i .r4'
    System::Call 'advapi32::CloseServiceHandle(p r3)'
    System::Call 'advapi32::CloseServiceHandle(p r2)'
    ${If} $4 == 0
      Push "无法更新 hazeboard-service 的程序路径。"
      Call HazeboardFail
    ${EndIf}
  ${EndIf}
${Else}
  ; Made anew for an upgrade: given back the whole key it had (every value and subkey), with the
  ; program's new path.
  ClearErrors
  ReadRegDWORD $3 HKLM "${HAZEBOARD_PENDING_REGISTRATION}" "Start"
  ${If} $HazeboardServiceStart != ""
  ${AndIfNot} ${Errors}
    Push $5
    Push $4
    Call HazeboardRestoreRegistration
  ${Else}
    nsExec::ExecToLog '"$SYSDIR\sc.exe" description hazeboard-service "在本机 127.0.0.1:8765 为空气质量查询程序提供各城市的空气质量数据。"'
    Pop $3
    nsExec::ExecToLog '"$SYSDIR\sc.exe" failure hazeboard-service reset= 86400 actions= restart/5000/restart/5000/restart/60000'
    Pop $3
  ${EndIf}
  System::Call 'advapi32::CloseServiceHandle(p r4)'
  System::Call 'advapi32::CloseServiceHandle(p r2)'
${EndIf}

; The archive's addresses, where the service reads them when its command line names none: a
; new one replaces the old, an empty one keeps it, "-" clears it.
${If} $HazeboardFeed == ""
  StrCpy $HazeboardFeed $HazeboardOldFeed
${EndIf}
${If} $HazeboardFeedStationList == ""
  StrCpy $HazeboardFeedStationList $HazeboardOldFeedStationList
${EndIf}
${If} $HazeboardFeed == "-"
  DeleteRegValue HKLM "${HAZEBOARD_SERVICE_KEY}\Parameters" "Feed"
${ElseIf} $HazeboardFeed != ""
  WriteRegStr HKLM "${HAZEBOARD_SERVICE_KEY}\Parameters" "Feed" $HazeboardFeed
${EndIf}
${If} $HazeboardFeedStationList == "-"
  DeleteRegValue HKLM "${HAZEBOARD_SERVICE_KEY}\Parameters" "FeedStationList"
${ElseIf} $HazeboardFeedStationList != ""
  WriteRegStr HKLM "${HAZEBOARD_SERVICE_KEY}\Parameters" "FeedStationList" $HazeboardFeedStationList
${EndIf}

; Registered as it was: what an upgrade kept of it aside is no longer needed.
DeleteRegKey HKLM "${HAZEBOARD_PENDING_KEY}"
DeleteRegKey /ifempty HKLM "Software\Hazeboard"

; Started when it is new or ran before the upgrade; one the administrator stopped or disabled
; stays so. Waits up to 30 s for it to run: a taken port ends its start at once.
${If} $HazeboardServiceStart == ""
${OrIf} $HazeboardServiceRunning == 1
  nsExec::ExecToLog '"$SYSDIR\sc.exe" start hazeboard-service'
  Pop $2
  ${For} $3 1 60
    Call HazeboardServiceState
    ${If} $HazeboardState == 4
    ${OrIf} $HazeboardState == 1
      ${Break}
    ${EndIf}
    Sleep 500
  ${Next}
  ${If} $HazeboardState != 4
    DetailPrint "hazeboard-service 未能启动。"
    MessageBox MB_OK|MB_ICONEXCLAMATION "空气质量查询已安装，但本地空气质量服务（hazeboard-service）未能启动。可能的原因：端口 127.0.0.1:8765 已被其他程序占用；服务不接受所设置的存档地址；服务无法写入数据文件夹 $1。可用命令 sc query hazeboard-service 查看其退出代码。服务已注册，问题解决后，它会在下次开机时自动启动，也可以在“服务”中启动它。" /SD IDOK
    SetErrorLevel ${HAZEBOARD_EXIT_SERVICE_NOT_RUNNING}
  ${EndIf}
${EndIf}
