/*
 * Holds a picture as one block: a BITMAPINFOHEADER, a palette (only at 1, 4 or 8 bits), then
 * bottom-up rows padded to 4 bytes. Alpha and selection are kept as separate width × height byte
 * planes. Create sizes the block against RASTER_IMAGE_MAX_MEMORY and zero-fills it. The pixel,
 * palette, alpha and selection accessors then index into it through info.pixels and info.rowBytes.
 * ShareFrom aliases another image's buffers and sets info.sharedFrom, after which Destroy, Copy,
 * Flip, DeleteAlpha and DeleteSelection leave the buffers alone. Every palette change clears the
 * colour cache used by FindNearestIndex.
 */
#include "image/RasterImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/ImageStream.h"
#include "image/NumberCast.h"

namespace {

// Depths are rounded up to the four stored ones. Example: 0 gives 1, 2 gives 4, and 16 or 32 gives
// 24.
uint32_t RoundBpp(uint32_t bpp) {
  if (bpp <= 1) return 1;
  if (bpp <= 4) return 4;
  if (bpp <= 8) return 8;
  return 24;
}

// Rows padded to a multiple of 4 bytes. Example: width 10 at 24 bits is 240 bits, which gives 32
// bytes.
uint64_t RowBytesOf(uint64_t width, uint32_t bpp) { return (width * bpp + 31) / 32 * 4; }

// Reverses the order of `rows` rows of `rowBytes` bytes where they stand,
// through one row of scratch.
bool SwapRows(uint8_t* base, size_t rowBytes, size_t rows) {
  // Fails only when the scratch row cannot be allocated.
  if (rows < 2 || rowBytes == 0) return true;
  uint8_t* scratch = static_cast<uint8_t*>(std::malloc(rowBytes));
  if (!scratch) return false;
  for (size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = base + top * rowBytes;
    uint8_t* b = base + bottom * rowBytes;
    std::memcpy(scratch, a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, scratch, rowBytes);
  }
  std::free(scratch);
  return true;
}

}  // namespace

// The weights sum to 1024, so white gives (255 × 1024) >> 10 = 255. The result is positive when a
// is the brighter colour.
int CompareLuminance(const RGBQUAD& a, const RGBQUAD& b) {
  int la = (a.rgbBlue * 117 + a.rgbGreen * 601 + a.rgbRed * 306) >> 10;
  int lb = (b.rgbBlue * 117 + b.rgbGreen * 601 + b.rgbRed * 306) >> 10;
  return la - lb;
}

CRasterImage::CRasterImage(uint32_t type) { Initialize(type); }

CRasterImage::CRasterImage(uint32_t width, uint32_t height, uint32_t bpp, uint32_t type) {
  Initialize(type);
  Create(width, height, bpp, type);
}

CRasterImage::CRasterImage(const CRasterImage& source, bool copyPixels, bool copySelection,
                           bool copyAlpha) {
  Initialize(source.info.formatType);
  Copy(source, copyPixels, copySelection, copyAlpha);
}

CRasterImage::CRasterImage(const char* fileName, uint32_t type) {
  Initialize(type);
  Load(fileName, type);
}

// A failed decode leaves the image without a block.
CRasterImage::CRasterImage(const uint8_t* data, size_t size, uint32_t type) {
  Initialize(type);
  CImageMemoryStream stream(data, size);
  Decode(&stream, type);
}

CRasterImage::~CRasterImage() { Destroy(); }

// Sets the buffer pointers to null without freeing them, so it runs only before any buffers exist,
// as in the constructors. A transparent index of −1 means none.
void CRasterImage::Initialize(uint32_t type) {
  header = BITMAPINFOHEADER{};
  info = ImageInfo{};
  dib = nullptr;
  selection = nullptr;
  alpha = nullptr;
  layers = nullptr;
  info.formatType = type;
  info.jpegQuality = 90;
  info.alphaMax = 255;
  info.transparentIndex = -1;
  info.drawEnabled = true;
  SetDpiX(96);
  SetDpiY(96);
}

bool CRasterImage::Destroy() {
  // A shared image frees nothing and reports false, which also makes Create fail.
  if (info.sharedFrom) return false;
  if (layers) {
    // Exactly layerCount layers are deleted.
    for (int32_t i = 0; i < info.layerCount; ++i) delete layers[i];
    delete[] layers;
    layers = nullptr;
  }
  std::free(selection);
  selection = nullptr;
  std::free(alpha);
  alpha = nullptr;
  std::free(dib);
  dib = nullptr;
  return true;
}

