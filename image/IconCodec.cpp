/*
 * Reads one image out of an icon or cursor file and writes single-image icon files. Decoding
 * checks the six-byte header and reads the whole directory. It follows the chosen entry's offset
 * and either hands a PNG stream to the PNG codec or reads a BMP-style info header, palette and
 * pixels through CBmpCodec's helpers. The AND mask then becomes an alpha plane, a transparent
 * colour or a transparent palette index. Encoding writes the header, one directory entry and the
 * info header as one block, then the palette, the pixels and a mask built from alpha, palette
 * alpha and the transparent colour.
 */
#include "image/IconCodec.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/BmpCodec.h"
#include "image/ByteOrder.h"
#include "image/ImageStream.h"
#include "image/PngCodec.h"

namespace {

using image::Le16;
using image::Le32;
using image::PutLe16;
using image::PutLe32;

// Bytes per directory entry: width and height bytes at 0 and 1, the entry's data size at 8 and its
// data offset at 12.
constexpr size_t kDirectoryEntry = 16;

// Icon writers may store an image as a whole PNG stream instead of a bitmap.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

bool CIconCodec::DecodeStream(CImageStream* stream) {
  if (!stream) return false;
  // Directory offsets count from this position, so an icon that begins partway into a stream still
  // resolves its entries.
  const int64_t start = stream->Tell();
  uint8_t head[6];
  if (stream->Read(head, 6, 1) != 1) return false;
  const uint16_t kind = Le16(head + 2);
  // The first word must be 0 and the type 1 or 2; anything else is refused before the directory is
  // read.
  if (Le16(head) != 0 || (kind != 1 && kind != 2)) return false;
  const uint16_t count = Le16(head + 4);
  info.frameCount = count;
  std::vector<uint8_t> directory(static_cast<size_t>(count) * kDirectoryEntry);
  if (count && stream->Read(directory.data(), kDirectoryEntry, count) != count) return false;
  // A file with a count of 0 fails here, as does any frame index outside the directory.
  if (info.frameIndex < 0 || info.frameIndex >= count) return false;
  const uint8_t* entry = &directory[static_cast<size_t>(info.frameIndex) * kDirectoryEntry];
  // The bitmap's size comes from the directory's bytes; the info header's own width only sizes the
  // plain pixel read below.
  const uint32_t width = entry[0];
  const uint32_t height = entry[1];
  const uint32_t entrySize = Le32(entry + 8);
  const int64_t at = start + Le32(entry + 12);
  if (!stream->Seek(at, 0)) return false;
  uint8_t raw[40];
  if (stream->Read(raw, 8, 1) != 1) return false;
  // Only the 8 bytes read so far decide PNG or bitmap; the PNG path seeks back to `at` itself, so
  // the consumed signature does no harm.
  if (std::memcmp(raw, kPngSignature, sizeof kPngSignature) == 0) return DecodePngEntry(stream, at);
  if (stream->Read(raw + 8, 32, 1) != 1) return false;
  // The entry's bitmap is laid out as a BMP file's: bit-field masks right
  // after the info header, then the colour table, then the pixels.
  const uint16_t bitCount = Le16(raw + 14);
  const uint32_t compression = Le32(raw + 16);
  const uint32_t imageSize = Le32(raw + 20);
  const uint32_t colorsUsed = Le32(raw + 32);
  if (!CBmpCodec::IsBitmapDepth(bitCount)) {
    SetError("Error reading BMP info");
    return false;
  }
  if (!Create(width, height, bitCount, FormatIcon)) return false;
  // Run-length data are no icon's; bit fields only in 16 and 32 bits.
  const bool bitFields = compression == 3 && (bitCount == 16 || bitCount == 32);
  if (compression != 0 && !bitFields) {
    SetError(bitCount <= 8 ? "compression type not supported" : "unknown compression");
    return false;
  }
  uint32_t masks[3] = {};
  if (bitCount == 16 || bitCount == 32) CBmpCodec::ReadBitfieldMasks(stream, bitCount, compression, masks);
  // 32 bits: the colours where the masks put them, the alpha in the fourth
  // byte, which no mask may take.
  CBmpCodec::ThirtyTwoBitFields fields;
  if (bitCount == 32 && (!fields.Set(masks) || (fields.Taken() & 0xFF000000u) != 0)) {
    SetError("unknown compression");
    return false;
  }
  // As many entries as the colours-used field gives, 2^bits when it is 0
  // (none for deeper bitmaps); those beyond the palette's room are read
  // past.  A table that does not fit in the entry's data is no table.
  const uint32_t declared = colorsUsed ? colorsUsed : bitCount <= 8 ? 1u << bitCount : 0;
  // Example: 8 bits with colours-used 0 declares 256 entries, so the entry must hold at least 40 +
  // 1024 = 1064 bytes, 12 more with bit fields. The 64-bit sum keeps a huge colours-used value
  // from wrapping past the check.
  if (40 + (bitFields ? 12u : 0u) + uint64_t{declared} * 4 > entrySize) {
    SetError("Error reading BMP info");
    return false;
  }
  CBmpCodec::ReadPalette(stream, *this, declared, 4, true);
  const size_t pixelCount = static_cast<size_t>(width) * height;
  if (bitCount == 16) {
    CBmpCodec::ReadSixteenBitPixels(stream, *this, masks);
  } else if (bitCount > 24) {
    // 32-bit rows are read whole; each pixel's first bytes go through the masks into the 24-bit
    // bitmap and its fourth byte into the alpha plane at the same row and column.
    std::vector<uint8_t> colour(pixelCount * 4);
    stream->Read(colour.data(), 1, colour.size());
    if (!CreateAlpha()) return false;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = &colour[(static_cast<size_t>(y) * width + x) * 4];
        fields.Unpack(p, GetBits(0) + static_cast<size_t>(y) * info.rowBytes + 3 * x);
        alpha[static_cast<size_t>(y) * width + x] = p[3];
      }
  } else {
    // A size field of 0 means the rows as laid out; never more than the
    // bitmap made from the directory holds.
    uint64_t declared = imageSize ? imageSize : (static_cast<uint64_t>(Le32(raw + 4)) * bitCount + 31) / 32 * 4 * height;
    stream->Read(GetBits(0), 1, static_cast<size_t>(declared < header.biSizeImage ? declared : header.biSizeImage));
  }

