// Windows of our own laid over dialog controls and drawn by the driver: the
// base class, the process-wide registry that routes their messages, the
// four lamps and the icon.
#pragma once

#include <atomic>
#include <cstdint>

#include "TovClassLib/PtrNodeList.h"
#include "ui/paint.h"
#include "ui/window.h"

// Lives on the heap and owns itself once attached: the registry destroys it
// when its window goes. Attach it through AttachLamp, AttachIcon or
// AttachSubclassWnd.
class CSubclassWnd {
 public:
  CSubclassWnd() = default;
  virtual ~CSubclassWnd() = default;
  CSubclassWnd(const CSubclassWnd&) = delete;
  CSubclassWnd& operator=(const CSubclassWnd&) = delete;

  // Installs the procedure on the own window, keeping the one it had.
  virtual void Subclass(ui::WindowProc proc);
  virtual void Unsubclass();
  // Covers the dialog's control with a window of our own: 1, or 0 with the
  // object destroyed.
  virtual int Attach(ui::WindowId hDialog, int nId);
  virtual intptr_t WndProc(ui::WindowId hWnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
  virtual void Paint(ui::WindowId hWnd, uintptr_t wParam, intptr_t lParam) = 0;
  virtual void GetBounds(ui::Rect& rect);
  // Left and top 0, right and bottom one beyond the window's size.
  virtual void GetRect(ui::WindowId hWnd, ui::Rect& rect);

  ui::WindowId Window() const { return m_hWnd; }
  ui::WindowId Control() const { return m_hControl; }
  int ControlId() const { return m_nId; }

 protected:
  ui::WindowId m_hWnd = 0;      // the own "STATIC" window
  ui::WindowId m_hControl = 0;  // the dialog control it covers
  ui::WindowId m_hDialog = 0;
  int m_nId = -1;
  ui::WindowProc m_PrevProc;
  ui::Rect m_Rect;
};

// Lamp types.
constexpr int kLampOn = 0;
constexpr int kLampOff = 1;
constexpr int kLampHalf = 2;
constexpr int kLampHalfGrey = 3;

class CLampWnd : public CSubclassWnd {
 public:
  explicit CLampWnd(int nType) : m_nType(nType) {}
  void Paint(ui::WindowId hWnd, uintptr_t wParam, intptr_t lParam) override;
  int Type() const { return m_nType; }

 private:
  int m_nType;
};

class CLampOnWnd : public CLampWnd {
 public:
  CLampOnWnd() : CLampWnd(kLampOn) {}
};
class CLampOffWnd : public CLampWnd {
 public:
  CLampOffWnd() : CLampWnd(kLampOff) {}
};
class CLampHalfWnd : public CLampWnd {
 public:
  CLampHalfWnd() : CLampWnd(kLampHalf) {}
};
class CLampHalfGreyWnd : public CLampWnd {
 public:
  CLampHalfGreyWnd() : CLampWnd(kLampHalfGrey) {}
};

// Shows an icon in the dialog control itself; its own window stays hidden.
class CIconWnd : public CSubclassWnd {
 public:
  CIconWnd() = default;
  // An owned icon is destroyed with the object.
  CIconWnd(ui::IconHandle hIcon, bool bOwned) : m_hIcon(hIcon), m_bOwned(bOwned) {}
  ~CIconWnd() override;
  int Attach(ui::WindowId hDialog, int nId) override;
  void Paint(ui::WindowId, uintptr_t, intptr_t) override {}

 private:
  ui::IconHandle m_hIcon = 0;
  bool m_bOwned = false;
};

class CSubclassRegistry {
 public:
  static CSubclassRegistry& Instance();
  // Finds the registered object of the window and forwards the message to
  // it (0 when none); registered windows are bound to their object
  // (ui::Subclass), so their own messages do not come this way.
  static intptr_t SharedWndProc(ui::WindowId hWnd, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

  void Register(CSubclassWnd* pWnd);
  // Unsubclasses, unlinks and destroys the object.
  void Unregister(CSubclassWnd* pWnd);
  bool Add(CSubclassWnd* pWnd);
  // Unlinks the entry of the object's window and destroys the object.
  void Remove(CSubclassWnd* pWnd);
  // The object of the first entry after `nSkip` entries whose window is
  // hWnd; null when none.
  CSubclassWnd* Find(ui::WindowId hWnd, int nSkip = 0);
  int32_t Count();

  CSubclassRegistry() = default;
  // At unload every window gets its own procedure back.
  ~CSubclassRegistry();

 private:
  void Lock();
  void Unlock();

  CPtrNodeList m_List;
  std::atomic<uint32_t> m_dwLock{0};
};

// Attaches a new lamp of the type (0 to 3) or an icon to the dialog's
// control: 1 on success, 0 otherwise.
int AttachLamp(ui::WindowId hDialog, int nId, int nType);
int AttachIcon(ui::WindowId hDialog, int nId, ui::IconHandle hIcon, bool bOwned);
