// A list of tag values taken from the registry, to be written back to the
// same tags later (the exchange of two windows' settings).
#pragma once

#include <cstddef>
#include <list>
#include <string>

#include "kit/rat.h"

class SDKTagBaseC;

// One tag's value: only the member of the tag's value type is meaningful.
struct TagValueNode {
  SDKTagBaseC* tag = nullptr;
  long longValue = 0;
  SDKRatC ratValue{0, 1};
  std::string text;
};

// In insertion order; appending keeps a copy of the node.
class TagValueList {
 public:
  void Append(const TagValueNode& node) { m_Nodes.push_back(node); }
  size_t Count() const { return m_Nodes.size(); }
  std::list<TagValueNode>::const_iterator begin() const { return m_Nodes.begin(); }
  std::list<TagValueNode>::const_iterator end() const { return m_Nodes.end(); }

 private:
  std::list<TagValueNode> m_Nodes;
};
