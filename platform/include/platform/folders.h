// Where things live at run time: VX_HOME, its folders and the staged tree.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The folders a Windows machine would give through its registry and its
// special-folder queries, mapped below VX_HOME or onto the staged tree.
enum class Folder {
  Home,           // $VX_HOME itself
  Registry,       // $VX_HOME/registry: one file per hive
  Windows,        // $VX_HOME/Windows: settings files without a folder
  AppData,        // $VX_HOME/AppData
  CommonAppData,  // $VX_HOME/CommonAppData
  LocalAppData,   // $VX_HOME/LocalAppData
  Temp,           // $VX_HOME/Temp, private to the user (mode 0700)
  Devices,        // $VX_HOME/devices: the emulated devices' stores
  Run,            // $VX_HOME/run: sockets, shared memory, lock files
  ProgramFiles,   // <stage>/ProgramFiles
  CommonFiles,    // <stage>/CommonFiles
  StageBin,       // <stage>/bin
  StageLib,       // <stage>/lib
  System,         // <stage>/System32
};

// $VX_HOME, or ~/.local/share/vx2200a. Read from the environment on every
// call, so a test that points VX_HOME elsewhere takes effect at once.
std::filesystem::path VxHome();

// The root of the staged installation: $VX_PREFIX, or the tree this
// library was loaded from (its parent's parent: <stage>/lib/..).
std::filesystem::path StageRoot();

// The folder's path. The folders below VX_HOME are created when missing
// (Temp with mode 0700, and tightened to it when found looser); the staged
// tree is only reported. Empty when a folder cannot be created.
std::filesystem::path FolderPath(Folder folder);

// The folder's path as text with a trailing '/', the form the system
// appends file names to ("%s%s.LOG"). Empty when the folder is unavailable.
std::string FolderText(Folder folder);

}  // namespace platform