  // Mask rows hold 1 bit per pixel padded to 4 bytes: widths 1 to 32 give 4 bytes, width 33 gives
  // 8.
  const uint32_t maskRow = (width + 31) / 32 * 4;
  std::vector<uint8_t> mask(static_cast<size_t>(maskRow) * height);
  // No mask bytes at all leaves the image as read; a short mask leaves its unread bytes zero, and
  // zero bits are never treated as masked.
  if (stream->Read(mask.data(), 1, mask.size()) == 0) return true;
  bool allSet = true;
  for (uint8_t b : mask) allSet = allSet && b == 0xFF;
  // A mask with every bit set takes this path instead of getting an alpha plane.
  if (allSet) {
    info.transparentIndex = 0;
    Negative();
    return true;
  }
  // Remembers an alpha plane from the 32-bit path, so a mask that hides nothing does not delete
  // it.
  const bool hadAlpha = alpha != nullptr;
  if (!CreateAlpha()) return false;
  // Bit 7 of a byte is the leftmost pixel: x = 9 reads bit 6 of byte 1 of row y.
  auto masked = [&](uint32_t x, uint32_t y) { return (mask[static_cast<size_t>(y) * maskRow + (x >> 3)] >> (7 - (x & 7))) & 1; };
  bool anyMasked = false;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (masked(x, y)) {
        alpha[static_cast<size_t>(y) * width + x] = 0;
        anyMasked = true;
      }
  if (!anyMasked && !hadAlpha) DeleteAlpha();
  // For 24 bits, if every masked pixel holds the same stored colour, that colour becomes the
  // transparent colour and the alpha plane is dropped; one differing pixel keeps the alpha plane.
  // `same` starts false when nothing was masked.
  if (bitCount == 24) {
    bool same = anyMasked;
    bool first = true;
    RGBQUAD colour{};
    for (uint32_t y = 0; same && y < height; ++y)
      for (uint32_t x = 0; same && x < width; ++x) {
        if (!masked(x, y)) continue;
        RGBQUAD c = StoredColor(x, y);
        if (first) {
          colour = c;
          first = false;
        } else if (std::memcmp(&c, &colour, 4) != 0) {
          same = false;
        }
      }
    if (same) {
      SetTransparentColor(colour);
      info.transparentIndex = 0;
      DeleteAlpha();
    }
  } else if (bitCount <= 8) {
    // For palette images the lowest index no pixel uses becomes the transparent index and every
    // masked pixel is repainted with it; when all indexes are in use the alpha plane is kept
    // instead.
    bool used[256] = {};
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) used[GetPixelIndexUnchecked(x, y)] = true;
    uint32_t unused = 0;
    while (unused < GetNumColors() && used[unused]) ++unused;
    if (unused < GetNumColors()) {
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
          if (masked(x, y)) SetPixelIndex(x, y, static_cast<uint8_t>(unused));
      if (anyMasked) info.transparentIndex = static_cast<int32_t>(unused);
      DeleteAlpha();
    }
  }
  return true;
}

