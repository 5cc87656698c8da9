// A language file for the tag tests, read as the runtime reads the driver's
// own: "lang/<id>.txt" under the program folder, one "English<TAB>text"
// pair a line.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "kit/translate.h"
#include "test_support.h"

namespace tagtest {

// Writes `pairs` as the file of `language` under a scratch program folder,
// selects the language and has the runtime read the file while the
// folder is in place (the runtime reads a language's file once, at its
// first translation); the program folder is put back afterwards.
class TestLanguage {
 public:
  TestLanguage(int language, const std::string& pairs) {
    const std::filesystem::path file =
        stage_.path() / "ProgramFiles" / "Torvi Electronics" / "VX2200A" / "lang" /
        (std::to_string(language) + ".txt");
    std::filesystem::create_directories(file.parent_path());
    vxtest::WriteFile(file, pairs);
    std::optional<std::string> before;
    if (const char* prefix = std::getenv("VX_PREFIX")) before = prefix;
    ::setenv("VX_PREFIX", stage_.path().c_str(), 1);
    kit::SetCurrentLanguage(language);
    kit::TranslateText("");
    // A language whose texts another test of the same program set first
    // is never read from this file: say so instead of failing far away.
    const std::string first = pairs.substr(0, pairs.find('\n'));
    const std::size_t tab = first.find('\t');
    if (tab != std::string::npos && kit::TranslateText(first.substr(0, tab)) != first.substr(tab + 1))
      ADD_FAILURE() << "language " << language
                    << " was loaded before this test's file; give the test a language no other"
                       " test of its program uses";
    if (before)
      ::setenv("VX_PREFIX", before->c_str(), 1);
    else
      ::unsetenv("VX_PREFIX");
  }
  ~TestLanguage() { kit::SetCurrentLanguage(kit::kDefaultLanguage); }
  TestLanguage(const TestLanguage&) = delete;
  TestLanguage& operator=(const TestLanguage&) = delete;

 private:
  vxtest::ScratchDir stage_;
};

}  // namespace tagtest
