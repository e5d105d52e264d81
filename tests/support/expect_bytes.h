// Byte-string expectations that print both sides in hex when they differ.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "text/numbers.h"

inline std::string ToHex(const std::string& bytes) { return pos::text::HexBytes(bytes); }

// Builds a byte string from a list of byte values: Bytes({0x1B, 0x40}).
inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

#define EXPECT_BYTES(actual, expected) \
  EXPECT_EQ(ToHex(actual), ToHex(expected))
#define ASSERT_BYTES(actual, expected) \
  ASSERT_EQ(ToHex(actual), ToHex(expected))
