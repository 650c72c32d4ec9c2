#pragma once
// Small files of the shapes the decoders once misread: PNG files of any
// colour type and depth (their image data in stored deflate blocks), icons
// whose entries are PNG streams, and 4-bit run-length bitmaps.  Shared by
// the codec tests and the fuzz cases; every byte is written here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/image/CostlyPictures.h"

namespace imagetest {

namespace misread {

using costly::Le16;
using costly::Le32;

inline void Be32(std::vector<uint8_t>& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

inline uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Length, name, data and the CRC of name and data.
inline void Chunk(std::vector<uint8_t>& file, const std::string& name, const std::vector<uint8_t>& data) {
  Be32(file, static_cast<uint32_t>(data.size()));
  const size_t from = file.size();
  file.insert(file.end(), name.begin(), name.end());
  file.insert(file.end(), data.begin(), data.end());
  Be32(file, Crc32(&file[from], file.size() - from));
}

// A zlib stream of stored blocks.
inline std::vector<uint8_t> Stored(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t n = data.size() - at < 65535 ? data.size() - at : 65535;
    z.push_back(at + n == data.size() ? 1 : 0);
    Le16(z, static_cast<uint32_t>(n));
    Le16(z, static_cast<uint32_t>(~n & 0xFFFF));
    z.insert(z.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < data.size());
  uint32_t a = 1, b = 0;
  for (uint8_t v : data) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  Be32(z, b << 16 | a);
  return z;
}

}  // namespace misread

struct PngChunkBytes {
  std::string name;
  std::vector<uint8_t> data;
};

// A PNG of `samples` (one value per sample, pixels in rows from the top,
// as many samples a pixel as the colour type has), packed at the bit depth
// with filter 0, Adam7-interlaced when asked; `chunks` go between IHDR and
// IDAT.
inline std::vector<uint8_t> BuiltPng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                                     const std::vector<uint32_t>& samples, const std::vector<PngChunkBytes>& chunks = {},
                                     bool interlaced = false) {
  const uint32_t channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  struct Pass {
    uint32_t x0, y0, dx, dy;
  };
  const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                              : std::vector<Pass>{{0, 0, 1, 1}};
  std::vector<uint8_t> raw;
  for (const Pass& p : passes) {
    if (p.x0 >= width) continue;
    for (uint32_t y = p.y0; y < height; y += p.dy) {
      raw.push_back(0);
      uint32_t bits = 0, filled = 0;
      for (uint32_t x = p.x0; x < width; x += p.dx)
        for (uint32_t c = 0; c < channels; ++c) {
          const uint32_t v = samples[(static_cast<size_t>(y) * width + x) * channels + c];
          if (bitDepth == 16) {
            raw.push_back(static_cast<uint8_t>(v >> 8));
            raw.push_back(static_cast<uint8_t>(v));
            continue;
          }
          bits = bits << bitDepth | (v & ((1u << bitDepth) - 1));
          filled += bitDepth;
          if (filled == 8) {
            raw.push_back(static_cast<uint8_t>(bits));
            bits = filled = 0;
          }
        }
      if (filled) raw.push_back(static_cast<uint8_t>(bits << (8 - filled)));
    }
  }
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  misread::Be32(ihdr, width);
  misread::Be32(ihdr, height);
  ihdr.insert(ihdr.end(), {bitDepth, colorType, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  misread::Chunk(file, "IHDR", ihdr);
  for (const PngChunkBytes& c : chunks) misread::Chunk(file, c.name, c.data);
  misread::Chunk(file, "IDAT", misread::Stored(raw));
  misread::Chunk(file, "IEND", {});
  return file;
}

// A 3 x 2 RGBA PNG: top row red, half-transparent green, clear blue;
// bottom row (10, 20, 30, 40), (200, 100, 50, 255), (1, 2, 3, 4).
inline std::vector<uint8_t> SmallRgbaPng() {
  return BuiltPng(3, 2, 8, 6, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 200, 100, 50, 255, 1, 2, 3, 4});
}

// One image of an icon file: the directory's width, height and bit count,
// and the image's bytes (a bitmap's info header, palette, pixels and mask,
// or a PNG stream).
struct IconImageBytes {
  uint8_t width, height;
  uint16_t bitCount;
  std::vector<uint8_t> data;
};

inline std::vector<uint8_t> IconOf(const std::vector<IconImageBytes>& images) {
  std::vector<uint8_t> b;
  misread::Le16(b, 0);
  misread::Le16(b, 1);
  misread::Le16(b, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const IconImageBytes& image : images) {
    b.insert(b.end(), {image.width, image.height, 0, 0});
    misread::Le16(b, 1);
    misread::Le16(b, image.bitCount);
    misread::Le32(b, static_cast<uint32_t>(image.data.size()));
    misread::Le32(b, offset);
    offset += static_cast<uint32_t>(image.data.size());
  }
  for (const IconImageBytes& image : images) b.insert(b.end(), image.data.begin(), image.data.end());
  return b;
}

// A 4-bit run-length bitmap file whose palette entry i is the grey i x 17,
// with the run-length codes as given.
inline std::vector<uint8_t> Rle4Bmp(int32_t width, int32_t height, const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> b = {'B', 'M'};
  const uint32_t offset = 14 + 40 + 64;
  misread::Le32(b, offset + static_cast<uint32_t>(codes.size()));
  misread::Le32(b, 0);
  misread::Le32(b, offset);
  misread::Le32(b, 40);
  misread::Le32(b, static_cast<uint32_t>(width));
  misread::Le32(b, static_cast<uint32_t>(height));
  misread::Le16(b, 1);
  misread::Le16(b, 4);
  misread::Le32(b, 2);
  misread::Le32(b, static_cast<uint32_t>(codes.size()));
  for (int i = 0; i < 4; ++i) misread::Le32(b, 0);
  for (uint8_t i = 0; i < 16; ++i) b.insert(b.end(), {static_cast<uint8_t>(i * 17), static_cast<uint8_t>(i * 17), static_cast<uint8_t>(i * 17), 0});
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

// A 9 x 4 run-length picture whose runs begin at odd and even pixels, after
// runs, literals and a delta (codes and expected indexes in the BMP test).
inline std::vector<uint8_t> OddStartRle4Codes() {
  return {
      // bottom row: 1 | 2 3 2 3 | 4 5 4 | 6
      1, 0x1F, 4, 0x23, 3, 0x45, 1, 0x60, 0, 0,
      // literal 7 8 9 (two bytes, no pad), then A B A B A from x = 3, then C
      0, 3, 0x78, 0x90, 5, 0xAB, 1, 0xCD, 0, 0,
      // E at x = 0, a delta of one byte to x = 3, then 1 2 1
      1, 0xE0, 0, 2, 2, 0, 3, 0x12, 0, 0,
      // top row: nine pixels 5 A 5 A 5 A 5 A 5 from x = 0, then the end
      9, 0x5A, 0, 1};
}

}  // namespace imagetest
