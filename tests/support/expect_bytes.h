// Byte-string expectations that print both sides in hex when they differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

inline std::string ToHex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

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
