/*
 * Decodes and encodes PNG through libpng, with the library's I/O routed to a CImageStream.
 * DecodeStream and EncodeStream own a Work holding the libpng structures and a row buffer, and
 * free them after RunDecode or RunEncode returns, whether it returns normally or through the
 * library's longjmp on error. RunDecode first sets libpng's transformations: background, 16-to-8
 * strip, BGR order and expansion. It then creates the picture and reads each row into bottom-up
 * storage. For interlaced files, each pass's row buffer is primed with what the earlier passes
 * stored. RunEncode chooses the PNG colour type from the picture's palette, alpha and
 * transparency, and writes rows top-down.
 */
#include "image/PngCodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "image/ImageLog.h"
#include "image/ImageStream.h"
#include "image/NumberCast.h"

// Everything a decode or encode allocates, kept outside the setjmp frame so the caller can release
// it after an error jump.
struct CPngCodec::Work {
  png_structp png = nullptr;
  png_infop info = nullptr;
  uint8_t* row = nullptr;
};

namespace {

// A short read raises a libpng error, which reaches DecodeError and jumps back out of RunDecode.
void ReadData(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<CImageStream*>(png_get_io_ptr(png));
  if (stream->Read(data, 1, length) != length) png_error(png, "Read Error");
}

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<CImageStream*>(png_get_io_ptr(png));
  if (stream->Write(data, 1, length) != length) png_error(png, "Write Error");
}

void FlushData(png_structp png) {
  auto* stream = static_cast<CImageStream*>(png_get_io_ptr(png));
  if (!stream->Flush()) png_error(png, "Flush Error");
}

// Decoding: the library's message becomes the image's error text.
void DecodeError(png_structp png, png_const_charp message) {
  // The error pointer is info.lastError (given at creation in RunDecode). At most 256 bytes are
  // written, including the terminator.
  std::snprintf(static_cast<char*>(png_get_error_ptr(png)), 256, "%s", message);
  // Resumes at the setjmp in RunDecode, which then returns false.
  png_longjmp(png, 1);
}

// Encoding: any error ends the encode with one text; the library's own
// message goes to the log.
void EncodeError(png_structp png, png_const_charp message) {
  char line[300];
  std::snprintf(line, sizeof line, "libpng error: %s\n", message);
  image::LogLine(line);
  png_longjmp(png, 1);
}

// Warnings are only logged; decoding or encoding goes on.
void Warning(png_structp, png_const_charp message) {
  char line[300];
  std::snprintf(line, sizeof line, "libpng warning: %s\n", message);
  image::LogLine(line);
}

}  // namespace

bool CPngCodec::DecodeStream(CImageStream* stream) {
  if (!stream) return false;
  Work work;
  bool ok = RunDecode(stream, &work);
  std::free(work.row);
  // The info structure is passed only when it was created.
  if (work.png) png_destroy_read_struct(&work.png, work.info ? &work.info : nullptr, nullptr);
  return ok;
}