// The entry's PNG stream decodes as the PNG file would on its own: its size,
// depth, palette, alpha and transparency come from the PNG, not from the
// directory.  A damaged stream fails with the PNG decoder's text.
bool CIconCodec::DecodePngEntry(CImageStream* stream, int64_t at) {
  if (!stream->Seek(at, 0)) return false;
  CPngCodec png;
  png.CopyInfoFrom(*this);
  if (!png.DecodeStream(stream)) {
    SetError(png.GetLastError());
    return false;
  }
  // The directory's count is kept across TakeFrom and restored with the format type, so the result
  // reports the icon's entries rather than what the PNG decode left.
  const int32_t frameCount = info.frameCount;
  if (!TakeFrom(png)) return false;
  info.formatType = FormatIcon;
  info.frameCount = frameCount;
  return true;
}

bool CIconCodec::EncodeStream(CImageStream* stream) {
  // A non-zero result from CheckEncodable refuses the encode.
  if (CheckEncodable(stream)) return false;
  const uint32_t width = GetWidth();
  const uint32_t height = GetHeight();
  // The directory stores width and height in one byte each, so 256 and above are refused.
  if (width >= 256 || height >= 256) {
    SetError("Can't save this image as icon");
    return false;
  }
  // A 24-bit picture with an alpha plane is written as 32-bit rows whose fourth byte is the alpha;
  // everything else keeps its own depth and stored bytes.
  const bool asThirtyTwo = GetBpp() == 24 && alpha;
  const uint32_t bitCount = asThirtyTwo ? 32 : GetBpp();
  const uint32_t maskRow = (width + 31) / 32 * 4;
  const uint32_t maskSize = height * maskRow;
  const uint32_t colourSize = asThirtyTwo ? width * height * 4 : header.biSizeImage;

  // One block: the 6-byte file header, the single 16-byte directory entry at 6, and the 40-byte
  // info header at 22, zero except the fields set below.
  uint8_t head[22 + 40] = {};
  PutLe16(head + 2, 1);
  PutLe16(head + 4, 1);
  head[6] = static_cast<uint8_t>(width);
  head[7] = static_cast<uint8_t>(height);
  // One byte only: a 256-colour palette stores 0 here.
  head[8] = static_cast<uint8_t>(GetNumColors());
  PutLe16(head + 12, bitCount);
  // Example: a 32 x 32 24-bit picture with alpha gives 4096 colour bytes, no palette, 32 mask rows
  // of 4 bytes = 128, plus 40: 4264.
  PutLe32(head + 14, colourSize + GetPaletteSize() + maskSize + 40);
  PutLe32(head + 18, 22);
  uint8_t* bmp = head + 22;
  PutLe32(bmp, 40);
  PutLe32(bmp + 4, width);
  // The info header's height counts the colour rows and the mask rows together, hence double.
  PutLe32(bmp + 8, height * 2);
  PutLe16(bmp + 12, 1);
  PutLe16(bmp + 14, bitCount);
  PutLe32(bmp + 20, colourSize);
  bool ok = stream->Write(head, 1, sizeof head) == sizeof head;
  if (GetPalette()) ok = ok && stream->Write(GetPalette(), 1, GetPaletteSize()) == GetPaletteSize();
  if (asThirtyTwo) {
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (uint32_t y = 0; ok && y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        std::memcpy(&row[4 * x], GetBits(0) + static_cast<size_t>(y) * info.rowBytes + 3 * x, 3);
        row[4 * x + 3] = alpha[static_cast<size_t>(y) * width + x];
      }
      ok = stream->Write(row.data(), 1, row.size()) == row.size();
    }
  } else {
    ok = ok && stream->Write(GetBits(0), 1, header.biSizeImage) == header.biSizeImage;
  }
  // The mask starts all clear; only pixels found transparent below get their bit set.
  uint8_t* mask = static_cast<uint8_t*>(std::calloc(1, maskSize));
  if (!mask) return false;
  const bool paletteAlpha = PaletteHasAlpha();
  const RGBQUAD key = GetTransparentColor();
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // A pixel is masked when its alpha is 0, when its palette entry's fourth byte is 0 in a
      // palette with alpha, or, with a transparent index set, when its stored red, green and blue
      // match the transparent colour.
      bool transparent = false;
      if (alpha) transparent = alpha[static_cast<size_t>(y) * width + x] == 0;
      if (!transparent && paletteAlpha) transparent = GetPaletteColor(GetPixelIndexUnchecked(x, y)).rgbReserved == 0;
      if (!transparent && info.transparentIndex != -1) {
        RGBQUAD c = StoredColor(x, y);
        transparent = c.rgbRed == key.rgbRed && c.rgbGreen == key.rgbGreen && c.rgbBlue == key.rgbBlue;
      }
      if (transparent) mask[static_cast<size_t>(y) * maskRow + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  ok = ok && stream->Write(mask, 1, maskSize) == maskSize;
  std::free(mask);
  if (!ok) SetError("Can't write icon file");
  return ok;
}
