// The driver's doubly linked list of item pointers.
#include "TovClassLib/PtrNodeList.h"

#include <new>

// The node is complete before any link of the list changes, so a failed allocation needs no
// undoing.
void* CPtrNodeList::AddHead(void* pItem) {
  CPtrNode* node = new (std::nothrow) CPtrNode{nullptr, m_pHead, pItem};
  if (!node) return nullptr;
  if (m_pHead) m_pHead->pPrev = node;
  else m_pTail = node;
  m_pHead = node;
  ++m_nCount;
  return pItem;
}

void* CPtrNodeList::AddTail(void* pItem) {
  CPtrNode* node = new (std::nothrow) CPtrNode{m_pTail, nullptr, pItem};
  if (!node) return nullptr;
  if (m_pTail) m_pTail->pNext = node;
  else m_pHead = node;
  m_pTail = node;
  ++m_nCount;
  return pItem;
}

// The node must belong to this list, which is not checked; the caller's pointer to it is dead
// afterwards.
void CPtrNodeList::RemoveNode(CPtrNode* pNode) {
  if (!pNode) return;
  // A missing neighbour marks an end of the list, so removing a sole node sets both head and tail
  // to null.
  if (pNode->pPrev) pNode->pPrev->pNext = pNode->pNext;
  else m_pHead = pNode->pNext;
  if (pNode->pNext) pNode->pNext->pPrev = pNode->pPrev;
  else m_pTail = pNode->pPrev;
  delete pNode;
  --m_nCount;
}

// Compares addresses, not what the items hold.
CPtrNode* CPtrNodeList::FindItem(const void* pItem) const {
  for (CPtrNode* node = m_pHead; node; node = node->pNext)
    if (node->pItem == pItem) return node;
  return nullptr;
}

void CPtrNodeList::RemoveAll() {
  while (m_pHead) RemoveNode(m_pHead);
}
