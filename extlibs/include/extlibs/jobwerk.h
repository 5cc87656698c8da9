// Jobwerk: the maker's job utility component. It keeps the jobs registered
// for the scanner's job buttons and hands them out as objects: a class
// object made by DllGetClassObject creates job lists, a job list loads the
// registered jobs of one job set and gives out its jobs as job items.
//
// Every object starts with a pointer to its table of operations; the first
// three are QueryInterface, AddRef and Release, the next four (3 to 6) are
// the dispatch operations, which this component does not implement.
// Results are 32-bit codes: 0 success, negative failure, and the positive
// JOBWERK_NO_SUCH_JOB for a job index that is not registered.
#pragma once

#include <cstdint>

extern "C" {

struct JobwerkGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

// A value handed out by name.
struct JobwerkVariant {
  uint16_t kind;  // JOBWERK_VALUE_*
  int32_t number;
  char text[256];  // ends with a zero
};

enum : uint16_t { JOBWERK_VALUE_EMPTY = 0, JOBWERK_VALUE_NUMBER = 3, JOBWERK_VALUE_TEXT = 8 };

enum : int32_t {
  JOBWERK_OK = 0,
  JOBWERK_NO_SUCH_JOB = 2,
  JOBWERK_NOT_IMPLEMENTED = static_cast<int32_t>(0x80004001),
  JOBWERK_NO_INTERFACE = static_cast<int32_t>(0x80004002),
  JOBWERK_POINTER = static_cast<int32_t>(0x80004003),
  JOBWERK_UNEXPECTED = static_cast<int32_t>(0x8000FFFF),  // the list is not loaded
  JOBWERK_NO_AGGREGATION = static_cast<int32_t>(0x80040110),
  JOBWERK_NO_CLASS = static_cast<int32_t>(0x80040111),
  JOBWERK_INVALID_ARGUMENT = static_cast<int32_t>(0x80070057),
  JOBWERK_NO_VALUE = static_cast<int32_t>(0x80070490),  // no value of that name
};

// Operations of the class object: 3 CreateInstance (outer, interface,
// object out), 4 LockServer (lock).
// Operations of a job list:
//   7  GetItem (index, item out): the registered job of that index, 1 up
//      to the capacity; JOBWERK_NO_SUCH_JOB when none is registered there.
//   8  GetCount (count out): the jobs loaded.
//   10 SelectSet (set): the job set Load reads, 0 the first (default 0).
//   11 GetSet (set out).
//   14 SetCapacity (jobs): the highest job index Load keeps, 1 to 99
//      (default 10).
//   15 GetCapacity (jobs out).
//   16 GetValue (name, value out): "RegistedJobNo0" .. "RegistedJobNo2",
//      the job index of job button 1 .. 3 as registered, and "Count".
//   18 Load (): reads the registered jobs of the set.
//   9, 12, 13, 17: not implemented.
// Operations of a job item: 7 GetValue (name, value out): "function id"
// (5 start, 6 stop, ...) and "name".
typedef int32_t (*DllGetClassObjectFn)(const JobwerkGuid* classId, const JobwerkGuid* interfaceId,
                                       void** object);
int32_t DllGetClassObject(const JobwerkGuid* classId, const JobwerkGuid* interfaceId,
                          void** object);
}

// The identifiers the component answers to.
inline constexpr JobwerkGuid kJobwerkClassId = {
    0x5F2A1C3F, 0xAF90, 0x4B08, {0x86, 0xC2, 0x29, 0x6F, 0x2D, 0xCA, 0xA5, 0x39}};
inline constexpr JobwerkGuid kJobwerkListId = {
    0xD27FCF1A, 0xDEB2, 0x4FFF, {0xA8, 0xB6, 0xFA, 0x50, 0x3A, 0x26, 0x80, 0x00}};
inline constexpr JobwerkGuid kJobwerkItemId = {
    0xD515F449, 0x31EE, 0x4D9D, {0x85, 0xD4, 0x8D, 0x71, 0xF2, 0x43, 0x91, 0xB0}};
inline constexpr JobwerkGuid kJobwerkUnknownId = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr JobwerkGuid kJobwerkClassFactoryId = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Where the registered jobs are kept: HKCU, this key followed by "\Set<n>"
// for job set n. The set's values "RegistedJobNo0" .. "RegistedJobNo2"
// (a DWORD or a text) name the job index of each job button; its subkeys
// "Job<index>" hold a job's DWORD "function id" and text "name".
inline constexpr const char* kJobwerkStoreKey = "SOFTWARE\\Torvi Electronics Inc.\\Jobwerk";
