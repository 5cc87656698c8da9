// The wait dialog: runs one operation on a worker thread and stays open,
// showing a message (blinking when asked), until the thread ends; then
// hands back the operation's result. The user cannot close it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ui/dialog.h"

class CWaitDialog : public ui::Dialog {
 public:
  using Operation = int (*)(void* argument);

  CWaitDialog();
  ~CWaitDialog() override;

  void SetMessage(const std::string& message, int blink) {
    m_message = message;
    m_blink = blink;
  }
  // The operation's result; -1 when the worker could not start or the
  // operation failed with a command error (shown in a box).
  int Run(Operation operation, void* argument);

  std::string m_message;
  int m_blink = 0;

 protected:
  void OnInit(intptr_t param) override;
  void OnTimer(uintptr_t timerId) override;
  void OnOk() override {}
  void OnCancel() override {}

 private:
  void Work(Operation operation, void* argument);

  // The window a command error's box belongs to, once there is one.
  ui::WindowId OwnerWhenShown();

  std::atomic<int> m_result{-1};
  std::atomic<bool> m_done{false};
  std::thread m_worker;
  std::mutex m_mutex;  // guards m_shown, m_owner
  std::condition_variable m_shownChanged;
  bool m_shown = false;  // the window was built, or will never be
  ui::WindowId m_owner = 0;
};