void CRasterImage::SetError(const char* text) {
  // Longer texts are cut to the buffer and always end with a terminator.
  std::snprintf(info.lastError, sizeof(info.lastError), "%s", text);
}

// Checked in steps so no product overflows. Example: 1000 × 1000 at 24 bits gives 3000-byte rows
// and 3,000,000 bytes.
bool CRasterImage::FitsMemoryLimit(uint64_t width, uint64_t height, uint32_t bpp) {
  bpp = RoundBpp(bpp);
  if (width > UINT32_MAX || height > UINT32_MAX) return false;
  // Both below 2^32, so the product fits; once it is known to be small,
  // the padded rows times the height fit too.
  if (width * height > RASTER_IMAGE_MAX_MEMORY * 8) return false;
  if (width * height * bpp / 8 > RASTER_IMAGE_MAX_MEMORY) return false;
  // What is allocated: whole rows, padded to 4 bytes.
  return RowBytesOf(width, bpp) * height <= RASTER_IMAGE_MAX_MEMORY;
}

// Replaces any existing picture with a zeroed one. Sides must be 1 to INT32_MAX, because the
// header stores them signed.
uint8_t* CRasterImage::Create(uint32_t width, uint32_t height, uint32_t bpp, uint32_t type) {
  if (!Destroy()) return nullptr;
  if (width == 0 || height == 0) {
    SetError("CRasterImage::Create : width and height must be greater than zero");
    return nullptr;
  }
  bpp = RoundBpp(bpp);
  if (!FitsMemoryLimit(width, height, bpp) || width > INT32_MAX || height > INT32_MAX) {
    SetError("RASTER_IMAGE_MAX_MEMORY exceeded");
    return nullptr;
  }
  // Palette entries: 2, 16 or 256; 24-bit pictures have none.
  uint32_t colors = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
  info.formatType = type;
  info.rowBytes = static_cast<uint32_t>(RowBytesOf(width, bpp));
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = static_cast<int32_t>(width);
  header.biHeight = static_cast<int32_t>(height);
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(bpp);
  header.biCompression = 0;
  header.biSizeImage = info.rowBytes * height;
  header.biClrUsed = colors;
  header.biClrImportant = 0;
  // Zeroed: a decoder that stops early leaves black, never old heap bytes.
  dib = static_cast<uint8_t*>(std::calloc(1, GetSize()));
  if (!dib) {
    SetError("CRasterImage::Create can't allocate memory");
    return nullptr;
  }
  info.lastNearestValid = false;
  DeleteSelection();
  DeleteAlpha();
  // The header is copied to the front of the block, and GetBits reads its size from there.
  std::memcpy(dib, &header, sizeof(header));
  info.pixels = GetBits(0);
  return dib;
}

// A shared image is left as it is. The source's info is taken whole, then the pixel pointer and
// layer count are cleared so nothing of the source's is aliased.
void CRasterImage::Copy(const CRasterImage& source, bool copyPixels, bool copySelection,
                        bool copyAlpha) {
  if (info.sharedFrom) return;
  CRasterImage* keepShared = info.sharedFrom;
  std::memcpy(&info, &source.info, sizeof(info));
  info.sharedFrom = keepShared;
  info.pixels = nullptr;
  info.layerCount = 0;
  if (!source.dib) {
    Destroy();
    return;
  }
  if (!Create(source.GetWidth(), source.GetHeight(), source.GetBpp(), source.info.formatType))
    return;
  header.biXPelsPerMeter = source.header.biXPelsPerMeter;
  header.biYPelsPerMeter = source.header.biYPelsPerMeter;
  // Pixels (and the palette with them) are copied only when both blocks have the same size;
  // otherwise just the palette is copied, up to the smaller count.
  if (copyPixels && source.GetSize() == GetSize()) {
    std::memcpy(dib, source.dib, GetSize());
    header.biClrUsed = source.header.biClrUsed;
  } else if (GetPalette() && source.GetPalette()) {
    uint32_t n = source.GetNumColors() < 256 ? source.GetNumColors() : 256;
    if (n > GetNumColors()) n = GetNumColors();
    std::memcpy(GetPalette(), source.GetPalette(), n * 4);
  }
  // Selection and alpha are copied as whole planes; a failed allocation leaves that plane absent.
  size_t plane = static_cast<size_t>(GetWidth()) * GetHeight();
  if (copySelection && source.selection) {
    selection = static_cast<uint8_t*>(std::malloc(plane));
    if (selection) std::memcpy(selection, source.selection, plane);
  }
  if (copyAlpha && source.alpha) {
    alpha = static_cast<uint8_t*>(std::malloc(plane));
    if (alpha) std::memcpy(alpha, source.alpha, plane);
  }
}

