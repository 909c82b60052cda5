; Registers and starts hazeboard-service, the Windows counterpart of the Debian package's
; systemd unit: started at boot, as LocalService (no administrator rights while it runs),
; restarted after a crash, on 127.0.0.1:8765 only (no firewall prompt), reading the data
; folder under ProgramData. Part of the installer's main section, after the files.
ReadEnvStr $0 PROGRAMDATA
StrCmp $0 "" 0 +2
  StrCpy $0 "C:\ProgramData"
StrCpy $1 "$0\Hazeboard\data"
CreateDirectory "$1"
; The sample readings go only into a folder that holds no readings yet; the uninstall entry
; remembers it, so the uninstaller removes that file and never anyone else's.
FindFirst $2 $3 "$1\*.csv"
FindClose $2
StrCmp $3 "" 0 hazeboard_readings_there
  CopyFiles /SILENT "$INSTDIR\share\hazeboard-service\sample-readings.csv" "$1"
  WriteRegStr SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\Hazeboard" \
    "HazeboardSampleReadings" "$1\sample-readings.csv"
hazeboard_readings_there:
WriteRegStr SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\Hazeboard" \
  "HazeboardDataFolder" "$1"
; A registration left by an uninstall that did not finish would refuse the new one.
nsExec::ExecToLog '"$SYSDIR\net.exe" stop hazeboard-service'
Pop $2
nsExec::ExecToLog '"$SYSDIR\sc.exe" delete hazeboard-service'
Pop $2
nsExec::ExecToLog '"$SYSDIR\sc.exe" create hazeboard-service binPath= "\"$INSTDIR\bin\hazeboard-service.exe\" --windows-service --listen 127.0.0.1:8765 --data \"$1\"" start= auto obj= "NT AUTHORITY\LocalService" DisplayName= "Hazeboard 本地空气质量服务"'
Pop $2
StrCmp $2 "0" +2
  Abort "hazeboard-service could not be registered (sc create: $2)"
nsExec::ExecToLog '"$SYSDIR\sc.exe" description hazeboard-service "在本机 127.0.0.1:8765 为空气质量查询程序提供各城市的空气质量数据。"'
Pop $2
nsExec::ExecToLog '"$SYSDIR\sc.exe" failure hazeboard-service reset= 86400 actions= restart/5000/restart/5000/restart/60000'
Pop $2
nsExec::ExecToLog '"$SYSDIR\sc.exe" start hazeboard-service'
Pop $2
