/*
 * Reads and writes PCX pictures, and WBMP pictures, through a CRasterImage. A PCX decode checks
 * the 128-byte header, expands all of the run-length data into one buffer of height × planes ×
 * bytesPerLine bytes, and sets the palette. StoreLine then turns each file line, whose planes lie
 * one after another, into a stored row; stored rows run bottom-up. A PCX encode picks the planes
 * from the picture's depth and writes the header. It then builds the whole run-length body in
 * memory and writes it in one call. WBMP uses a 4-byte header with one-byte sides, followed by
 * plain rows of bits.
 */
#include "image/PcxCodec.h"

#include <cstring>
#include <vector>

#include "image/ByteOrder.h"
#include "image/ImageStream.h"
#include "image/NumberCast.h"

namespace {

using image::Le16;
using image::PutLe16;

// Fixed header length; the fields are read and written at byte offsets inside it (3 bits per
// plane, 4–11 window, 12–15 resolution, 16–63 sixteen-colour map, 65 planes, 66 bytes per line).
constexpr uint32_t kHeaderSize = 128;
// The byte in front of the 768-byte colour map that follows the image data of an 8-bit, one-plane
// file.
constexpr uint8_t kPaletteSignature = 12;

// Run-length codes `count` values: a run ends where the value changes or at
// 63; a run of one value below 192 is written as itself, any other run as
// 0xC0 + its length and the value.
void PutRuns(std::vector<uint8_t>& out, const uint8_t* values, uint32_t count) {
  // Example: {5, 5, 5, 200} is written as 0xC3 5 0xC1 200. The 200 needs a count because a bare
  // byte from 0xC0 up would be read back as a count. The limit of 63 keeps 0xC0 + run within one
  // byte (0xFF).
  uint32_t i = 0;
  while (i < count) {
    const uint8_t value = values[i];
    uint32_t run = 1;
    while (i + run < count && run < 63 && values[i + run] == value) ++run;
    // A run of one value below 0xC0 is written bare; every other run gets a count byte.
    if (run > 1 || value >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 + run));
    out.push_back(value);
    i += run;
  }
}

// A line of byte values: the runs, then one 0 byte when the width is odd (the
// lines of the file are an even number of bytes long).
void PutByteLine(std::vector<uint8_t>& out, const uint8_t* values, uint32_t width) {
  PutRuns(out, values, width);
  // EncodeStream rounds bytesPerLine up to even, so the pad byte makes the line match the header's
  // line length.
  if (width & 1) out.push_back(0);
}

}  // namespace

