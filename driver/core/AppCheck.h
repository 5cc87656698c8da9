// The bridge to the maker's application-check library: the driver tells it
// when the calling application uses several image streams or batch
// separation, and asks it once, at driver start, about that application.
// The library is optional; without it every call has its fallback answer.
#pragma once

#include <cstdint>

struct ApplicationInformation;

inline constexpr const char* kAppCheckLibrary = "tovchkap.dll";

// The library's exports, bound by name. The first argument of the
// information request is 0: the calling process.
using GetApplicationInformationProc = int32_t (*)(uint32_t process, void* record);
using SetMultiStreamAppProc = int32_t (*)(int32_t value);
using SetBatchSepAppProc = int32_t (*)(int32_t value);

// Clears the record, sets its size word and lets the library fill it;
// returns the library's answer, -1 when the library or its export is
// missing. The library is freed again.
int32_t CallGetApplicationInformation(ApplicationInformation& record);

// Tell the library that the application uses several image streams, or
// batch separation. Each loads the library and leaves it loaded; the
// answer is the library's, or the loader's error number when the library
// or the export is missing.
int32_t CallSetMultiStreamApp(int32_t value);
int32_t CallSetBatchSepApp(int32_t value);
