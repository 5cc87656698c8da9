// tovchkap: the maker's application check. It remembers, per application,
// what the drivers have told it about that application (several image
// streams, batch separation) and answers what it knows about the calling
// application in one record.
#pragma once

#include <cstdint>

extern "C" {

// The application information record: 588 bytes, its size first. Every
// number is a 32-bit word in the machine's order.
struct TovAppInfoLayout {
  static constexpr uint32_t kSize = 588;
  static constexpr uint32_t kSizeAt = 0;
  static constexpr uint32_t kFlagsAt = 4;         // 0 from the caller, left as it is
  static constexpr uint32_t kProgramPathAt = 8;  // the program's full path, ends with a zero
  static constexpr uint32_t kProgramPathCapacity = 260;
  static constexpr uint32_t kProcessIdAt = 268;
  static constexpr uint32_t kMultiStreamAt = 272;
  static constexpr uint32_t kBatchSeparationAt = 276;
  static constexpr uint32_t kAcdWithholdAt = 548;  // automatic colour detection withheld
};

// The results, numbered as the system's error codes are.
enum : int32_t {
  TOVCHKAP_OK = 0,
  TOVCHKAP_INVALID_PARAMETER = 87,  // a null or wrongly sized record, or another process
  TOVCHKAP_NO_APPLICATION = 2,      // the calling program's file cannot be had
};

// Fills the record of `process` (0: the calling process) from what the
// settings of its program hold; the caller sets the size word.
typedef int32_t (*GetApplicationInformationAFn)(uint32_t process, void* record);
int32_t GetApplicationInformationA(uint32_t process, void* record);

// Remember for the calling program that it uses several image streams, or
// batch separation (the value as given; 0 forgets it).
typedef int32_t (*SetMultiStreamAppFn)(int32_t value);
int32_t SetMultiStreamApp(int32_t value);
typedef int32_t (*SetBatchSepAppFn)(int32_t value);
int32_t SetBatchSepApp(int32_t value);
}

// Where the settings of a program are kept: HKCU, this key followed by
// "\" and the program's file name, with the DWORD values below.
inline constexpr const char* kTovchkapSettingsKey = "SOFTWARE\\Torvi Electronics Inc.\\tovchkap";
inline constexpr const char* kTovchkapMultiStream = "MultiStream";
inline constexpr const char* kTovchkapBatchSeparation = "BatchSeparation";
inline constexpr const char* kTovchkapAcdWithhold = "AcdWithhold";