// Moves every buffer from source into this image, leaving source empty with default-zero info. It
// fails when this image is shared.
bool CRasterImage::TakeFrom(CRasterImage& source) {
  if (&source == this) return true;
  if (!Destroy()) return false;
  header = source.header;
  std::memcpy(&info, &source.info, sizeof(info));
  dib = source.dib;
  selection = source.selection;
  alpha = source.alpha;
  layers = source.layers;
  source.header = BITMAPINFOHEADER{};
  source.info = ImageInfo{};
  source.dib = nullptr;
  source.selection = nullptr;
  source.alpha = nullptr;
  source.layers = nullptr;
  return true;
}

// Aliases the source's buffers without copying any; sharedFrom then keeps this image from freeing
// them.
void CRasterImage::ShareFrom(const CRasterImage& source) {
  header = source.header;
  std::memcpy(&info, &source.info, sizeof(info));
  dib = source.dib;
  selection = source.selection;
  alpha = source.alpha;
  layers = source.layers;
  info.sharedFrom = const_cast<CRasterImage*>(&source);
}

void CRasterImage::CopyInfoFrom(const CRasterImage& source) {
  // Only an image without a block takes the info.
  if (dib) return;
  CRasterImage* keepShared = info.sharedFrom;
  std::memcpy(&info, &source.info, sizeof(info));
  // The buffers stay the source's: this image has none of its own yet.
  info.pixels = nullptr;
  info.sharedFrom = keepShared;
  info.layerCount = 0;
}

// Values of 0 or below become 96. Pixels per metre are the dpi × 39.37, rounded: 96 gives 3780.
void CRasterImage::SetDpiX(int32_t dpi) {
  if (dpi <= 0) dpi = 96;
  info.dpiX = dpi;
  header.biXPelsPerMeter = image::ClampToInteger<int32_t>(std::floor(dpi * 39.37007874015748 + 0.5));
}

void CRasterImage::SetDpiY(int32_t dpi) {
  if (dpi <= 0) dpi = 96;
  info.dpiY = dpi;
  header.biYPelsPerMeter = image::ClampToInteger<int32_t>(std::floor(dpi * 39.37007874015748 + 0.5));
}

void CRasterImage::SetTransparentColor(RGBQUAD color) {
  color.rgbReserved = 0;
  info.transparentColor = color;
}

RGBQUAD CRasterImage::GetTransparentColor() const {
  // An indexed picture with a transparent index reports that palette entry; otherwise the stored
  // colour.
  if (header.biBitCount < 24 && info.transparentIndex != -1)
    return GetPaletteColor(static_cast<uint32_t>(info.transparentIndex));
  return info.transparentColor;
}

uint32_t CRasterImage::GetColorKind() const {
  // 4 with alpha, 1 for indexed, 2 for true colour.
  if (alpha) return 4;
  return header.biBitCount <= 8 ? 1 : 2;
}

uint32_t CRasterImage::GetCodecOption(uint32_t type) const {
  // Type 0 means the image's own format; an unknown type reads as 0 and cannot be set.
  if (type == 0) type = info.formatType;
  if (type >= kFormatCount) return 0;
  return info.codecOptions[type];
}

bool CRasterImage::SetCodecOption(uint32_t option, uint32_t type) {
  if (type == 0) type = info.formatType;
  if (type >= kFormatCount) return false;
  info.codecOptions[type] = option;
  return true;
}

// Rows are counted in storage order, so row 0 is the bottom of the picture. A row past the height
// gives null.
uint8_t* CRasterImage::GetBits(uint32_t row) const {
  if (!dib) return nullptr;
  uint32_t headerSize;
  std::memcpy(&headerSize, dib, 4);
  // The header's size is read from the block itself, then the palette is skipped.
  uint8_t* start = dib + headerSize + GetPaletteSize();
  if (row == 0) return start;
  if (row >= GetHeight()) return nullptr;
  return start + static_cast<size_t>(row) * info.rowBytes;
}

uint32_t CRasterImage::GetSize() const {
  // The whole block: header, palette and padded rows.
  return header.biSize + GetPaletteSize() + header.biSizeImage;
}

bool CRasterImage::IsInside(int64_t x, int64_t y) const {
  return x >= 0 && y >= 0 && x < header.biWidth && y < header.biHeight;
}

void CRasterImage::Clear(uint8_t value) {
  if (!dib) return;
  // A nonzero value sets every bit of a 1-bit picture. A 4-bit picture gets the low nibble twice:
  // 3 gives 0x33. The padding bytes are filled too.
  if (header.biBitCount == 1 && value) value = 255;
  if (header.biBitCount == 4) value = static_cast<uint8_t>((value & 0x0F) * 17);
  std::memset(GetBits(0), value, header.biSizeImage);
}

