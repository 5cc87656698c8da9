// The ISIS messages an application sends to a driver, and the records
// their pointer argument carries.
#pragma once

#include <cstdint>

#include "kit/rat.h"

// The instance block an application keeps for one open driver.
struct PixInstance {
  void* driver = nullptr;  // the driver object, set by the open message
  uint32_t flags = 0;
};

// Driver messages. Open and close create and destroy the driver object;
// new, start and end driver initialise, start and end it.
enum : uint16_t {
  PIX_DRV_PERMS = 0x104,
  PIX_DRV_SETNEXT = 0x110,
  PIX_DRV_SET_DIALOG = 0x120,
  PIX_DRV_SET_MORE = 0x123,
  // The kit's request for one dialog resource of the driver by name
  // (pointer: the name), as the kit's own scan-area and configuration
  // requests show theirs; answered as PIX_DRV_SET_DIALOG is.
  PIX_DRV_SHOW_DIALOG = 0x129,
  PIX_DRV_SWAP_WINDOWS = 0x130,
  PIX_DRV_GET_STRING = 0x220,
  PIX_DRV_NDRIVER = 0x500,
  PIX_DRV_SDRIVER = 0x501,
  PIX_DRV_OPEN = 0x510,
  PIX_DRV_NSTACK = 0x511,
  PIX_DRV_NPAGE = 0x512,
  PIX_DRV_NZONE = 0x513,
  PIX_DRV_EDRIVER = 0x520,
  PIX_DRV_CLOSE = 0x530,
  PIX_DRV_ESTACK = 0x531,
  PIX_DRV_EPAGE = 0x532,
  PIX_DRV_EZONE = 0x533,
  PIX_DRV_DATA = 0x602,
  PIX_DRV_STACK = 0x604,
  PIX_DRV_SCANAHEADCLEAR = 0x606,
  PIX_DRV_SENDGAMMA = 0x607,
  PIX_DRV_READGAMMAFILE = 0x609,
  // value: the dither pattern tag's number; the pattern is read from a
  // file the person chooses.
  PIX_DRV_READDITHERFILE = 0x60A,
  // The connections the driver can open, one per message: value 0 starts
  // the listing over, any other value asks for the next; ptr: PixConnection.
  // The end of the list answers PIX_ERR_NOMORE.
  PIX_DRV_LIST_CONNECTION = 0x228,
};

// Tag and choice messages. The value carries the tag number in its low 16
// bits and an index in its high 16 bits: the value index for the tag
// messages, the choice index for the choice messages.
enum : uint16_t {
  PIX_TAG_GET_LONG = 0x310,      // ptr: long* answer; tag 0 walks the tag list
  PIX_TAG_GET_RATIONAL = 0x311,  // ptr: PixRational* answer
  PIX_TAG_GET_ASCII = 0x312,     // ptr: PixText* buffer
  PIX_TAG_GET_LENGTH = 0x314,    // ptr: long* answer
  PIX_TAG_GET_TWAIN = 0x315,     // the result is the TWAIN capability
  PIX_TAG_SET_ASCII = 0x320,     // ptr: const char* text
  PIX_TAG_SET_LONG = 0x321,      // ptr: const long* value
  PIX_TAG_SET_RATIONAL = 0x322,  // ptr: const PixRational* value
  PIX_TAG_SET_LENGTH = 0x323,    // ptr: const long* count
  PIX_TAG_GET_LONG_DEF = 0x330,
  PIX_TAG_GET_RATIONAL_DEF = 0x331,
  PIX_TAG_GET_ASCII_DEF = 0x332,
  PIX_TAG_GET_LENGTH_DEF = 0x333,
  PIX_TAG_SET_DEFAULT = 0x340,  // tag 0: every tag
  PIX_TAG_GET_TYPE = 0x342,     // ptr: long* answer
  PIX_TAG_SAVE_VALUE = 0x343,   // tag 0: every tag
  PIX_TAG_FLUSH_VALUE = 0x344,
  PIX_TAG_RESTORE_VALUE = 0x345,
  PIX_TAG_SAVE_FILE = 0x346,
  PIX_TAG_RESTORE_FILE = 0x347,
  PIX_TAG_SAVE_FILEEX = 0x348,
  PIX_TAG_RESTORE_FILEEX = 0x349,
  PIX_CHOICE_GET_COUNT = 0x410,     // ptr: int16_t* answer
  PIX_CHOICE_GET_LONG = 0x411,      // ptr: long* answer
  PIX_CHOICE_GET_RATIONAL = 0x412,  // ptr: PixRational* answer
  PIX_CHOICE_GET_ASCII = 0x413,     // ptr: PixText* buffer
  PIX_CHOICE_GET_ASCII_LEN = 0x414, // ptr: long* answer
  PIX_CHOICE_GET_FLAGS = 0x415,     // ptr: long* answer
};

