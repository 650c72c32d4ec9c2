#pragma once
// Small files that declare far more work than their bytes carry: a GIF of
// many screen-sized tiles with next to no data, an enhanced metafile whose
// bitmap records each declare a huge run-length bitmap, and a progressive
// JPEG whose one tiny scan is repeated thousands of times; and small files
// that declare big pictures: a JPEG-2000 code stream of empty packets, BMP
// files of a few pixels' data, PNM, PGX and Sun raster headers; a whole
// byte-encoded Sun raster, every 3 bytes of it 256 pixels; and whole
// pictures of one very long row.  Shared by
// the codec tests, the fuzz cases and the benchmarks; every byte is written
// here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagetest {

namespace costly {

inline void Le16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Le32(std::vector<uint8_t>& b, uint32_t v) {
  Le16(b, v);
  Le16(b, v >> 16);
}
inline void Be16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void Be32(std::vector<uint8_t>& b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v);
}
inline void Text(std::vector<uint8_t>& b, const char* text) {
  while (*text) b.push_back(static_cast<uint8_t>(*text++));
}
// Byte `index` of a fixed pattern.
inline uint8_t PatternByte(uint64_t index) { return static_cast<uint8_t>(index * 37 + 11); }
// `count` bytes of the pattern: the few pixels a short file holds.
inline void PatternBytes(std::vector<uint8_t>& b, int count) {
  for (int i = 0; i < count; ++i) b.push_back(PatternByte(static_cast<uint64_t>(i)));
}

}  // namespace costly

// A screen of `screen` x `screen` pixels without a global table, then
// `frames` frames of `side` x `side` at the top left corner, each with code
// size 2 and one data byte: a clear code and the end code.  No global table
// and a first frame smaller than the screen both ways: a tiled file.
inline std::vector<uint8_t> TiledGif(uint16_t screen, uint16_t side, int frames) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
  costly::Le16(b, screen);
  costly::Le16(b, screen);
  b.insert(b.end(), {0x00, 0x00, 0x00});
  for (int i = 0; i < frames; ++i) {
    b.push_back(0x2C);
    costly::Le16(b, 0);
    costly::Le16(b, 0);
    costly::Le16(b, side);
    costly::Le16(b, side);
    // No local table; code size 2; clear (4) and end (5) in 3 bits each.
    b.insert(b.end(), {0x00, 0x02, 0x01, 0x2C, 0x00});
  }
  b.push_back(0x3B);
  return b;
}

// An enhanced metafile of `picture` x `picture` pixels (a reference device
// of 96 dots per inch) with `records` StretchDIBits records, each drawing
// over the whole picture a `bitmap` x `bitmap` 8-bit run-length bitmap of
// one palette entry whose data is only the end-of-bitmap code "00 01".
inline std::vector<uint8_t> RunLengthMetafile(int32_t picture, int32_t bitmap, int records) {
  constexpr uint32_t kRecordSize = 8 + 72 + 40 + 4 + 4;
  std::vector<uint8_t> b;
  costly::Le32(b, 1);
  costly::Le32(b, 88);
  for (int32_t v : {0, 0, picture, picture}) costly::Le32(b, static_cast<uint32_t>(v));
  for (int32_t v : {0, 0, picture * 2540 / 96, picture * 2540 / 96}) costly::Le32(b, static_cast<uint32_t>(v));
  costly::Le32(b, 0x464D4520);
  costly::Le32(b, 0x10000);
  costly::Le32(b, 88 + kRecordSize * static_cast<uint32_t>(records) + 20);
  costly::Le32(b, static_cast<uint32_t>(records) + 2);
  costly::Le16(b, 1);
  costly::Le16(b, 0);
  for (uint32_t v : {0u, 0u, 0u, 960u, 960u, 254u, 254u}) costly::Le32(b, v);
  for (int r = 0; r < records; ++r) {
    costly::Le32(b, 81);
    costly::Le32(b, kRecordSize);
    // bounds, destination x, y, source x, y, width, height
    for (int32_t v : {0, 0, 0, 0, 0, 0, 0, 0, bitmap, bitmap}) costly::Le32(b, static_cast<uint32_t>(v));
    costly::Le32(b, 80);       // header at
    costly::Le32(b, 44);       // header and palette bytes
    costly::Le32(b, 124);      // bits at
    costly::Le32(b, 4);        // bits bytes
    costly::Le32(b, 0);        // usage: palette colours
    costly::Le32(b, 0x00CC0020);
    costly::Le32(b, static_cast<uint32_t>(picture));
    costly::Le32(b, static_cast<uint32_t>(picture));
    costly::Le32(b, 40);
    costly::Le32(b, static_cast<uint32_t>(bitmap));
    costly::Le32(b, static_cast<uint32_t>(bitmap));
    costly::Le16(b, 1);
    costly::Le16(b, 8);
    costly::Le32(b, 1);  // run-length, 8 bits
    costly::Le32(b, 2);
    costly::Le32(b, 0);
    costly::Le32(b, 0);
    costly::Le32(b, 1);  // one palette entry
    costly::Le32(b, 0);
    b.insert(b.end(), {0x00, 0x00, 0xFF, 0x00});  // red
    b.insert(b.end(), {0x00, 0x01, 0x00, 0x00});  // end of bitmap
  }
  for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) costly::Le32(b, v);
  return b;
}