// --- palette ---

RGBQUAD* CRasterImage::GetPalette() const {
  // The palette follows the header directly; 24-bit pictures report none.
  if (!dib || header.biClrUsed == 0) return nullptr;
  return reinterpret_cast<RGBQUAD*>(dib + sizeof(BITMAPINFOHEADER));
}

RGBQUAD CRasterImage::GetPaletteColor(uint32_t index) const {
  RGBQUAD* palette = GetPalette();
  // An index past the entries gives an all-zero colour.
  if (!palette || index >= header.biClrUsed) return RGBQUAD{};
  return palette[index];
}

bool CRasterImage::GetPaletteColor(uint32_t index, uint8_t* red, uint8_t* green,
                                   uint8_t* blue) const {
  if (!GetPalette()) return false;
  RGBQUAD c = GetPaletteColor(index);
  *red = c.rgbRed;
  *green = c.rgbGreen;
  *blue = c.rgbBlue;
  return true;
}

void CRasterImage::SetPaletteColor(uint32_t index, uint8_t red, uint8_t green, uint8_t blue,
                                   uint8_t alphaValue) {
  SetPaletteColor(index, RGBQUAD{blue, green, red, alphaValue});
}

void CRasterImage::SetPaletteColor(uint32_t index, RGBQUAD color) {
  RGBQUAD* palette = GetPalette();
  if (!palette || index >= header.biClrUsed) return;
  palette[index] = color;
  info.lastNearestValid = false;
}

void CRasterImage::SetPalette(const RGBQUAD* entries, uint32_t count) {
  RGBQUAD* palette = GetPalette();
  if (!palette || !entries) return;
  uint64_t bytes = static_cast<uint64_t>(count) * 4;
  // At most as many entries as the palette holds are copied.
  if (bytes > GetPaletteSize()) bytes = GetPaletteSize();
  std::memcpy(palette, entries, bytes);
  info.lastNearestValid = false;
}

void CRasterImage::SetPaletteFromRgb(const uint8_t* triplets, uint32_t count) {
  RGBQUAD* palette = GetPalette();
  if (!palette || !triplets) return;
  // Only red, green and blue are set; each entry's alpha byte is left as it was.
  uint32_t n = count < header.biClrUsed ? count : header.biClrUsed;
  for (uint32_t i = 0; i < n; ++i) {
    palette[i].rgbRed = triplets[3 * i];
    palette[i].rgbGreen = triplets[3 * i + 1];
    palette[i].rgbBlue = triplets[3 * i + 2];
  }
  info.lastNearestValid = false;
}

void CRasterImage::SetPaletteChannels(uint32_t count, const uint8_t* reds, const uint8_t* greens,
                                      const uint8_t* blues) {
  RGBQUAD* palette = GetPalette();
  if (!palette || !reds) return;
  // A missing green list reuses red, and a missing blue list reuses green, giving greys from one
  // list.
  if (!greens) greens = reds;
  if (!blues) blues = greens;
  uint32_t n = count < header.biClrUsed ? count : header.biClrUsed;
  for (uint32_t i = 0; i < n; ++i) {
    palette[i].rgbRed = reds[i];
    palette[i].rgbGreen = greens[i];
    palette[i].rgbBlue = blues[i];
  }
  info.lastNearestValid = false;
}

void CRasterImage::SetGrayPalette() {
  RGBQUAD* palette = GetPalette();
  if (!palette || header.biClrUsed < 2) return;
  // Example: 2 entries step by 255, 16 by 17 and 256 by 1.
  uint32_t step = 255 / (header.biClrUsed - 1);
  for (uint32_t i = 0; i < header.biClrUsed; ++i) {
    uint8_t v = static_cast<uint8_t>(i * step);
    palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = v;
  }
  info.lastNearestValid = false;
}

bool CRasterImage::IsGrayScale() const {
  RGBQUAD* palette = GetPalette();
  if (!palette) return false;
  for (uint32_t i = 0; i < header.biClrUsed; ++i) {
    // Only the exact ramp i, i, i counts, so a 16-entry grey ramp (0, 17, …) is not grey here.
    if (palette[i].rgbBlue != i || palette[i].rgbGreen != i || palette[i].rgbRed != i)
      return false;
  }
  return true;
}

bool CRasterImage::PaletteHasAlpha() const {
  RGBQUAD* palette = GetPalette();
  if (!palette) return false;
  for (uint32_t i = 0; i < header.biClrUsed; ++i)
    if (palette[i].rgbReserved) return true;
  return false;
}

