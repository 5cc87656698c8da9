// The owning pointer that messages, processes and filters hold their
// objects in: unlike a plain unique owner it can give its object away and
// still show it, so that a message keeps naming what a receiver took over.
#pragma once

#include <memory>

template <class T>
class CTovAutoPtr {
 public:
  CTovAutoPtr() = default;
  explicit CTovAutoPtr(std::unique_ptr<T> object) { Set(std::move(object)); }
  virtual ~CTovAutoPtr() { Release(); }
  CTovAutoPtr(const CTovAutoPtr&) = delete;
  CTovAutoPtr& operator=(const CTovAutoPtr&) = delete;

  // Deletes what it owns, then owns `object` (nothing when it is null).
  void Set(std::unique_ptr<T> object) {
    if (object && object.get() == m_pObject) {
      // Handing back the object it shows: only the ownership returns.
      m_bOwner = true;
      object.release();
      return;
    }
    Release();
    m_pObject = object.release();
    m_bOwner = m_pObject != nullptr;
  }
  // Deletes what it owns and shows nothing.
  void Release() {
    if (m_bOwner) delete m_pObject;
    m_pObject = nullptr;
    m_bOwner = false;
  }
  // The object for the taker to own; it stays visible through Get. Null
  // when this holder did not own it.
  std::unique_ptr<T> Take() {
    if (!m_bOwner) return nullptr;
    m_bOwner = false;
    return std::unique_ptr<T>(m_pObject);
  }

  T* Get() const { return m_pObject; }
  T* operator->() const { return m_pObject; }
  T& operator*() const { return *m_pObject; }
  bool IsOwner() const { return m_bOwner; }
  explicit operator bool() const { return m_pObject != nullptr; }

 private:
  bool m_bOwner = false;
  T* m_pObject = nullptr;
};