bool CPcxCodec::DecodeStream(CImageStream* stream) {
  if (!stream) return false;
  uint8_t head[kHeaderSize];
  // The whole header is read as one item, so a short file fails here.
  if (stream->Read(head, kHeaderSize, 1) != 1) {
    SetError("Can't read PCX image");
    return false;
  }
  // The first byte must be 10 and the byte at offset 2 must be 1, the only encoding handled below.
  if (head[0] != 10) {
    SetError("Error: Not a PCX file");
    return false;
  }
  if (head[2] != 1) {
    SetError("PCX file has unknown encoding scheme");
    return false;
  }
  const uint32_t bitsPerPlane = head[3];
  const uint32_t xmin = Le16(head + 4), ymin = Le16(head + 6);
  const uint32_t xmax = Le16(head + 8), ymax = Le16(head + 10);
  const uint32_t planes = head[65];
  const uint32_t bytesPerLine = Le16(head + 66);
  SetDpiX(Le16(head + 12));
  SetDpiY(Le16(head + 14));
  if (planes > 4) {
    SetError("Can't handle image with more than 4 planes");
    return false;
  }
  // A window turned inside out, no planes, or an unknown pixel size would
  // leave the lines below without a meaning.
  if (xmax < xmin || ymax < ymin || planes == 0 ||
      (bitsPerPlane != 1 && bitsPerPlane != 2 && bitsPerPlane != 4 && bitsPerPlane != 8)) {
    SetError("corrupted PCX");
    return false;
  }
  if (planes > 1 && (bitsPerPlane == 2 || bitsPerPlane == 4)) {
    SetError("Can't handle packed pixels with more than 1 plane.");
    return false;
  }
  if (planes == 2 && bitsPerPlane == 8) {
    SetError("Can't handle more than 1 bit per pixel");
    return false;
  }
  // xmax >= xmin is checked above, so this cannot wrap. Example: xmin 0, xmax 639 gives 640. The
  // 16-bit fields cap each side at 65536.
  const uint32_t width = xmax - xmin + 1;
  const uint32_t height = ymax - ymin + 1;
  // Each plane's line holds at least the width's pixels; the whole run-length
  // data stays within the memory limit.
  if (bytesPerLine < (static_cast<uint64_t>(width) * bitsPerPlane + 7) / 8) {
    SetError("corrupted PCX");
    return false;
  }
  // Worked in 64 bits: 65536 × 4 × 65535 still fits. This keeps the buffer allocation below
  // bounded by the memory limit.
  const uint64_t total = static_cast<uint64_t>(height) * planes * bytesPerLine;
  if (total > RASTER_IMAGE_MAX_MEMORY) {
    SetError("RASTER_IMAGE_MAX_MEMORY exceeded");
    return false;
  }
  // 8 bits in 3 or 4 planes are true colour; 1 bit in 2 to 4 planes gives up
  // to 16 colours.
  const bool trueColour = bitsPerPlane == 8 && planes >= 3;
  // One plane of 1, 2, 4 or 8 bits keeps its depth; Create rounds 2 up to 4. Example: 1 bit in 4
  // planes gives depth 4; 8 bits in 3 planes gives 24.
  const uint32_t depth = trueColour ? 24 : (bitsPerPlane == 1 && planes > 1) ? 4 : bitsPerPlane;
  if (!Create(width, height, depth, FormatPcx)) return false;
  // The fourth 8-bit plane becomes the alpha plane.
  if (planes == 4 && trueColour && !CreateAlpha()) {
    SetError("Can't allocate memory");
    return false;
  }
  // info.escape is polled as a cancel flag, here and again before each line.
  if (info.escape) {
    SetError("Cancelled");
    return false;
  }

  std::vector<uint8_t> data(static_cast<size_t>(total));
  size_t filled = 0;
  // A byte below 0xC0 is one literal value. Otherwise its low 6 bits count the repeats of the next
  // byte, and 0xC0 repeats nothing. Only counted runs need the overrun check: a literal always
  // fits, because filled < size.
  while (filled < data.size()) {
    int c = stream->GetC();
    if (c < 0) {
      SetError("corrupted PCX");
      return false;
    }
    size_t count = 1;
    if (c >= 0xC0) {
      count = static_cast<size_t>(c & 0x3F);
      c = stream->GetC();
      if (c < 0) {
        SetError("corrupted PCX");
        return false;
      }
      if (count > data.size() - filled) {
        SetError("repeat count spans end of image");
        return false;
      }
    }
    std::memset(&data[filled], c, count);
    filled += count;
  }

  // Only indexed depths have a palette. The header's 16 colours are stored R,G,B, and are reversed
  // here into RGBQUAD's blue-green-red order.
  if (RGBQUAD* palette = GetPalette()) {
    RGBQUAD colours[256];
    for (uint32_t i = 0; i < 16; ++i)
      colours[i] = RGBQUAD{head[16 + 3 * i + 2], head[16 + 3 * i + 1], head[16 + 3 * i], 0};
    if (bitsPerPlane == 8 && planes == 1) {
      uint8_t map[768];
      // The map is read straight after the run-length data: one signature byte, then 256 R,G,B
      // triplets.
      if (stream->GetC() != kPaletteSignature || stream->Read(map, 1, sizeof map) != sizeof map) {
        SetError("bad color map signature");
        return false;
      }
      for (uint32_t i = 0; i < 256; ++i) colours[i] = RGBQUAD{map[3 * i + 2], map[3 * i + 1], map[3 * i], 0};
    } else if (bitsPerPlane == 1 && planes == 1) {
      // A one-plane 1-bit picture ignores the header map and is always black at 0 and white at 1.
      colours[0] = RGBQUAD{0, 0, 0, 0};
      colours[1] = RGBQUAD{255, 255, 255, 0};
    }
    // GetPaletteSize limits the copy to the entries the image has: 2, 16 or 256. Entries of
    // colours past 16 are copied only for 8 bits, where all 256 were filled.
    std::memcpy(palette, colours, GetPaletteSize());
    // The palette changed, so FindNearestIndex's cached answer is dropped.
    info.lastNearestValid = false;
  }

  // One scan line holds every plane's line, each bytesPerLine long, one after another.
  const size_t lineBytes = static_cast<size_t>(planes) * bytesPerLine;
  for (uint32_t y = 0; y < height; ++y) {
    if (info.escape) {
      SetError("Cancelled");
      return false;
    }
    StoreLine(&data[y * lineBytes], y, bitsPerPlane, planes, bytesPerLine);
  }
  return true;
}

