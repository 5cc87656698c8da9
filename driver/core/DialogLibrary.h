// The records the driver hands to the maker's dialog library (its gamma and
// colour dialogs), the frame every one of its dialogs gets, and the
// library's colour dialog.
#pragma once

#include <cstdint>
#include <string>

#include "ui/types.h"

class SDK_DRIVERC;
class SDKDriverBaseC;

// The record every dialog of the maker's dialog library gets: its
// translation hooks, its help, a context for both and its title.
struct DialogFrameParams {
  uint32_t size;
  intptr_t (*initHook)(ui::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  int (*translate)(const char* english, char* buffer, int size, const void* context);
  int (*help)(ui::WindowId owner, const void* context);
  const void* context;
  uint32_t flags;
  uint32_t language;
  const char* title;
};

// The gamma dialog's record: one curve per channel of GammaColor.
struct GammaDialogParams {
  uint32_t size;  // the whole record; without E_DocumentTag up to documentFlag
  const DialogFrameParams* frame;
  int32_t channels;
  const char* const* names;
  int32_t levels;
  int32_t* const* tables;
  int32_t maxLevel;
  float* factors;
  float maxFactor;
  float minFactor;
  int32_t gammaOn;
  int32_t* useTable;  // 1: the curve is its table; 0: its factor
  const uint32_t* colours;
  int32_t documentFlag;
};

// The colour dialog's record: a colour and the tolerance around it.
struct ColorDialogParams {
  uint32_t size;
  const DialogFrameParams* frame;
  uint32_t colour;  // in and out
  int32_t reserved1[4];
  int32_t range;  // in and out
  int32_t minRange;
  int32_t maxRange;
  int32_t reserved2;
};

// The library's file, found by the shared-files search.
inline constexpr const char* kDialogLibrary = "rirodo.dll";

// The library's answers: OK, the user cancelled, a record it cannot use.
inline constexpr int kDialogLibraryOk = 0;
inline constexpr int kDialogLibraryCancelled = 1223;
inline constexpr int kDialogLibraryInvalidParameter = 87;

// A frame for one of the library's dialogs of this driver: the driver's
// translation hooks and help, `context` (which must outlive the dialog)
// for both, and the title.
struct DialogTextContext;
DialogFrameParams MakeDialogFrame(const DialogTextContext& context, uint32_t flags,
                                  const std::string& title);
// The library's answer as the driver's code: 0, PIX_ERR_CANCEL,
// PIX_ERR_NOTSUPPORTED for a record it could not use, PIX_ERR_SOFTWARE.
int DialogLibraryResult(int answer);

// The colour dialog of the library over `owner` (the title: the given one,
// or "Color Settings"): on OK the colour and tolerance it was given take
// the user's. 0; PIX_ERR_CANCEL also for a second call within a second;
// PIX_ERR_DIALOG_LIBRARY without the library or its dialog; else as
// DialogLibraryResult.
int ShowColorDialog(SDK_DRIVERC& driver, ui::WindowId owner, const char* title, long& colour,
                    long& range);
// The custom drop-out colour of one side (1 front, -1 back) in the colour
// dialog; the dialog's answer.
int OpenCustomDropoutDialog(SDK_DRIVERC& driver, long side);

extern "C" __attribute__((visibility("default"))) int SDKCustomDropoutFrontFunc(
    SDKDriverBaseC* driver, ui::WindowId button);
extern "C" __attribute__((visibility("default"))) int SDKCustomDropoutBackFunc(
    SDKDriverBaseC* driver, ui::WindowId button);
