// Where the maker's files lie: the maker's folders under the program-files
// folder, and the driver's own folder among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Codes of the maker-folder lookup, numbered as the system's error codes.
enum : int32_t {
  MAKER_FOLDER_NO_KEY = 3,         // the key of the folders does not exist
  MAKER_FOLDER_BAD_KIND = 87,      // an unknown kind, or no buffer
  MAKER_FOLDER_TOO_LONG = 234,     // the folder does not fit the buffer
  MAKER_FOLDER_NOT_TEXT = -1,      // the value is not a string
};

// The maker's folders under the program-files folder.
enum MakerFolderKind : int {
  kMakerFolderRoot = 0,         // ".../Torvi Electronics/"
  kMakerFolderSharedFiles = 1,  // ".../Torvi Electronics/Shared Files/"
  kMakerFolderHelp = 2,         // ".../Torvi Electronics/Help/"
};

// Copies the folder of `kind`, ending in '/', into the buffer: 0, or the
// registry's error, or one of the codes above. A folder that does not fit
// whole is never cut: the buffer is then left empty.
int32_t GetMakerFolder(char* buffer, size_t capacity, int kind);

// The file title of the module that holds the driver's code: its file name
// without the extension ("VX2200A" for VX2200A.pxn). False when the path
// of the module cannot be had.
bool GetDriverModuleBaseName(std::string& name);

// The driver's own folder inside the maker's: the maker's folder and the
// driver module's file title, ending in '/'. 0, GetMakerFolder's error, or
// PIX_ERR_SOFTWARE when the module's path cannot be had.
int32_t GetDriverProgramFolder(std::string& folder);