void CPcxCodec::StoreLine(const uint8_t* line, uint32_t y, uint32_t bitsPerPlane, uint32_t planes,
                          uint32_t bytesPerLine) {
  const uint32_t width = GetWidth();
  // File lines run from the top, while stored rows run bottom-up.
  const uint32_t row = GetHeight() - 1 - y;
  uint8_t* bits = GetBits(row);
  // True colour: the planes hold red, green, blue (and alpha), and a stored pixel is B,G,R, so the
  // third plane goes first.
  if (bitsPerPlane == 8 && planes >= 3) {
    for (uint32_t x = 0; x < width; ++x) {
      bits[3 * x] = line[2 * bytesPerLine + x];
      bits[3 * x + 1] = line[bytesPerLine + x];
      bits[3 * x + 2] = line[x];
    }
    if (planes == 4)
      for (uint32_t x = 0; x < width; ++x) SetAlpha(x, row, line[3 * bytesPerLine + x]);
    return;
  }
  if (planes == 1) {
    if (bitsPerPlane == 8) {
      std::memcpy(bits, line, width);
      return;
    }
    // Packed pixels, leftmost in the high bits. Example: at 2 bits, perByte is 4 and mask is 3;
    // pixel 5 is in byte 1 at shift 8 - 2 × 2 = 4.
    const uint32_t perByte = 8 / bitsPerPlane;
    const uint32_t mask = (1u << bitsPerPlane) - 1;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t shift = 8 - bitsPerPlane * (x % perByte + 1);
      SetPixelIndex(x, row, static_cast<uint8_t>((line[x / perByte] >> shift) & mask));
    }
    return;
  }
  // Planar 1-bit: the bit of plane i becomes bit i of the index. Four planes give indices 0–15.
  for (uint32_t x = 0; x < width; ++x) {
    uint8_t index = 0;
    for (uint32_t i = 0; i < planes; ++i)
      if (line[i * bytesPerLine + x / 8] & (0x80 >> (x & 7))) index |= static_cast<uint8_t>(1u << i);
    SetPixelIndex(x, row, index);
  }
}

bool CPcxCodec::EncodeStream(CImageStream* stream) {
  // CheckEncodable returns true when there is no stream or no picture.
  if (CheckEncodable(stream)) return false;
  const uint32_t width = GetWidth();
  const uint32_t height = GetHeight();
  const uint32_t bpp = GetBpp();
  const bool palette = GetPalette() != nullptr;
  uint32_t bitsPerPlane, planes, bytesPerLine;
  // 8-bit indexed pictures get 1 plane, and 24-bit pictures get 3, or 4 with alpha. Below 8 bits,
  // each plane holds 1 bit: 4 planes for 16 colours, otherwise 1.
  if (bpp >= 8) {
    bitsPerPlane = 8;
    planes = palette ? 1 : alpha ? 4 : 3;
    bytesPerLine = width;
  } else {
    bitsPerPlane = 1;
    planes = GetNumColors() == 16 ? 4 : 1;
    bytesPerLine = (width + 7) / 8;
  }
  // Lines are even in length. Example: width 641 at 8 bits gives 642.
  bytesPerLine += bytesPerLine & 1;
  // The header stores width − 1, height − 1 and the line length in 16-bit fields.
  if (bytesPerLine > 0xFFFF || width > 0x10000 || height > 0x10000) {
    SetError("cannot write PCX header");
    return false;
  }

  uint8_t head[kHeaderSize] = {};
  head[0] = 10;
  // Byte 1 is written as 5, and byte 2 as 1, the only encoding the decoder accepts.
  head[1] = 5;
  head[2] = 1;
  head[3] = static_cast<uint8_t>(bitsPerPlane);
  PutLe16(head + 8, width - 1);
  PutLe16(head + 10, height - 1);
  // A resolution beyond the 16-bit fields is written as their largest value.
  PutLe16(head + 12, image::ClampToInteger<uint16_t>(info.dpiX));
  PutLe16(head + 14, image::ClampToInteger<uint16_t>(info.dpiY));
  if (bpp < 8) {
    // Black and white for one plane, the 16 colours for four.
    for (uint32_t i = 0; i < (planes == 1 ? 2u : 16u); ++i) {
      RGBQUAD c = planes == 1 ? (i == 1 ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{}) : GetPaletteColor(i);
      head[16 + 3 * i] = c.rgbRed;
      head[16 + 3 * i + 1] = c.rgbGreen;
      head[16 + 3 * i + 2] = c.rgbBlue;
    }
  }
  head[65] = static_cast<uint8_t>(planes);
  PutLe16(head + 66, bytesPerLine);
  // Offset 68 is written as 0 for pictures with a palette and 1 for those without.
  PutLe16(head + 68, palette ? 0 : 1);
  if (stream->Write(head, 1, kHeaderSize) != kHeaderSize) {
    SetError("cannot write PCX header");
    return false;
  }

  std::vector<uint8_t> out;
  std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine));
  // Rows go out top-down, each padded to even. The signature and 256 R,G,B triplets follow the
  // last row.
  if (bpp == 8) {
    for (uint32_t y = 0; y < height; ++y) PutByteLine(out, GetBits(height - 1 - y), width);
    out.push_back(kPaletteSignature);
    for (uint32_t i = 0; i < 256; ++i) {
      RGBQUAD c = GetPaletteColor(i);
      out.insert(out.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
    }
  } else if (bpp == 24) {
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t row = height - 1 - y;
      const uint8_t* bits = GetBits(row);
      for (uint32_t plane = 0; plane < planes; ++plane) {
        for (uint32_t x = 0; x < width; ++x)
          line[x] = plane < 3 ? bits[3 * x + 2 - plane] : GetAlpha(x, row);
        PutByteLine(out, line.data(), width);
      }
    }
  } else {
    // Index 0 is the dark colour in the file's black-and-white map.
    const bool invert = bpp == 1 && CompareLuminance(GetPaletteColor(0), GetPaletteColor(1)) > 0;
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t row = height - 1 - y;
      for (uint32_t plane = 0; plane < planes; ++plane) {
        std::fill(line.begin(), line.end(), 0);
        for (uint32_t x = 0; x < width; ++x) {
          uint32_t index = GetPixelIndexUnchecked(x, row);
          if (invert) index ^= 1;
          if (index & (1u << plane)) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
        // bytesPerLine already includes the even padding, and those zero bits are written as part
        // of the runs.
        PutRuns(out, line.data(), bytesPerLine);
      }
    }
  }
  // The body built above goes out in a single write.
  if (stream->Write(out.data(), 1, out.size()) != out.size()) {
    SetError("cannot write PCX data");
    return false;
  }
  return true;
}