// The two entries and every pixel using them are swapped, so the picture looks the same.
void CRasterImage::SwapIndex(uint8_t a, uint8_t b) {
  RGBQUAD* palette = GetPalette();
  if (!palette || a >= header.biClrUsed || b >= header.biClrUsed) return;
  RGBQUAD t = palette[a];
  palette[a] = palette[b];
  palette[b] = t;
  for (uint32_t y = 0; y < GetHeight(); ++y) {
    for (uint32_t x = 0; x < GetWidth(); ++x) {
      uint8_t i = GetPixelIndexUnchecked(x, y);
      if (i == a)
        SetPixelIndex(x, y, b);
      else if (i == b)
        SetPixelIndex(x, y, a);
    }
  }
  info.lastNearestValid = false;
}

// --- pixels ---

uint8_t CRasterImage::GetPixelIndexUnchecked(int64_t x, int64_t y) const {
  // No bounds or block check. y is a stored row. At 1 bit the leftmost pixel is the high bit, and
  // at 4 bits the high nibble; 24-bit pictures give 0.
  const uint8_t* row = info.pixels + static_cast<size_t>(y) * info.rowBytes;
  switch (header.biBitCount) {
    case 8:
      return row[x];
    case 4: {
      uint8_t v = row[x >> 1];
      return (x & 1) ? (v & 0x0F) : (v >> 4);
    }
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    default:
      return 0;
  }
}

uint8_t CRasterImage::GetPixelIndex(int64_t x, int64_t y) const {
  if (!dib || header.biClrUsed == 0) return 0;
  // Outside the picture: the transparent index if set, otherwise the first byte of row data.
  if (!IsInside(x, y)) {
    if (info.transparentIndex != -1) return static_cast<uint8_t>(info.transparentIndex);
    return *GetBits(0);
  }
  return GetPixelIndexUnchecked(x, y);
}

RGBQUAD CRasterImage::StoredColor(int64_t x, int64_t y) const {
  // Indexed pixels come through the palette, including its alpha byte. A 24-bit pixel is read as
  // B,G,R with alpha 0.
  if (header.biClrUsed) return GetPaletteColor(GetPixelIndexUnchecked(x, y));
  const uint8_t* p = info.pixels + static_cast<size_t>(y) * info.rowBytes + x * 3;
  return RGBQUAD{p[0], p[1], p[2], 0};
}

RGBQUAD CRasterImage::GetPixelColorUnchecked(int64_t x, int64_t y) const {
  RGBQUAD c = StoredColor(x, y);
  // Alpha from the plane, or 0 without one.
  c.rgbReserved = alpha ? alpha[static_cast<size_t>(y) * GetWidth() + x] : 0;
  return c;
}

RGBQUAD CRasterImage::GetPixelColor(int64_t x, int64_t y, bool withAlpha) const {
  if (!dib) return info.transparentColor;
  // Outside the picture: pixel (0, 0) when no transparent index is set, otherwise the transparent
  // colour.
  if (!IsInside(x, y)) {
    if (info.transparentIndex == -1) {
      x = 0;
      y = 0;
    } else if (header.biBitCount < 24) {
      return GetPaletteColor(static_cast<uint32_t>(info.transparentIndex));
    } else {
      return info.transparentColor;
    }
  }
  RGBQUAD c = StoredColor(x, y);
  // True-colour pixels take their alpha byte from the transparent colour, which
  // SetTransparentColor always sets to 0.
  if (!header.biClrUsed) c.rgbReserved = info.transparentColor.rgbReserved;
  if (withAlpha && alpha) c.rgbReserved = GetAlpha(x, y);
  return c;
}

void CRasterImage::SetPixelIndex(int64_t x, int64_t y, uint8_t index) {
  // Ignored for 24-bit pictures and outside points. Packed depths keep only the index's low bits.
  if (!dib || header.biClrUsed == 0 || !IsInside(x, y)) return;
  uint8_t* row = info.pixels + static_cast<size_t>(y) * info.rowBytes;
  switch (header.biBitCount) {
    case 8:
      row[x] = index;
      break;
    case 4: {
      uint8_t& v = row[x >> 1];
      if (x & 1)
        v = static_cast<uint8_t>((v & 0xF0) | (index & 0x0F));
      else
        v = static_cast<uint8_t>((v & 0x0F) | ((index & 0x0F) << 4));
      break;
    }
    case 1: {
      uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
      uint8_t& v = row[x >> 3];
      v = (index & 1) ? (v | mask) : (v & ~mask);
      break;
    }
    default:
      break;
  }
}

