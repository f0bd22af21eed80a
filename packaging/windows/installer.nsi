; The Windows installer of the quillon tools, one for each architecture:
; the x64 one installs 64-bit programs into Program Files, the x86 one
; 32-bit programs into Program Files (x86), side by side, each with its own
; entry in Apps & Features and its own Start-menu folder. It leaves PATH
; alone; its Start-menu folder has a command prompt with the programs on
; PATH for that window.
;
; An earlier install of the same architecture is removed first, by its
; own uninstaller, run silently: this installer's, and those of the
; earlier CPack-made installers (the per-architecture entry
; quillon-tools-ARCH, and the shared entry quillon-tools, whose programs
; are looked at to tell their architecture). The same version again is
; installed anew; an older version over a newer one asks first, and a
; silent install (/S) refuses it with exit status 2.
;
; Built by cmake/cpack-installer.cmake with makensis, which defines:
;   VERSION          the version shown (1.1.0~git20261219.055452.0123abc)
;   VERSION_NUMERIC  Windows' four numbers (1.1.0.0)
;   VERSION_ORDER    numbers that sort as the versions do (1.1.0.0.20261219.55452)
;   ARCH             x64 or x86
;   FILES            the generated list of files (files.nsh)
;   LICENSE_FILE     LICENSE.txt
;   OUTFILE          the installer to write
;   SIGN             where the release is signed: the command that signs a
;                    file in place (packaging/windows/sign.sh with its
;                    arguments), for the installer and its uninstaller
Unicode true
SetCompressor /SOLID lzma
SetDateSave off
ManifestSupportedOS all
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include x64.nsh
!include "${FILES}"

!define PRODUCT "quillon tools"
!define PUBLISHER "quillon tools developers"
!define KEY "quillon-tools-${ARCH}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KEY}"
!define PRODUCT_KEY "Software\${PUBLISHER}\${KEY}"
!define START_MENU "$SMPROGRAMS\${PRODUCT} (${ARCH})"
!if "${ARCH}" == "x64"
  !define MACHINE 34404 ; IMAGE_FILE_MACHINE_AMD64
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  !define MACHINE 332 ; IMAGE_FILE_MACHINE_I386
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif
InstallDirRegKey HKLM "${PRODUCT_KEY}" ""

Name "${PRODUCT} (${ARCH})"
OutFile "${OUTFILE}"
!ifdef SIGN
!finalize '${SIGN} "%1"'
!uninstfinalize '${SIGN} "%1"'
!endif
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_NUMERIC}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer (${ARCH})"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}. MIT License."

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The 64-bit registry and folders for the x64 installer, which is itself a
; 32-bit program.
!macro use_own_view
  !if "${ARCH}" == "x64"
    SetRegView 64
  !else
    SetRegView 32
  !endif
!macroend

; Runs the uninstaller of an earlier install, silently and in place, then
; removes what an older uninstaller may leave: the uninstaller itself, the
; simulated DLLs that old installers put beside the programs, and its
; folder when empty.
!macro remove_install UNINSTALLER FOLDER
  ${If} ${FileExists} "${UNINSTALLER}"
    ExecWait '"${UNINSTALLER}" /S _?=${FOLDER}'
    Delete "${UNINSTALLER}"
  ${EndIf}
  Delete "${FOLDER}\bin\quillon.dll"
  Delete "${FOLDER}\bin\quillon-vireo.dll"
  RMDir "${FOLDER}\bin"
  RMDir "${FOLDER}"
!macroend

; The machine type of a program's PE header, or 0.
Function machine_of
  Exch $0
  Push $1
  Push $2
  StrCpy $2 0
  ClearErrors
  FileOpen $1 $0 r
  ${IfNot} ${Errors}
    FileSeek $1 60
    FileReadWord $1 $2 ; e_lfanew, low half: headers lie in the first 64 KB
    IntOp $2 $2 + 4
    FileSeek $1 $2
    FileReadWord $1 $2
    FileClose $1
  ${EndIf}
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Var installed_version
Var old_folder

