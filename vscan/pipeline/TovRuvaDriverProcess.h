// The model's driver process: it also keeps the slant and paper-size
// results and measures the page's length from its pieces.
#pragma once

#include <cstdint>

#include "pipeline/TovDriverProcess.h"

class CTovRuvaDriverProcess : public CTovDriverProcess {
 public:
  using CTovDriverProcess::CTovDriverProcess;

  void Abort() override;
  int ReadSlantResult(void* buffer, uint32_t length);
  int ReadPaperSizeResult(void* buffer, uint32_t length);

  void OnImageStart(TovMsgPtr message) override;
  void OnImageData(TovMsgPtr message) override;
  void OnImageDone(TovMsgPtr message) override;
  void OnPointer(TovMsgPtr message) override;

 protected:
  CTovAutoPtr<CTovReadData> m_SlantResult[kSides];
  CTovAutoPtr<CTovReadData> m_PaperSizeResult;
  // Of the current page side, in window units.
  int32_t m_MeasuredLength = 0;
  bool m_SlantAdjusted[kSides] = {false, false};
};