// --- WBMP ---

bool CWbmpCodec::DecodeStream(CImageStream* stream) {
  // A 4-byte header: two zero bytes (type and fixed header), then the width and height, one byte
  // each. Multi-byte sides are refused through the size check below.
  if (!stream) return false;
  uint8_t head[4];
  if (stream->Read(head, 4, 1) != 1) {
    SetError("Not a WBMP");
    return false;
  }
  if (head[0] != 0 || head[1] != 0) {
    SetError("Unsupported WBMP type");
    return false;
  }
  if (head[2] == 0 || head[3] == 0) {
    SetError("Corrupted WBMP");
    return false;
  }
  // The rows must fill the rest of the file exactly: a file whose sides
  // take more than one byte each (from 128 pixels on), or one cut short,
  // would otherwise read as noise.
  const size_t rowBytes = (head[2] + 7u) / 8u;
  // Size or Tell below zero means the stream cannot tell, and the check is skipped. Example: width
  // 10, height 3 needs 2 × 3 = 6 bytes after the header.
  const int64_t size = stream->Size(), at = stream->Tell();
  if (size >= 0 && at >= 0 && size - at != static_cast<int64_t>(rowBytes * head[3])) {
    SetError("Corrupted WBMP");
    return false;
  }
  if (!Create(head[2], head[3], 1, FormatWbmp)) {
    SetError("WBMP Create failed");
    return false;
  }
  // Two entries, 0 black and 1 white (a step of 255).
  SetGrayPalette();
  // Rows from the top.
  for (uint32_t y = 0; y < head[3]; ++y)
    if (stream->Read(GetBits(head[3] - 1 - y), 1, rowBytes) != rowBytes) break;
  // A short read ends the loop early; the rows not read stay as Create zeroed them.
  return true;
}

bool CWbmpCodec::EncodeStream(CImageStream* stream) {
  if (CheckEncodable(stream)) return false;
  const uint32_t width = GetWidth();
  const uint32_t height = GetHeight();
  // Each side must fit in one header byte, and only 1-bit pictures can be written.
  if (width > 255 || height > 255 || GetBpp() != 1) {
    SetError("Can't save this image as WBMP");
    return false;
  }
  const uint8_t head[4] = {0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(height)};
  bool ok = stream->Write(head, 1, 4) == 4;
  const size_t rowBytes = (width + 7) / 8;
  // Rows go out top-down, (width + 7) / 8 bytes each, without the 4-byte padding of the stored
  // rows.
  for (uint32_t y = 0; ok && y < height; ++y) ok = stream->Write(GetBits(height - 1 - y), 1, rowBytes) == rowBytes;
  if (!ok) SetError("Can't save this image as WBMP");
  return ok;
}
