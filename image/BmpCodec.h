#pragma once
// CBmpCodec: Windows and OS/2 bitmap files, with or without the 14-byte file
// header, in 1, 4, 8, 16, 24 and 32 bits, uncompressed, RLE8, RLE4 and
// 16- and 32-bit bit fields; writes uncompressed bitmaps.

#include "image/RasterImage.h"

class CBmpCodec : public CRasterImage {
 public:
  CBmpCodec() : CRasterImage(FormatBmp) {}

  bool DecodeStream(CImageStream* stream);
  bool EncodeStream(CImageStream* stream);

  // Reads and normalises an info header (12, 40, 64 or a larger Windows
  // header); false when it cannot be used.
  static bool ReadBitmapInfo(CImageStream* stream, BITMAPINFOHEADER* info);

  // The bit counts a bitmap's pixels may have: 1, 4, 8, 16, 24 and 32.
  static bool IsBitmapDepth(uint32_t bitCount);

  // Reads a colour table of `declared` entries (4 bytes each, or 3 after a
  // core header: blue, green, red) into the image's palette; entries beyond
  // the palette's room are read past.  The reserved bytes are cleared
  // unless `keepReserved`.
  static void ReadPalette(CImageStream* stream, CRasterImage& image, uint32_t declared, uint32_t entrySize,
                          bool keepReserved);

  // The masks of 16- or 32-bit pixels (red, green, blue): with compression
  // 3 the three that follow the info header, else 5-5-5 for 16 bits and the
  // red, green and blue bytes of a little-endian 0x00RRGGBB for 32.
  static void ReadBitfieldMasks(CImageStream* stream, uint32_t bitCount, uint32_t compression, uint32_t masks[3]);

  // Where masks put red, green and blue in a 32-bit pixel.
  class ThirtyTwoBitFields {
   public:
    // False when a mask is empty or not one run of bits.
    bool Set(const uint32_t masks[3]);
    // Blue, green and red of the little-endian pixel at `pixel`: the top 8
    // bits of each mask's value (a narrower value moved up to 8 bits).
    void Unpack(const uint8_t* pixel, uint8_t blueGreenRed[3]) const;
    // The bits any of the masks takes.
    uint32_t Taken() const { return taken_; }

   private:
    uint32_t shift_[3] = {};
    uint32_t bits_[3] = {};
    uint32_t taken_ = 0;
  };

  // 16-bit rows (each padded to 4 bytes, bottom first) read into the
  // image's 24-bit bitmap of their width and height and unpacked with the
  // masks; rows the stream does not hold stay as they were.
  static void ReadSixteenBitPixels(CImageStream* stream, CRasterImage& image, const uint32_t masks[3]);

 private:
  void DecodeRle8(CImageStream* stream);
  void DecodeRle4(CImageStream* stream);
};