bool CPngCodec::RunDecode(CImageStream* stream, Work* work) {
  work->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, info.lastError, DecodeError, Warning);
  if (!work->png) {
    SetError("Failed to create PNG structure");
    return false;
  }
  work->info = png_create_info_struct(work->png);
  if (!work->info) {
    SetError("Failed to initialize PNG info structure");
    return false;
  }
  png_structp png = work->png;
  png_infop pinfo = work->info;
  // Every libpng error from here on returns through this point with a nonzero value.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, stream, ReadData);
  png_read_info(png, pinfo);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  png_get_IHDR(png, pinfo, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  // Bits per pixel before any transformation. Example: 8-bit RGBA gives 32, 8-bit RGB gives 24,
  // and 8-bit grey with alpha gives 16.
  int pixelDepth = bitDepth * png_get_channels(png, pinfo);

  png_color_16p fileBackground = nullptr;
  const bool hasBackground = png_get_bKGD(png, pinfo, &fileBackground) != 0;
  // A grey picture of 1, 2 or 4 bits with a transparent grey and no
  // background of its own: grey 192 has no place among its few greys, and
  // libpng would write it into the packed byte.  Such a picture is widened
  // to 8 bits, its key turned into alpha, first, and decodes as its 8-bit
  // twin does.
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8 && !hasBackground && png_get_valid(png, pinfo, PNG_INFO_tRNS)) {
    png_set_expand(png);
    bitDepth = pixelDepth = 8;
  }
  // A picture that will not keep an alpha plane is composited by libpng onto a background: the
  // file's own, in file gamma, or else grey 192. A 32-bit picture keeps its alpha instead, and the
  // file's background becomes the transparent colour.
  if (pixelDepth != 32) {
    if (hasBackground) {
      png_set_background_fixed(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, PNG_FP_1);
    } else {
      png_color_16 grey{0, 192, 192, 192, 192};
      png_set_background_fixed(png, &grey, PNG_BACKGROUND_GAMMA_SCREEN, 0, PNG_FP_1);
    }
  } else if (hasBackground) {
    SetTransparentColor(RGBQUAD{static_cast<uint8_t>(fileBackground->blue),
                                static_cast<uint8_t>(fileBackground->green),
                                static_cast<uint8_t>(fileBackground->red), 0});
  }
  // Channels of 16 bits are cut to 8.
  if (bitDepth == 16) png_set_strip_16(png);

  // Example: grey with alpha (16) becomes 8, and 1, 2, 4 and 8 stay as they are (Create rounds 2
  // to 4). Anything above 16, such as 48-bit RGB, becomes 24.
  const uint32_t depth = pixelDepth == 16 ? 8 : pixelDepth <= 16 ? static_cast<uint32_t>(pixelDepth) : 24;
  // Refused here, by the memory limit, before anything of the size of the
  // picture is allocated.
  if (!Create(width, height, depth, FormatPng)) return false;

  png_uint_32 resX = 0, resY = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  png_get_pHYs(png, pinfo, &resX, &resY, &unit);
  if (unit == PNG_RESOLUTION_METER) {
    // Pixels per metre become dots per inch, rounded. Example: 2835 × 0.0254 = 72.009, which gives
    // 72.
    SetDpiX(image::ClampToInteger<int32_t>(std::floor(resX * 0.0254 + 0.5)));
    SetDpiY(image::ClampToInteger<int32_t>(std::floor(resY * 0.0254 + 0.5)));
  } else {
    // Without metres, the raw values are used; SetDpiX turns 0 (no pHYs) into 96.
    SetDpiX(image::ClampToInteger<int32_t>(resX));
    SetDpiY(image::ClampToInteger<int32_t>(resY));
  }

  png_colorp plte = nullptr;
  int plteCount = 0;
  if (png_get_PLTE(png, pinfo, &plte, &plteCount)) {
    SetPaletteFromRgb(reinterpret_cast<const uint8_t*>(plte), static_cast<uint32_t>(plteCount));
  } else if (bitDepth == 2) {
    // A 2-bit grey picture gets greys 0, 85, 170 and 255 in the first four of its 16 entries.
    for (uint8_t i = 0; i < 4; ++i) SetPaletteColor(i, i * 85, i * 85, i * 85);
  } else {
    // This does nothing for 24-bit pictures, which have no palette.
    SetGrayPalette();
  }

  png_bytep transAlpha = nullptr;
  int transCount = 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE && GetPalette() &&
      png_get_tRNS(png, pinfo, &transAlpha, &transCount, nullptr) && transAlpha && transCount > 0) {
    RGBQUAD* palette = GetPalette();
    const uint32_t colors = GetNumColors();
    // Alpha values beyond the palette's length are ignored.
    const uint32_t n = static_cast<uint32_t>(transCount) < colors ? static_cast<uint32_t>(transCount) : colors;
    for (uint32_t i = 0; i < n; ++i) palette[i].rgbReserved = transAlpha[i];
    // A single, fully transparent first entry becomes transparent index 0 rather than palette
    // alpha. Otherwise the entries without a tRNS value are made opaque.
    if (transCount == 1 && transAlpha[0] == 0) {
      info.transparentIndex = 0;
    } else {
      info.paletteAlphaEnabled = true;
      for (uint32_t i = n; i < colors; ++i) palette[i].rgbReserved = 255;
    }
  }

  // These cases leave 4 bytes per pixel with alpha fourth, which the row copy below relies on when
  // alpha is set.
  if (colorType == PNG_COLOR_TYPE_RGB_ALPHA || (colorType == PNG_COLOR_TYPE_GRAY_ALPHA && pixelDepth == 32)) {
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
      png_set_gray_to_rgb(png);
      png_set_expand(png);
    }
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (!CreateAlpha()) {
      SetError("CRasterImage::Create can't allocate memory");
      return false;
    }
  }
  // Colour rows come out B,G,R to match the stored pixels.
  if (colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
  if (info.escape) return false;

  // Seven passes for Adam7 interlacing, one otherwise. Codec option 1 records interlacing, and
  // RunEncode reads it back.
  const int passes = png_set_interlace_handling(png);
  SetCodecOption(passes > 1 ? 1 : 0, FormatPng);
  png_read_update_info(png, pinfo);
  // Example: width 100 at 32 bits gives 410 bytes.
  size_t bufferSize = static_cast<size_t>((pixelDepth + 7) / 8) * width + 10;
  // Never less than what the library writes for one row.
  if (png_get_rowbytes(png, pinfo) > bufferSize) bufferSize = png_get_rowbytes(png, pinfo);
  work->row = static_cast<uint8_t*>(std::calloc(1, bufferSize));
  if (!work->row) {
    SetError("CRasterImage::Create can't allocate memory");
    return false;
  }
  uint8_t* row = work->row;
  // The smaller of the buffer and a stored row, so neither is overrun by the copies below.
  const size_t copied = bufferSize < info.rowBytes ? bufferSize : info.rowBytes;
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < height; ++y) {
      if (info.escape) return false;
      const uint32_t stored = height - 1 - y;
      // Stored rows are bottom-up, so file row y lands at height − 1 − y.
      uint8_t* bits = GetBits(0) + static_cast<size_t>(stored) * info.rowBytes;
      if (alpha) {
        uint8_t* plane = alpha + static_cast<size_t>(stored) * width;
        // On later passes the row is rebuilt from the stored B,G,R and the alpha plane, so libpng
        // adds only that pass's pixels.
        if (pass > 0) {
          for (uint32_t x = 0; x < width; ++x) {
            std::memcpy(row + 4 * x, bits + 3 * x, 3);
            row[4 * x + 3] = plane[x];
          }
        }
        png_read_row(png, row, nullptr);
        for (uint32_t x = 0; x < width; ++x) {
          std::memcpy(bits + 3 * x, row + 4 * x, 3);
          plane[x] = row[4 * x + 3];
        }
      } else {
        if (pass > 0) std::memcpy(row, bits, copied);
        png_read_row(png, row, nullptr);
        // Done after the last pass only, so earlier passes store and read back the 2-bit packing
        // libpng expects. The loop runs from the last pixel backwards, so each packed byte is read
        // before the wider result overwrites it. Example: 0b00011011 becomes 0x01 0x23.
        if (bitDepth == 2 && pass == passes - 1) {
          // Two-bit pixels widened to nibbles, from the last one backwards.
          for (int64_t x = static_cast<int64_t>(width) - 1; x >= 0; --x) {
            uint8_t value = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
            uint8_t& target = row[x >> 1];
            target = (x & 1) ? static_cast<uint8_t>((target & 0xF0) | value)
                             : static_cast<uint8_t>((target & 0x0F) | (value << 4));
          }
        }
        std::memcpy(bits, row, copied);
      }
    }
  }
  // Reads the chunks after the image data.
  png_read_end(png, nullptr);
  return true;
}