void CRasterImage::SetPixelColor(int64_t x, int64_t y, RGBQUAD color, bool setAlpha) {
  if (!dib || !IsInside(x, y)) return;
  if (header.biClrUsed) {
    // Indexed pictures store the nearest palette entry.
    SetPixelIndex(x, y, FindNearestIndex(color));
  } else {
    uint8_t* p = info.pixels + static_cast<size_t>(y) * info.rowBytes + x * 3;
    p[0] = color.rgbBlue;
    p[1] = color.rgbGreen;
    p[2] = color.rgbRed;
  }
  if (setAlpha) SetAlpha(x, y, color.rgbReserved);
}

void CRasterImage::SetPixelColor(int64_t x, int64_t y, uint32_t colorref) {
  // The low byte is red and bits 16–23 are blue. Example: 0x0000FF is pure red.
  RGBQUAD c{static_cast<uint8_t>(colorref >> 16), static_cast<uint8_t>(colorref >> 8),
            static_cast<uint8_t>(colorref), 0};
  SetPixelColor(x, y, c, false);
}

uint8_t CRasterImage::FindNearestIndex(RGBQUAD color) {
  if (!dib || header.biClrUsed == 0) return 0;
  // The last colour asked and its answer are cached until the palette changes.
  if (info.lastNearestValid && std::memcmp(&color, &info.lastNearestColor, 4) == 0)
    return info.lastNearestIndex;
  info.lastNearestColor = color;
  info.lastNearestValid = true;
  // The search covers biClrImportant entries when set, but never more than the palette holds.
  uint32_t n = header.biClrImportant ? header.biClrImportant : header.biClrUsed;
  if (n > header.biClrUsed) n = header.biClrUsed;
  const RGBQUAD* palette = GetPalette();
  // Above the largest squared distance (3 × 255² = 195075), so the first entry always becomes the
  // first best.
  int64_t best = 200000;
  uint8_t bestIndex = 0;
  for (uint32_t i = 0; i < n; ++i) {
    int64_t dr = palette[i].rgbRed - color.rgbRed;
    int64_t dg = palette[i].rgbGreen - color.rgbGreen;
    int64_t db = palette[i].rgbBlue - color.rgbBlue;
    int64_t d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      bestIndex = static_cast<uint8_t>(i);
      // An exact match ends the search.
      if (d == 0) break;
    }
  }
  info.lastNearestIndex = bestIndex;
  return bestIndex;
}

uint8_t* CRasterImage::GetPixelAddress(int64_t x, int64_t y) const {
  // 24-bit pictures only; x and y are not checked.
  if (!dib || header.biClrUsed) return nullptr;
  return info.pixels + static_cast<size_t>(y) * info.rowBytes + x * 3;
}

void CRasterImage::SwapRedBlue(uint8_t* buffer, uint32_t length) const {
  if (header.biClrUsed || !buffer) return;
  // Only whole B,G,R triples within one stored row are swapped.
  if (length > info.rowBytes) length = info.rowBytes;
  for (uint32_t i = 0; i + 2 < length; i += 3) {
    uint8_t t = buffer[i];
    buffer[i] = buffer[i + 2];
    buffer[i + 2] = t;
  }
}

// --- alpha ---

bool CRasterImage::CreateAlpha() {
  // An existing plane is kept. A new one starts fully opaque (255).
  if (alpha) return true;
  if (!dib) return false;
  size_t plane = static_cast<size_t>(GetWidth()) * GetHeight();
  alpha = static_cast<uint8_t*>(std::malloc(plane));
  if (!alpha) return false;
  std::memset(alpha, 255, plane);
  return true;
}

void CRasterImage::DeleteAlpha() {
  // A shared image keeps the plane.
  if (info.sharedFrom) return;
  std::free(alpha);
  alpha = nullptr;
}

void CRasterImage::SetAlpha(int64_t x, int64_t y, uint8_t value) {
  if (alpha && IsInside(x, y)) alpha[static_cast<size_t>(y) * GetWidth() + x] = value;
}

uint8_t CRasterImage::GetAlpha(int64_t x, int64_t y) const {
  if (!alpha || !IsInside(x, y)) return 0;
  return alpha[static_cast<size_t>(y) * GetWidth() + x];
}

uint8_t* CRasterImage::GetAlphaAddress(int64_t x, int64_t y) const {
  if (!alpha || !IsInside(x, y)) return nullptr;
  return alpha + static_cast<size_t>(y) * GetWidth() + x;
}

