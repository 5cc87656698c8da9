// The light-curve measurement behind the wait dialog.
#include "ui/LightCurveJob.h"

#include <cstdint>

#include "Scanner/Scanner.h"
#include "adjust/LightCurveMeasure.h"
#include "platform/folders.h"
#include "ui/ToolApp.h"
#include "ui/messagebox.h"

int DokotaiMeasureProc(void* mode) {
  CScanner& scanner = GetScanner();
  DokotaiSteps steps;
  steps.adjustLamp = [&scanner] { return scanner.AdjustLampAnapro(); };
  // The person reads the request, does it and answers OK.
  steps.ask = [](const std::string& text) {
    ui::ShowMessageBox(0, text, std::nullopt, ui::MessageBoxStyle{});
  };
  const int32_t m = mode ? *static_cast<const int32_t*>(mode) : 0;
  return RunDokotaiMeasurement(scanner, m, steps, platform::FolderPath(platform::Folder::Temp)) ? 0 : 1;
}