// A progressive grey JPEG of `side` x `side` pixels: a first DC scan of all
// zero differences, then `acScans` times the same first AC scan (1 to 63),
// whose every block ends at once (runs of end-of-block).
inline std::vector<uint8_t> RepeatedScanJpeg(uint16_t side, int acScans) {
  std::vector<uint8_t> b = {0xFF, 0xD8};
  // Quantisation table 0: all ones.
  b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  b.insert(b.end(), 64, 0x01);
  // Progressive frame, one component of 1 x 1 sampling.
  b.insert(b.end(), {0xFF, 0xC2, 0x00, 0x0B, 0x08});
  costly::Be16(b, side);
  costly::Be16(b, side);
  b.insert(b.end(), {0x01, 0x01, 0x11, 0x00});
  // DC table 0: category 0 as the one-bit code 0.  AC table 0: the end-of-
  // block runs EOB0 to EOB14 (symbols 0x00, 0x10 .. 0xE0) as 4-bit codes
  // 0 to 14.
  b.insert(b.end(), {0xFF, 0xC4});
  costly::Be16(b, 2 + 17 + 1 + 17 + 15);
  b.insert(b.end(), {0x00, 1});
  b.insert(b.end(), 15, 0);
  b.push_back(0x00);
  b.insert(b.end(), {0x10, 0, 0, 0, 15});
  b.insert(b.end(), 12, 0);
  for (int r = 0; r <= 14; ++r) b.push_back(static_cast<uint8_t>(r << 4));

  const uint64_t perRow = (side + 7u) / 8u;
  const uint64_t blocks = perRow * perRow;
  // Entropy-coded bytes, most significant bit first, 0xFF stuffed, the last
  // byte filled with ones.
  struct Bits {
    std::vector<uint8_t>& out;
    uint32_t acc = 0;
    int n = 0;
    void Put(uint32_t value, int count) {
      for (int i = count - 1; i >= 0; --i) {
        acc = (acc << 1) | ((value >> i) & 1);
        if (++n == 8) Byte();
      }
    }
    void Byte() {
      out.push_back(static_cast<uint8_t>(acc));
      if (static_cast<uint8_t>(acc) == 0xFF) out.push_back(0x00);
      acc = 0;
      n = 0;
    }
    void Finish() {
      while (n != 0) Put(1, 1);
    }
  };
  b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00});
  {
    Bits bits{b};
    for (uint64_t i = 0; i < blocks; ++i) bits.Put(0, 1);
    bits.Finish();
  }
  std::vector<uint8_t> scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00};
  {
    Bits bits{scan};
    for (uint64_t left = blocks; left > 0;) {
      const uint32_t run = static_cast<uint32_t>(left < 32767 ? left : 32767);
      int r = 0;
      while ((run >> (r + 1)) != 0) ++r;
      bits.Put(static_cast<uint32_t>(r), 4);
      bits.Put(run - (1u << r), r);
      left -= run;
    }
    bits.Finish();
  }
  for (int i = 0; i < acScans; ++i) b.insert(b.end(), scan.begin(), scan.end());
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A JPEG-2000 code stream of `width` x `height` in `components` components
// of `precision` bits, one tile, 5 wavelet levels (reversible), one layer,
// whose every packet is empty (one zero byte): each sample decodes to the
// level shift, 2^(precision - 1) unsigned, 0 signed.
inline std::vector<uint8_t> EmptyPacketCodeStream(uint32_t width, uint32_t height, uint16_t components,
                                                  uint8_t precision, bool isSigned = false) {
  std::vector<uint8_t> b = {0xFF, 0x4F, 0xFF, 0x51};
  costly::Be16(b, 38 + 3u * components);
  costly::Be16(b, 0);
  for (uint32_t v : {width, height, 0u, 0u, width, height, 0u, 0u}) costly::Be32(b, v);
  costly::Be16(b, components);
  for (int i = 0; i < components; ++i)
    b.insert(b.end(), {static_cast<uint8_t>((precision - 1) | (isSigned ? 0x80 : 0)), 1, 1});
  // COD: no precincts, layer-resolution order, 1 layer, no colour
  // transform, 5 levels, 64 x 64 code blocks, the 5-3 wavelet.
  b.insert(b.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 5, 4, 4, 0, 1});
  // QCD: no quantisation, 2 guard bits, 16 sub-bands.
  b.insert(b.end(), {0xFF, 0x5C, 0, 19, 0x40});
  b.insert(b.end(), 16, 0x48);
  const uint32_t packets = 6u * components;
  b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0});
  costly::Be32(b, 12 + 2 + packets);
  b.insert(b.end(), {0, 1, 0xFF, 0x93});
  b.insert(b.end(), packets, 0x00);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A BMP of `width` x `height` (a negative height: rows from the top) of