bool CPngCodec::EncodeStream(CImageStream* stream) {
  if (CheckEncodable(stream)) return false;
  Work work;
  bool ok = RunEncode(stream, &work);
  std::free(work.row);
  if (work.png) png_destroy_write_struct(&work.png, work.info ? &work.info : nullptr);
  return ok;
}

bool CPngCodec::RunEncode(CImageStream* stream, Work* work) {
  // No error pointer: EncodeError logs the library's text, and RunEncode sets one fixed message.
  work->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, EncodeError, Warning);
  if (!work->png) {
    SetError("Failed to create PNG structure");
    return false;
  }
  work->info = png_create_info_struct(work->png);
  if (!work->info) {
    SetError("Failed to initialize PNG info structure");
    return false;
  }
  png_structp png = work->png;
  png_infop pinfo = work->info;
  if (setjmp(png_jmpbuf(png))) {
    SetError("Error saving PNG file");
    return false;
  }
  png_set_write_fn(png, stream, WriteData, FlushData);

  const uint32_t width = GetWidth();
  const uint32_t height = GetHeight();
  RGBQUAD* palette = GetPalette();
  const uint32_t colors = GetNumColors();
  const int32_t transparent = info.transparentIndex;
  // A 24-bit picture with a transparent colour goes out with alpha 0 at the
  // pixels of that colour, worked out row by row.
  const bool keyed = !palette && transparent >= 0;
  const bool withAlpha = alpha || keyed;
  // Example: an 8-bit palette picture has depth 8, 4 bits has depth 4, and 24 bits gives 8 per
  // channel. Alpha always forces 8-bit RGBA.
  const int channels = GetBpp() <= 8 ? 1 : 3;
  const int colorType = withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
  // Interlacing follows codec option 1, as the decoder records it.
  png_set_IHDR(png, pinfo, width, height, withAlpha ? 8 : static_cast<int>(GetBpp()) / channels, colorType,
               GetCodecOption(FormatPng) == 1 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

  // Fields are index, red, green, blue and grey. The background is white unless a transparent
  // colour is in use.
  png_color_16 background{0, 255, 255, 255, 0};
  if (transparent != -1) {
    background.red = info.transparentColor.rgbRed;
    background.green = info.transparentColor.rgbGreen;
    background.blue = info.transparentColor.rgbBlue;
  }
  png_set_bKGD(png, pinfo, &background);
  png_set_pHYs(png, pinfo, static_cast<png_uint_32>(header.biXPelsPerMeter),
               static_cast<png_uint_32>(header.biYPelsPerMeter), PNG_RESOLUTION_METER);

  // A transparent index other than 0 goes out as index 0: the palette
  // entries and the pixels are exchanged on their way out, never in the
  // caller's picture.
  uint8_t remap[256];
  // Example: with transparent index 5, remap[0] is 5 and remap[5] is 0, so palette entry 5 is
  // written first and pixels of 5 go out as 0.
  for (int i = 0; i < 256; ++i) remap[i] = static_cast<uint8_t>(i);
  const bool swapped = palette && transparent > 0 && static_cast<uint32_t>(transparent) < colors;
  if (swapped) {
    remap[0] = static_cast<uint8_t>(transparent);
    remap[transparent] = 0;
  }
  if (palette) {
    uint32_t written = colors;
    // For pictures under 65536 pixels with more than 2 colours, the palette written ends at the
    // highest index used after the exchange. Example: indices 0–9 used out of 256 give 10 entries.
    if (colors > 2 && static_cast<uint64_t>(width) * height < 65536) {
      uint32_t largest = 0;
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          uint32_t index = remap[GetPixelIndexUnchecked(x, y)];
          if (index > largest) largest = index;
        }
      written = largest + 1;
    }
    png_color entries[256];
    png_byte alphas[256];
    for (uint32_t i = 0; i < written; ++i) {
      const RGBQUAD& c = palette[remap[i]];
      entries[i] = png_color{c.rgbRed, c.rgbGreen, c.rgbBlue};
      alphas[i] = c.rgbReserved;
    }
    // tRNS is written only for palette output. It carries every entry's alpha when palette alpha
    // is on, otherwise a single 0 for entry 0 when a transparent index is set.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
      if (info.paletteAlphaEnabled) {
        png_set_tRNS(png, pinfo, alphas, static_cast<int>(written), nullptr);
      } else if (transparent != -1) {
        png_byte zero = 0;
        png_set_tRNS(png, pinfo, &zero, 1, nullptr);
      }
    }
    png_set_PLTE(png, pinfo, entries, static_cast<int>(written));
  }
  png_write_info(png, pinfo);
  // Set after the header is written; alpha rows are built in R,G,B order by hand instead.
  if (colorType == PNG_COLOR_TYPE_RGB) png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);

  if (withAlpha) {
    work->row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * 4));
    if (!work->row) png_error(png, "Out of memory");
    uint8_t* row = work->row;
    const RGBQUAD key = GetTransparentColor();
    for (int pass = 0; pass < passes; ++pass) {
      for (uint32_t y = 0; y < height; ++y) {
        const uint32_t stored = height - 1 - y;
        for (uint32_t x = 0; x < width; ++x) {
          RGBQUAD c = StoredColor(x, stored);
          uint32_t a = alpha ? alpha[static_cast<size_t>(stored) * width + x] : 255;
          if (keyed && c.rgbRed == key.rgbRed && c.rgbGreen == key.rgbGreen && c.rgbBlue == key.rgbBlue) a = 0;
          row[4 * x] = c.rgbRed;
          row[4 * x + 1] = c.rgbGreen;
          row[4 * x + 2] = c.rgbBlue;
          // Alpha is scaled by alphaMax. Example: alpha 200 with alphaMax 128 gives 100.
          row[4 * x + 3] = static_cast<uint8_t>(a * info.alphaMax / 255);
        }
        png_write_row(png, row);
      }
    }
  } else {
    uint8_t byteMap[256];
    if (swapped) {
      // Each byte's pixels (8, 2 or 1 of them) through the exchange.
      const uint32_t bits = GetBpp();
      const uint32_t mask = (1u << bits) - 1;
      for (uint32_t v = 0; v < 256; ++v) {
        uint32_t out = 0;
        for (uint32_t shift = 0; shift < 8; shift += bits) out |= (remap[(v >> shift) & mask] & mask) << shift;
        byteMap[v] = static_cast<uint8_t>(out);
      }
      // The copy buffer is needed only when pixels are exchanged; otherwise stored rows go to
      // libpng as they are.
      work->row = static_cast<uint8_t*>(std::malloc(info.rowBytes));
      if (!work->row) png_error(png, "Out of memory");
    }
    for (int pass = 0; pass < passes; ++pass) {
      for (uint32_t y = 0; y < height; ++y) {
        // Rows go out top-down from the bottom-up store.
        const uint8_t* bits = GetBits(0) + static_cast<size_t>(height - 1 - y) * info.rowBytes;
        if (swapped) {
          for (uint32_t i = 0; i < info.rowBytes; ++i) work->row[i] = byteMap[bits[i]];
          bits = work->row;
        }
        png_write_row(png, bits);
      }
    }
  }
  png_write_end(png, pinfo);
  return true;
}
