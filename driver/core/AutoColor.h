// Automatic colour detection's decision for one page: each side is scanned
// into a colour window and a bi-level window, the scanner tells whether the
// page is colour, and only the window whose image fits goes out.
#pragma once

#include <cstdint>

class SDK_DRIVERC;

class CAutoColor {
 public:
  // What the scanner said of the page.
  static constexpr int kUndecided = -1;
  static constexpr int kFailed = 0;
  static constexpr int kColour = 256;
  static constexpr int kMonochrome = 768;

  CAutoColor() { Reset(); }
  virtual ~CAutoColor() = default;
  CAutoColor(const CAutoColor&) = delete;
  CAutoColor& operator=(const CAutoColor&) = delete;

  // Keeps five words of page information that no step reads back.
  virtual void SetParameters(int32_t first, int32_t second, int32_t third, int32_t fourth,
                             int32_t fifth);
  // Forgets the page: undecided, nothing skipped or sent.
  virtual void Reset();
  // Whether the window now selected goes to the application.
  virtual bool SkipImageTransfer(SDK_DRIVERC& driver);
  // The page's decision, asked of the scanner once a page; a failed
  // question leaves kFailed and is thrown on.
  virtual int GetColorDecision(SDK_DRIVERC& driver);

  int Decision() const { return m_nDecision; }
  // A window of the page was dropped (the kit told to skip its image).
  bool Skipped() const { return m_bSkipSent; }
  void MarkSkipped() { m_bSkipSent = true; }
  // A window of the page went out: the page start of its other window
  // prepares nothing.
  bool Delivered() const { return m_bDelivered; }
  void MarkDelivered() { m_bDelivered = true; }
  // The page was scanned after its decision.
  bool Scanned() const { return m_bScanned; }
  void MarkScanned() { m_bScanned = true; }

  // The member block's pointer that holds the object.
  CAutoColor** m_ppOwner = nullptr;

 private:
  bool m_bSkipSent = false;
  bool m_bDelivered = false;
  int m_nDecision = kUndecided;
  int32_t m_nParameters[5] = {};
  bool m_bScanned = false;
};