// --- The application's side of a scan
// PIX_DRV_NSTACK starts the scan of a stack (batch); PIX_DRV_STACK (ptr:
// PixStack) waits for its next page; per page PIX_DRV_NPAGE, per window
// PIX_DRV_NZONE, PIX_DRV_DATA (ptr: PixData) until PIX_ERR_ENDZONE (or
// PIX_ERR_BATCHSEP: the zone ends a job), PIX_DRV_EZONE; then PIX_DRV_EPAGE
// and PIX_DRV_SETNEXT; PIX_DRV_ESTACK ends the stack. While a zone is open
// the tag get messages answer the zone's image tags. PIX_DRV_CANCEL and
// PIX_DRV_STOP ask a running scan to cancel, or to stop feeding after the
// sheet being scanned.
enum : uint16_t {
  PIX_DRV_CANCEL = 0x534,
  PIX_DRV_STOP = 0x535,
};

// PIX_DRV_STACK's answer.
struct PixStack {
  int32_t state;  // PIX_STACK_PAGE: a page follows; PIX_STACK_EMPTY: the stack ended
};
enum : int32_t { PIX_STACK_EMPTY = 1, PIX_STACK_PAGE = 2 };

// PIX_DRV_DATA: up to size bytes are copied into buffer; count tells how many.
struct PixData {
  void* buffer;
  uint32_t size;
  uint32_t count;
};

struct PixRational {
  int32_t numerator;
  int32_t denominator;
};

// A caller's text buffer: at most size - 1 characters and a zero are copied.
struct PixText {
  char* text;
  uint32_t size;
};

// PIX_TAG_SAVE_FILE and PIX_TAG_RESTORE_FILE (ptr: PixTagFile, or null for
// both defaults): the section and the settings file of a save or restore
// of every persistent tag. A null section is the driver's own, a null file
// the user's settings file. A file name without a folder names a file in
// the Windows folder: an application passes a full path for a file of its
// own.
struct PixTagFile {
  const char* section;
  const char* file;
};

// PIX_TAG_SAVE_FILEEX and PIX_TAG_RESTORE_FILEEX (ptr: PixTagSaveFileEx,
// PixTagRestoreFileEx): the application's callback, called once per key of
// the driver's tag walk, and its context. `first` is the driver's section
// name; a negative result stops the walk and becomes the message's error.
// The restore callback answers the number of characters placed in the
// buffer (at most size - 1 and a zero), `def` when it has no value.
using PixTagSaveProc = int32_t (*)(void* first, const char* key, const char* value,
                                   void* context);
using PixTagRestoreProc = int32_t (*)(void* first, const char* key, const char* def,
                                      char* buffer, uint32_t size, void* context);
struct PixTagSaveFileEx {
  PixTagSaveProc callback;
  void* context;
};
struct PixTagRestoreFileEx {
  PixTagRestoreProc callback;
  void* context;
};

// One listed connection: its name (what the driver opens) and its
// description (empty for most).
struct PixConnection {
  PixText name;
  PixText description;
};

inline uint32_t PixTagValue(uint16_t tag, uint16_t index = 0) {
  return static_cast<uint32_t>(index) << 16 | tag;
}

// The ISIS entry of the driver library.
extern "C" int32_t PixMain(PixInstance* instance, uint16_t message, uint32_t value, void* pointer);
using PixMainFn = int32_t (*)(PixInstance*, uint16_t, uint32_t, void*);
