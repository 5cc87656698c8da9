// What nearly every test source includes, parsed once per test program in
// the sanitizer builds (see vx_test) instead of once per source.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