// Reverses the rows of the alpha plane in place; without a plane it reports false.
bool CRasterImage::FlipAlpha() { return alpha && SwapRows(alpha, GetWidth(), GetHeight()); }

bool CRasterImage::MirrorAlpha() {
  if (!alpha) return false;
  const size_t w = GetWidth(), h = GetHeight();
  // Each row of the alpha plane is reversed in place, so every pixel's alpha moves to x = width −
  // 1 − x.
  for (size_t y = 0; y < h; ++y) std::reverse(alpha + y * w, alpha + (y + 1) * w);
  return true;
}

// --- selection ---

bool CRasterImage::CreateSelection() {
  if (selection) return true;
  if (!dib) return false;
  selection = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(GetWidth()) * GetHeight()));
  if (!selection) return false;
  // An empty box: left at the width, right at 0, bottom at the height, top at 0, so the first
  // selected pixel sets all four sides.
  info.selectionBox = RECT{header.biWidth, 0, 0, header.biHeight};
  return true;
}

void CRasterImage::SelectPixel(int64_t x, int64_t y, bool selected) {
  if (!IsInside(x, y) || !CreateSelection()) return;
  selection[static_cast<size_t>(y) * GetWidth() + x] = selected ? 255 : 0;
  if (!selected) return;
  RECT& box = info.selectionBox;
  if (x < box.left) box.left = static_cast<int32_t>(x);
  // Right and top lie one past the pixel. Example: selecting (3, 4) first gives left 3, right 4,
  // bottom 4, top 5.
  if (x + 1 > box.right) box.right = static_cast<int32_t>(x + 1);
  if (y < box.bottom) box.bottom = static_cast<int32_t>(y);
  if (y + 1 > box.top) box.top = static_cast<int32_t>(y + 1);
}

void CRasterImage::DeleteSelection() {
  if (!info.sharedFrom) {
    std::free(selection);
    selection = nullptr;
  }
  info.selectionBox = RECT{header.biWidth, 0, 0, header.biHeight};
}

bool CRasterImage::IsSelected(int64_t x, int64_t y) const {
  if (!IsInside(x, y)) return false;
  // Without a selection, every pixel inside the picture counts as selected.
  if (!selection) return true;
  return selection[static_cast<size_t>(y) * GetWidth() + x] != 0;
}

// --- transforms ---

bool CRasterImage::Flip() {
  // Turned in place, row by row: a picture never stands twice in memory.
  // The selection is dropped.
  if (!dib || info.sharedFrom) return false;
  const uint32_t h = GetHeight();
  if (!SwapRows(info.pixels, info.rowBytes, h)) return false;
  // The alpha plane is turned the same way as the pixel rows.
  if (alpha && !SwapRows(alpha, GetWidth(), h)) return false;
  DeleteSelection();
  return true;
}

bool CRasterImage::Mirror() {
  if (!dib) return false;
  // A copy with the same palette and alpha, and zeroed pixels, into which the mirrored pixels are
  // written before it replaces this image. The selection is not kept.
  CRasterImage copy(*this, false, false, true);
  if (!copy.IsValid()) return false;
  uint32_t w = GetWidth(), h = GetHeight();
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = info.pixels + static_cast<size_t>(y) * info.rowBytes;
    uint8_t* dst = copy.info.pixels + static_cast<size_t>(y) * info.rowBytes;
    switch (header.biBitCount) {
      case 24:
        for (uint32_t x = 0; x < w; ++x) std::memcpy(dst + 3 * (w - 1 - x), src + 3 * x, 3);
        break;
      case 8:
        for (uint32_t x = 0; x < w; ++x) dst[w - 1 - x] = src[x];
        break;
      default:
        // 1- and 4-bit pixels go one by one through the index accessors.
        for (uint32_t x = 0; x < w; ++x) copy.SetPixelIndex(w - 1 - x, y, GetPixelIndexUnchecked(x, y));
        break;
    }
  }
  if (copy.alpha && !copy.MirrorAlpha()) return false;
  // TakeFrom frees this image's old buffers and takes the copy's.
  return TakeFrom(copy);
}

