// rirodo: the maker's colour and gamma dialog library, as far as the
// driver binds it: the gamma and colour dialogs, and the conversions
// between a packed colour and hue, saturation and value that its colour
// dialogs use.
#pragma once

#include <cstdint>

#include "ui/types.h"

extern "C" {

// A packed colour is 0x00BBGGRR. Hue is in degrees, 0..359 (0 for a grey);
// saturation and value are 0..255.

// Splits a colour into hue, saturation and value. Returns 0, or -1 for a
// null output (nothing is written then).
typedef int (*ColorRGBtoHSVFn)(uint32_t color, int* hue, int* saturation, int* value);
int ColorRGBtoHSV(uint32_t color, int* hue, int* saturation, int* value);

// Builds the colour of a hue, saturation and value. Returns 0, or -1 for a
// null output or a value out of its range (nothing is written then).
typedef int (*ColorHSVtoRGBFn)(int hue, int saturation, int value, uint32_t* color);
int ColorHSVtoRGB(int hue, int saturation, int value, uint32_t* color);

// --- The dialogs. Each answers 0 (OK), 1223 (the user cancelled) or 87 (a
// record it cannot use); the records' "in and out" fields are written
// only on OK.
inline constexpr int kRirodoOk = 0;
inline constexpr int kRirodoCancelled = 1223;
inline constexpr int kRirodoInvalidParameter = 87;

// What every dialog of the library gets from its caller: a hook that
// translates the dialog as it opens (called with the dialog and the
// message 0x110 once its controls exist), the translation of one text
// (English text, buffer, its size, the context: the translation's length;
// with a null buffer the length + 1 a caller needs), the help of the
// dialog (owner, context) and the title.
typedef intptr_t (*RirodoInitHook)(ui::WindowId window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam);
typedef int (*RirodoTranslateFn)(const char* english, char* buffer, int size, const void* context);
typedef int (*RirodoHelpFn)(ui::WindowId owner, const void* context);
struct DialogFrameParams {
  uint32_t size;  // sizeof(DialogFrameParams)
  RirodoInitHook initHook;
  RirodoTranslateFn translate;
  RirodoHelpFn help;
  const void* context;  // handed to translate and help as it is
  uint32_t flags;
  uint32_t language;
  const char* title;  // translated
};

// The gamma dialog's record: n curves (channels), each a table of
// `levels` entries of 0..maxLevel, a factor and the choice between them.
struct GammaDialogParams {
  uint32_t size;  // sizeof(GammaDialogParams), or offsetof(.., documentFlag)
  const DialogFrameParams* frame;
  int32_t channels;
  const char* const* names;  // channels names
  int32_t levels;            // 256
  int32_t* const* tables;    // in and out: channels tables of `levels` entries
  int32_t maxLevel;          // 255
  float* factors;            // in and out
  float maxFactor;
  float minFactor;
  int32_t gammaOn;   // in and out: 1 custom curves on
  int32_t* useTable; // in and out: per channel 1 the table, 0 the factor
  const uint32_t* colours;  // per channel 0x00BBGGRR, for its curve
  int32_t documentFlag;
};
typedef int (*ShowGammaDialogAFn)(ui::WindowId owner, GammaDialogParams* params,
                                  const char* faceName, int points);
int ShowGammaDialogA(ui::WindowId owner, GammaDialogParams* params, const char* faceName,
                     int points);

// The colour dialog's record: a colour and the tolerance around it.
struct ColorDialogParams {
  uint32_t size;  // sizeof(ColorDialogParams)
  const DialogFrameParams* frame;
  uint32_t colour;  // in and out: 0x00BBGGRR
  int32_t reserved1[4];
  int32_t range;  // in and out: minRange..maxRange
  int32_t minRange;
  int32_t maxRange;
  int32_t reserved2;
};
typedef int (*ShowColorDialogAFn)(ui::WindowId owner, ColorDialogParams* params,
                                  const char* faceName, int points);
int ShowColorDialogA(ui::WindowId owner, ColorDialogParams* params, const char* faceName,
                     int points);
}
