#pragma once
// A GIF whose damaged data hides further frames, and a stream that counts
// the bytes a decoder reads: shared by the GIF codec's tests and the fuzz
// cases.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/ImageStream.h"

namespace imagetest {

// A stream over memory that counts every byte read from it.
class CountingStream : public CImageMemoryStream {
 public:
  CountingStream(const void* data, size_t size) : CImageMemoryStream(data, size) {}
  size_t Read(void* buffer, size_t size, size_t count) override {
    const size_t n = CImageMemoryStream::Read(buffer, size, count);
    read += n * size;
    return n;
  }
  int GetC() override {
    const int c = CImageMemoryStream::GetC();
    if (c >= 0) ++read;
    return c;
  }
  uint64_t read = 0;
};

// A screen of side x side pixels with a two-colour table, then `units`
// units of 253 bytes: a zero byte, an image introducer, a descriptor of the
// whole screen and code size 8, then one sub-block of 252 bytes that runs
// into the next unit, so that the sub-blocks of every unit's frame run on
// through every later unit.  Its codes: one above the next free slot (bad),
// then clear codes, then the next unit's first 12 bytes read as codes (all
// pixels).  Every frame has bad codes, which send the frame search back to
// the next unit's introducer, whose frame reads the rest of the file again.
// The last sub-block ends in one more introducer and descriptor, whose
// frame has no data.
inline std::vector<uint8_t> HiddenFramesGif(uint16_t side, size_t units) {
  const uint8_t low = static_cast<uint8_t>(side & 0xFF), high = static_cast<uint8_t>(side >> 8);
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', low, high, low, high, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  const std::vector<uint8_t> head = {0x00, 0x2C, 0, 0, 0, 0, low, high, low, high, 0x00, 0x08};
  std::vector<uint8_t> codes;
  uint32_t accumulator = 0;
  int bits = 0;
  auto put = [&](uint32_t code, int width) {
    accumulator |= code << bits;
    bits += width;
    while (bits >= 8) {
      codes.push_back(static_cast<uint8_t>(accumulator));
      accumulator >>= 8;
      bits -= 8;
    }
  };
  put(511, 9);
  for (int i = 0; i < 212; ++i) put(256, 9);
  put(0, 3);
  for (size_t unit = 0; unit < units; ++unit) {
    file.insert(file.end(), head.begin(), head.end());
    file.push_back(252);
    file.insert(file.end(), codes.begin(), codes.end());
  }
  file.insert(file.end(), head.begin(), head.end());
  file.push_back(0x00);
  file.push_back(0x3B);
  return file;
}

}  // namespace imagetest
