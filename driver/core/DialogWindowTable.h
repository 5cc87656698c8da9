// CDialogWindowTable: the driver's open dialogs, each window under the
// dialog number its start callback registered it with, so that help and
// the end of the driver can find them.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ui/types.h"

class SDK_DRIVERC;

class CDialogWindowTable {
 public:
  static constexpr size_t kEntries = 39;

  // Registers a window under a dialog number; false for a null window or
  // a full table. A window registered again takes the new number.
  bool Register(ui::WindowId window, int dialogId);
  // Removes the window's entry.
  void Unregister(ui::WindowId window);

  // The number registered for the window; 0 for a null or unknown window.
  int GetDialogId(ui::WindowId window) const;
  // The first window registered under the number; 0 when none.
  ui::WindowId GetWindow(int dialogId) const;
  bool IsOpen(int dialogId) const { return GetWindow(dialogId) != 0; }
  // Some dialog of the driver is registered.
  bool IsAnyOpen() const { return !Windows().empty(); }

  // A start callback's preparation of its window: to the front and onto
  // the desktop, its controls fixed, the panel told, and the window
  // registered under the id in the first free entry (id 0: prepared only).
  void OpenDialog(SDK_DRIVERC& driver, ui::WindowId window, int dialogId);
  // An exit's or cancel's release: with a window, that window's entries of
  // the id and every entry whose window has gone; without one, every
  // entry of the id.
  void CloseDialog(SDK_DRIVERC& driver, ui::WindowId window, int dialogId);
  // Sends a message to every registered window that still exists, or only
  // to those of one id; outside the lock, so that the windows may close.
  void SendToAll(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void SendToDialog(int dialogId, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // The window last registered with the extended dialog's id 4, until it
  // is released; one for the process.
  static ui::WindowId ExtendedDialogWindow();
  // Every registered window, taken under the lock so that a dialog that
  // unregisters while the caller works through them does no harm.
  std::vector<ui::WindowId> Windows() const {
    std::lock_guard guard(m_cs);
    std::vector<ui::WindowId> windows;
    for (const Entry& e : m_Entries)
      if (e.window) windows.push_back(e.window);
    return windows;
  }

 private:
  struct Entry {
    ui::WindowId window = 0;
    int dialogId = 0;
  };
  // Guards m_Entries.
  mutable std::mutex m_cs;
  std::array<Entry, kEntries> m_Entries{};
};