Function .onInit
  !insertmacro use_own_view
  ReadRegStr $installed_version HKLM "${UNINSTALL_KEY}" "VersionOrder"
  ${If} $installed_version != ""
    ${VersionCompare} "$installed_version" "${VERSION_ORDER}" $0
    ${If} $0 == 1
      ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
      IfSilent 0 +3
        SetErrorLevel 2
        Abort
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
        "${PRODUCT} $1, which is newer, is installed. Install ${VERSION} in its place?" IDYES +2
        Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Programs" sec_tools
  SectionIn RO
  !insertmacro use_own_view
  ; This installer's own earlier install.
  ReadRegStr $old_folder HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $old_folder != ""
    !insertmacro remove_install "$old_folder\Uninstall.exe" "$old_folder"
  ${EndIf}
  ; The CPack-made installers wrote into the 32-bit registry.
  SetRegView 32
  ReadRegStr $old_folder HKLM "Software\${PUBLISHER}\${KEY}" ""
  ${If} $old_folder != ""
    !insertmacro remove_install "$old_folder\Uninstall.exe" "$old_folder"
    DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KEY}"
    DeleteRegKey HKLM "Software\${PUBLISHER}\${KEY}"
  ${EndIf}
  ReadRegStr $old_folder HKLM "Software\${PUBLISHER}\quillon-tools" ""
  ${If} $old_folder != ""
    Push "$old_folder\bin\motorswitch.exe"
    Call machine_of
    Pop $0
    ${If} $0 == ${MACHINE}
      !insertmacro remove_install "$old_folder\Uninstall.exe" "$old_folder"
      DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\quillon-tools"
      DeleteRegKey HKLM "Software\${PUBLISHER}\quillon-tools"
    ${EndIf}
  ${EndIf}
  DeleteRegKey /ifempty HKLM "Software\${PUBLISHER}"
  !insertmacro use_own_view

  !insertmacro install_tools
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  SetShellVarContext all
  CreateDirectory "${START_MENU}"
  ; The command prompt starts in the user's own folder, where a call
  ; record can be written, with the programs on PATH for that window.
  CreateShortCut "${START_MENU}\${PRODUCT} command prompt.lnk" "$SYSDIR\cmd.exe" \
    '/k "set "PATH=$INSTDIR\bin;%PATH%" && cd /d "%USERPROFILE%""'
  CreateShortCut "${START_MENU}\README.lnk" "$INSTDIR\README.txt"
  CreateShortCut "${START_MENU}\Uninstall.lnk" "$INSTDIR\Uninstall.exe"

  WriteRegStr HKLM "${PRODUCT_KEY}" "" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (${ARCH})"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "VersionOrder" "${VERSION_ORDER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\motorswitch.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Simulated adapters (quillon-sim)" sec_sim
  !insertmacro install_sim
SectionEnd

Section /o "Development files" sec_dev
  !insertmacro install_dev
SectionEnd

; Its size, once every chosen part is in place.
Section "-size"
  !insertmacro use_own_view
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${sec_tools} "motorswitch and vireoboot, their manuals and documents"
  !insertmacro MUI_DESCRIPTION_TEXT ${sec_sim} \
    "quillon-sim COMMAND runs a command on simulated tape and vireo adapters. The programs themselves always use the platform's DLLs."
  !insertmacro MUI_DESCRIPTION_TEXT ${sec_dev} "Headers, import libraries, CMake package and pkg-config files"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  !insertmacro use_own_view
FunctionEnd

Section "Uninstall"
  !insertmacro uninstall_files
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "${START_MENU}\${PRODUCT} command prompt.lnk"
  Delete "${START_MENU}\README.lnk"
  Delete "${START_MENU}\Uninstall.lnk"
  RMDir "${START_MENU}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${PRODUCT_KEY}"
  DeleteRegKey /ifempty HKLM "Software\${PUBLISHER}"
SectionEnd
