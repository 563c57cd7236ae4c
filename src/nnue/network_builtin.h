// The network built into the program: the bytes of its file in nets/, turned into a
// source file by the build. Size 0 and an empty name for a build without one.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t NetworkBuiltinData[];
extern const size_t NetworkBuiltinSize;
extern const char NetworkBuiltinName[];