bool CRasterImage::Negative() {
  if (!dib) return false;
  const RECT& box = info.selectionBox;
  if (header.biBitCount == 24) {
    // With a selection, only the selected pixels within its box change. Otherwise every byte
    // changes, the padding included.
    if (selection) {
      for (int64_t y = box.bottom; y < box.top; ++y)
        for (int64_t x = box.left; x < box.right; ++x) {
          if (!IsSelected(x, y)) continue;
          uint8_t* p = GetPixelAddress(x, y);
          p[0] = static_cast<uint8_t>(~p[0]);
          p[1] = static_cast<uint8_t>(~p[1]);
          p[2] = static_cast<uint8_t>(~p[2]);
        }
    } else {
      uint8_t* p = GetBits(0);
      for (uint32_t i = 0; i < header.biSizeImage; ++i) p[i] = static_cast<uint8_t>(~p[i]);
    }
    // The transparent colour is inverted too, so it still matches the same pixels.
    RGBQUAD& t = info.transparentColor;
    t.rgbBlue = static_cast<uint8_t>(~t.rgbBlue);
    t.rgbGreen = static_cast<uint8_t>(~t.rgbGreen);
    t.rgbRed = static_cast<uint8_t>(~t.rgbRed);
    return true;
  }
  // A palette that is not the exact grey ramp is inverted instead of the pixels, for the whole
  // picture and regardless of the selection.
  if (!IsGrayScale()) {
    RGBQUAD* palette = GetPalette();
    for (uint32_t i = 0; palette && i < header.biClrUsed; ++i) {
      palette[i].rgbBlue = static_cast<uint8_t>(~palette[i].rgbBlue);
      palette[i].rgbGreen = static_cast<uint8_t>(~palette[i].rgbGreen);
      palette[i].rgbRed = static_cast<uint8_t>(~palette[i].rgbRed);
    }
    info.lastNearestValid = false;
    return true;
  }
  // On a grey ramp the indices themselves are inverted. Example: at 8 bits, 10 becomes 245;
  // smaller depths keep the low bits.
  for (uint32_t y = 0; y < GetHeight(); ++y)
    for (uint32_t x = 0; x < GetWidth(); ++x)
      if (IsSelected(x, y))
        SetPixelIndex(x, y, static_cast<uint8_t>(~GetPixelIndexUnchecked(x, y)));
  return true;
}

// --- used by the codecs ---

bool CRasterImage::CheckEncodable(CImageStream* stream) {
  // Returns true when the picture cannot be encoded, having set the reason.
  if (!stream) {
    SetError("null file handler");
    return true;
  }
  if (!dib) {
    SetError("null image!!!");
    return true;
  }
  return false;
}

namespace {
// Counts the set bits among the low 16 bits of the mask.
uint32_t CountBits16(uint32_t mask) {
  uint32_t n = 0;
  for (uint32_t bit = 0; bit < 16; ++bit)
    if (mask & (1u << bit)) ++n;
  return n;
}
}  // namespace

// Writes 16- or 32-bit source pixels into the 24-bit rows as B,G,R. It works from the last row and
// the last pixel backwards. Source rows are 4-byte multiples: (w + 1) / 2 × 4 bytes at 16 bits,
// and w × 4 at 32 bits.
void CRasterImage::UnpackBitfields(const uint8_t* source, uint32_t redMask, uint32_t greenMask,
                                   uint32_t blueMask, uint32_t bits) {
  if (!dib || !source) return;
  uint8_t* out = GetBits(0);
  int64_t w = GetWidth(), h = GetHeight();
  if (bits == 16) {
    int r = static_cast<int>(CountBits16(redMask));
    int g = static_cast<int>(CountBits16(greenMask));
    int b = static_cast<int>(CountBits16(blueMask));
    auto shift = [](uint32_t v, int s) -> uint8_t {
      if (s >= 32 || s <= -32) return 0;
      return static_cast<uint8_t>(s >= 0 ? (v >> s) : (v << -s));
    };
    size_t sourceRow = static_cast<size_t>((w + 1) / 2) * 4;
    for (int64_t y = h - 1; y >= 0; --y) {
      for (int64_t x = w - 1; x >= 0; --x) {
        const uint8_t* s = source + y * sourceRow + 2 * x;
        uint32_t v = static_cast<uint32_t>(s[0] | (s[1] << 8));
        uint8_t* d = out + y * info.rowBytes + 3 * x;
        // The shifts come from the bit counts of each mask. Example: with 5-5-5 masks, blue is
        // shifted left 3, green right 2, so 0x3E0 gives 0xF8, and red right 7. The cast keeps the
        // low byte.
        d[0] = shift(v & blueMask, -(8 - r));
        d[1] = shift(v & greenMask, r + g - 8);
        d[2] = shift(v & redMask, r + g + b - 8);
      }
    }
  } else if (bits == 32) {
    size_t sourceRow = static_cast<size_t>(w) * 4;
    for (int64_t y = h - 1; y >= 0; --y)
      for (int64_t x = w - 1; x >= 0; --x)
        std::memmove(out + y * info.rowBytes + 3 * x, source + y * sourceRow + 4 * x, 3);
  }
}