// `bits` bits, no palette, whose pixel data is only `dataBytes` bytes of
// PatternBytes.
inline std::vector<uint8_t> ShortBmp(int32_t width, int32_t height, uint16_t bits, int dataBytes) {
  std::vector<uint8_t> b = {'B', 'M'};
  costly::Le32(b, 54u + static_cast<uint32_t>(dataBytes));
  costly::Le32(b, 0);
  costly::Le32(b, 54);
  costly::Le32(b, 40);
  costly::Le32(b, static_cast<uint32_t>(width));
  costly::Le32(b, static_cast<uint32_t>(height));
  costly::Le16(b, 1);
  costly::Le16(b, bits);
  for (int i = 0; i < 6; ++i) costly::Le32(b, 0);
  costly::PatternBytes(b, dataBytes);
  return b;
}

// A binary PNM header ("P5" grey or "P6" colour, maxval 255) of `width` x
// `height`, then `dataBytes` bytes of PatternBytes.
inline std::vector<uint8_t> ShortPnm(bool colour, uint32_t width, uint32_t height, int dataBytes) {
  std::vector<uint8_t> b;
  costly::Text(b, colour ? "P6\n" : "P5\n");
  costly::Text(b, (std::to_string(width) + " " + std::to_string(height) + "\n255\n").c_str());
  costly::PatternBytes(b, dataBytes);
  return b;
}

// A big-endian unsigned PGX header of `depth` bits and `width` x `height`,
// then `dataBytes` bytes of PatternBytes.
inline std::vector<uint8_t> ShortPgx(uint32_t depth, uint32_t width, uint32_t height, int dataBytes) {
  std::vector<uint8_t> b;
  costly::Text(b, ("PG ML + " + std::to_string(depth) + " " + std::to_string(width) + " " + std::to_string(height) +
                   "\n").c_str());
  costly::PatternBytes(b, dataBytes);
  return b;
}

// A Sun raster header of `width` x `height` of `depth` bits, of the
// standard (1) or byte-encoded (2) type, without a colour map, then
// `dataBytes` bytes of PatternBytes.
inline std::vector<uint8_t> ShortRas(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, int dataBytes) {
  std::vector<uint8_t> b;
  for (uint32_t v : {0x59A66A95u, width, height, depth, 0u, type, 0u, 0u}) costly::Be32(b, v);
  costly::PatternBytes(b, dataBytes);
  return b;
}

// A whole byte-encoded Sun raster of `width` x `height` (width even, so
// rows need no pad byte) in 8 bits: row y holds the value (y / 32) mod 256
// throughout, written as runs of up to 256 that go on across rows (3 bytes
// for every 256 pixels).  With `mapped`, a colour map of `mapEntries`
// entries gives value v the colour (v, 255 - v, v / 2); without, the values
// are greys.
inline std::vector<uint8_t> EncodedRas(uint32_t width, uint32_t height, bool mapped, uint32_t mapEntries = 256) {
  std::vector<uint8_t> b;
  for (uint32_t v : {0x59A66A95u, width, height, 8u, width * height, 2u, mapped ? 1u : 0u, mapped ? 3 * mapEntries : 0u})
    costly::Be32(b, v);
  if (mapped) {
    for (uint32_t i = 0; i < mapEntries; ++i) b.push_back(static_cast<uint8_t>(i));
    for (uint32_t i = 0; i < mapEntries; ++i) b.push_back(static_cast<uint8_t>(255 - i));
    for (uint32_t i = 0; i < mapEntries; ++i) b.push_back(static_cast<uint8_t>(i / 2));
  }
  const uint64_t band = 32ull * width;  // the pixels of one value
  for (uint32_t y = 0; y < height; y += 32) {
    const uint8_t value = static_cast<uint8_t>(y / 32);
    uint64_t left = std::min<uint64_t>(band, static_cast<uint64_t>(height - y) * width);
    while (left > 0) {
      const uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(left, 256));
      if (run < 3 && value != 0x80)
        b.insert(b.end(), run, value);
      else if (value == 0x80 && run == 1)
        b.insert(b.end(), {0x80, 0});
      else
        b.insert(b.end(), {0x80, static_cast<uint8_t>(run - 1), value});
      left -= run;
    }
  }
  return b;
}

// A whole one-row P4 of `width` pixels: its bytes are the pattern's.
inline std::vector<uint8_t> WideP4(uint32_t width) {
  std::vector<uint8_t> b;
  costly::Text(b, ("P4\n" + std::to_string(width) + " 1\n").c_str());
  costly::PatternBytes(b, static_cast<int>((width + 7) / 8));
  return b;
}

// A whole one-row 8-bit PGX of `width` pixels: its samples are the
// pattern's bytes.
inline std::vector<uint8_t> WidePgx(uint32_t width) {
  std::vector<uint8_t> b = ShortPgx(8, width, 1, 0);
  costly::PatternBytes(b, static_cast<int>(width));
  return b;
}

}  // namespace imagetest
