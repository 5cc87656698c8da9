// The driver's doubly linked list of item pointers. The list owns its
// nodes only; the items stay with whoever owns them.
#pragma once

#include <cstdint>

struct CPtrNode {
  CPtrNode* pPrev = nullptr;
  CPtrNode* pNext = nullptr;
  void* pItem = nullptr;
};

class CPtrNodeList {
 public:
  CPtrNodeList() = default;
  ~CPtrNodeList() { RemoveAll(); }
  CPtrNodeList(const CPtrNodeList&) = delete;
  CPtrNodeList& operator=(const CPtrNodeList&) = delete;

  // Both return the item, or null when no node could be had (the list is
  // then as it was).
  void* AddHead(void* pItem);
  void* AddTail(void* pItem);

  // Unlinks and frees the node, joining its neighbours.
  void RemoveNode(CPtrNode* pNode);
  // The first node holding the item; null when none does.
  CPtrNode* FindItem(const void* pItem) const;
  // Frees every node.
  void RemoveAll();

  CPtrNode* GetHead() const { return m_pHead; }
  CPtrNode* GetTail() const { return m_pTail; }
  int32_t Count() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }

 private:
  CPtrNode* m_pHead = nullptr;
  CPtrNode* m_pTail = nullptr;
  int32_t m_nCount = 0;
};
