; Stops and deletes hazeboard-service and removes what the installer put into the data folder:
; the sample readings, if it placed them, and the folders once empty. Readings files that
; someone else put there stay. Part of the uninstaller, before the installed files go.
; `net stop` waits until the service has stopped, so its program can be deleted.
nsExec::ExecToLog '"$SYSDIR\net.exe" stop hazeboard-service'
Pop $0
nsExec::ExecToLog '"$SYSDIR\sc.exe" delete hazeboard-service'
Pop $0
ReadRegStr $0 SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\Hazeboard" \
  "HazeboardSampleReadings"
StrCmp $0 "" +2
  Delete "$0"
ReadRegStr $0 SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\Hazeboard" \
  "HazeboardDataFolder"
StrCmp $0 "" hazeboard_data_done
  RMDir "$0"
  RMDir "$0\.."
hazeboard_data_done:
