// The program's access codes for the tests. They are kept nowhere in clear,
// the tests' copies included: each is rotated by thirteen letters.
#pragma once

#include <string>

namespace tooltest {

inline std::string Rot13(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return s;
}

// In the order the program tries them: three service codes, factory, checker, administrator.
inline const char* const kRotatedCodes[6] = {"cybire", "fnkghzcry", "uroehabf", "jboaryg", "tyvzcne", "qnahs"};

inline std::string ServiceCode() { return Rot13(kRotatedCodes[0]); }
inline std::string FactoryCode() { return Rot13(kRotatedCodes[3]); }
inline std::string CheckerCode() { return Rot13(kRotatedCodes[4]); }
inline std::string AdministratorCode() { return Rot13(kRotatedCodes[5]); }

}  // namespace tooltest
