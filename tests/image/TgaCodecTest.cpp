// The TGA codec: header checks, colour maps, run-length rows, orientation,
// the encoder's layout, Qt's reader for true colour and ImageMagick for
// colour-mapped files.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>

#include "image/ImageStream.h"
#include "image/TgaCodec.h"
#include "tests/TempFolder.h"
#include "tests/image/CodecTestSupport.h"
#include "tests/image/ImageTestSupport.h"

namespace {

using namespace imagetest;

// The 18-byte header.
Bytes TgaHeader(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor = 0,
                uint8_t mapType = 0, uint16_t mapLength = 0, uint8_t mapBits = 0, uint8_t idLength = 0) {
  // The fields go in header order, at byte offsets 0 id length, 1 map type, 2 image type, 3-4 map
  // origin, 5-6 map length, 7 map entry bits, 8-11 x and y origin, 12-13 width, 14-15 height, 16
  // depth and 17 descriptor: 3 + 2 + 2 + 1 + 2 + 2 + 2 + 2 + 1 + 1 = 18 bytes, with both origins
  // written as zero.
  Bytes b = {idLength, mapType, imageType};
  Put16(b, 0);
  Put16(b, mapLength);
  b.push_back(mapBits);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, width);
  Put16(b, height);
  b.push_back(depth);
  b.push_back(descriptor);
  return b;
}

// Joins a header and what follows it; nested calls also place an id field between the header and
// the pixels.
Bytes Tga(const Bytes& header, const Bytes& rest) {
  Bytes b = header;
  Append(b, rest);
  return b;
}

TEST(TgaCodecTest, HeaderChecks) {
  CRasterImage image(0u);
  // Seventeen bytes are one short of a header, so this fails with its own message before any field
  // is looked at.
  EXPECT_FALSE(DecodeBytes(image, Bytes(17, 0), FormatTga));
  EXPECT_STREQ(image.GetLastError(), "Not a TGA");
  // Image types 4 and 0 are unknown; zero width, zero height, zero depth and depth 12 are bad
  // headers, and so is a type-1 file whose 8-bit indexes sit beside a 300-entry map, more entries
  // than such an index can reach.
  struct Case {
    Bytes header;
    const char* error;
  } cases[] = {
      {TgaHeader(4, 1, 1, 24), "Unknown TGA image type"},
      {TgaHeader(0, 1, 1, 24), "Unknown TGA image type"},
      {TgaHeader(2, 0, 1, 24), "bad TGA header"},
      {TgaHeader(2, 1, 0, 24), "bad TGA header"},
      {TgaHeader(2, 1, 1, 0), "bad TGA header"},
      {TgaHeader(2, 1, 1, 12), "bad TGA header"},
      {TgaHeader(1, 1, 1, 8, 0, 1, 300, 24), "bad TGA header"},
  };
  for (const auto& c : cases) {
    // Each header gets 1024 zero bytes behind it, enough for every case's pixels, so only the
    // header can cause the failure.
    EXPECT_FALSE(DecodeBytes(image, Tga(c.header, Bytes(1024, 0)), FormatTga));
    EXPECT_STREQ(image.GetLastError(), c.error);
  }
  // The largest sides pass the header checks, but 65535 x 65535 pixels of 3 bytes, about 12.9 GB,
  // make the image creation fail, which gives a separate message.
  EXPECT_FALSE(DecodeBytes(image, TgaHeader(2, 65535, 65535, 24), FormatTga));
  EXPECT_STREQ(image.GetLastError(), "TGA Create failed");
  // The pixels run out before the last row.
  EXPECT_FALSE(DecodeBytes(image, Tga(TgaHeader(2, 2, 3, 24), Bytes(12, 1)), FormatTga));
  EXPECT_STREQ(image.GetLastError(), "corrupted TGA");
}

TEST(TgaCodecTest, PixelDepthsAndTheIdField) {
  // 15/16 bits: 0x7FFF is (248, 248, 248); the top bit means nothing.
  Bytes sixteen;
  Put16(sixteen, 0x7FFF);
  Put16(sixteen, 0x801F);  // blue only
  CRasterImage image(0u);
  // Id length 3 makes the decoder pass over 'abc' before the pixels, and 16-bit pixels come out as
  // a 24 bpp image; 0x7FFF has 31 in each 5-bit field, 31 shifted left by 3 is 248, and 0x801F has
  // only the low blue field set.
  ASSERT_TRUE(DecodeBytes(image, Tga(TgaHeader(2, 2, 1, 16, 0, 0, 0, 0, 3), Tga({'a', 'b', 'c'}, sixteen)), FormatTga))
      << image.GetLastError();
  EXPECT_EQ(image.GetBpp(), 24u);
  ExpectColour(image.GetPixelColor(0, 0, false), 248, 248, 248);
  ExpectColour(image.GetPixelColor(1, 0, false), 0, 0, 248);
  // Greyscale: a grey palette.
  ASSERT_TRUE(DecodeBytes(image, Tga(TgaHeader(3, 2, 1, 8), {0, 200}), FormatTga));
  EXPECT_EQ(image.GetBpp(), 8u);
  ExpectColour(image.GetPixelColor(1, 0, false), 200, 200, 200);
}

TEST(TgaCodecTest, ColourMapsAreReadByTheirEntrySize) {
  // Two entries, then pixels 1 0: each map layout must leave the pixels
  // where they are.
  struct Case {
    uint8_t bits;
    Bytes map;
  } cases[] = {
      {24, {10, 20, 30, 40, 50, 60}},
      {32, {10, 20, 30, 99, 40, 50, 60, 99}},
      {16, {0xFF, 0x7F, 0x1F, 0x00}},  // white; blue 248
      {15, {0xFF, 0x7F, 0x1F, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bits));
    // The map bytes come first, then the two 8-bit indexes 1 and 0, which must land in the same
    // place whatever the entry size.
    Bytes rest = c.map;
    Append(rest, {1, 0});
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, Tga(TgaHeader(1, 2, 1, 8, 0, 1, 2, c.bits), rest), FormatTga))
        << image.GetLastError();
    EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 0);
    // Map entries are stored blue first, so 10, 20, 30 reads as red 30, green 20, blue 10, and the
    // fourth byte of a 32-bit entry is dropped; the 16- and 15-bit entries 0x7FFF and 0x001F,
    // written low byte first, give white 248 and blue 248.
    if (c.bits >= 24) {
      ExpectColour(image.GetPaletteColor(0), 30, 20, 10);
      ExpectColour(image.GetPaletteColor(1), 60, 50, 40);
    } else {
      ExpectColour(image.GetPaletteColor(0), 248, 248, 248);
      ExpectColour(image.GetPaletteColor(1), 0, 0, 248);
    }
  }
}

TEST(TgaCodecTest, AMapBesideTrueColourPixelsIsPassedOver) {
  // Two 16-bit entries before 24-bit pixels.
  CRasterImage image(0u);
  // Map type 1 with two 16-bit entries puts 4 bytes, 1 2 3 4, before the pixels; they are skipped,
  // so the first pixel is 7 8 9 in blue-first order.
  ASSERT_TRUE(DecodeBytes(image, Tga(TgaHeader(2, 2, 1, 24, 0, 1, 2, 16), {1, 2, 3, 4, 7, 8, 9, 4, 5, 6}), FormatTga))
      << image.GetLastError();
  ExpectColour(image.GetPixelColor(0, 0, false), 9, 8, 7);
  ExpectColour(image.GetPixelColor(1, 0, false), 6, 5, 4);
  // A full 256-entry map beside a single pixel.
  Bytes rest(768, 0xEE);
  Append(rest, {1, 2, 3});
  ASSERT_TRUE(DecodeBytes(image, Tga(TgaHeader(2, 1, 1, 24, 0, 1, 256, 24), rest), FormatTga));
  ExpectColour(image.GetPixelColor(0, 0, false), 3, 2, 1);
}

TEST(TgaCodecTest, RunLengthRowsCrossingRowEndsDecodeLikeTheirRawTwin) {
  // 3 x 3, 24 bits: a run of 5 (rows 0 and 1), a literal of 3 crossing into
  // row 2, a run of 2.
  const Bytes a = {1, 2, 3}, b = {4, 5, 6}, c = {7, 8, 9}, d = {10, 11, 12}, e = {13, 14, 15};
  Bytes raw;
  for (const Bytes* p : {&a, &a, &a, &a, &a, &b, &c, &d, &e, &e}) Append(raw, *p);
  // Five a, then b c d and two e make ten pixels for a 3 x 3 image, so the raw twin keeps nine (27
  // bytes) and the packed form's last run goes one pixel past the end.
  raw.resize(27);
  // A packet byte with the top bit set is a run of its low bits plus one copies of a single pixel,
  // so 0x80 + 4 gives five a; a byte below 0x80 is a literal of that many plus one pixels, so 2
  // gives three.
  Bytes rle = {0x80 + 4};
  Append(rle, a);
  rle.push_back(2);
  Append(rle, b);
  Append(rle, c);
  Append(rle, d);
  rle.push_back(0x80 + 1);
  Append(rle, e);
  // Descriptor 0 stores rows bottom first and 0x20 top first; either way the packed and raw
  // decodings must produce the same pixel buffer.
  for (uint8_t descriptor : {0, 0x20}) {
    SCOPED_TRACE(static_cast<int>(descriptor));
    CRasterImage plain(0u), packed(0u);
    ASSERT_TRUE(DecodeBytes(plain, Tga(TgaHeader(2, 3, 3, 24, descriptor), raw), FormatTga)) << plain.GetLastError();
    ASSERT_TRUE(DecodeBytes(packed, Tga(TgaHeader(10, 3, 3, 24, descriptor), rle), FormatTga)) << packed.GetLastError();
    // The whole buffers, biSizeImage bytes each, are compared; the middle file row is row 1
    // counted from either end, and its last pixel is b, stored blue first as 4 5 6.
    EXPECT_EQ(Bytes(packed.GetBits(0), packed.GetBits(0) + packed.GetHeader().biSizeImage),
              Bytes(plain.GetBits(0), plain.GetBits(0) + plain.GetHeader().biSizeImage));
    // File row 1 is 'a a b'.
    ExpectColour(descriptor ? At(packed, 2, 1) : packed.GetPixelColor(2, 1, false), 6, 5, 4);
  }
}

TEST(TgaCodecTest, TopDownThirtyTwoBitsStandUprightWithTheirAlpha) {
  // 2 x 2, top row first: red 10, green 20 / blue 30, white 40.
  Bytes pixels = {0, 0, 255, 10, 0, 255, 0, 20, 255, 0, 0, 30, 255, 255, 255, 40};
  // 0x28 is top-down with 8 alpha bits; 0x38 adds 0x10, which makes the rows run right to left and
  // swaps the two columns.
  for (uint8_t descriptor : {0x28, 0x38}) {
    SCOPED_TRACE(static_cast<int>(descriptor));
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, Tga(TgaHeader(2, 2, 2, 32, descriptor), pixels), FormatTga)) << image.GetLastError();
    ASSERT_TRUE(image.HasAlpha());
    const bool mirrored = descriptor & 0x10;
    ExpectColour(At(image, mirrored ? 1 : 0, 0), 255, 0, 0);
    // GetAlpha counts rows from the bottom here, so the top file row, red and green, holds its
    // alpha at y 1.
    EXPECT_EQ(image.GetAlpha(mirrored ? 1 : 0, 1), 10);
    ExpectColour(At(image, mirrored ? 0 : 1, 0), 0, 255, 0);
    EXPECT_EQ(image.GetAlpha(mirrored ? 0 : 1, 1), 20);
    ExpectColour(At(image, mirrored ? 1 : 0, 1), 0, 0, 255);
    EXPECT_EQ(image.GetAlpha(mirrored ? 1 : 0, 0), 30);
    EXPECT_EQ(image.GetAlpha(mirrored ? 0 : 1, 0), 40);
  }
}

TEST(TgaCodecTest, EncoderLayout) {
  CRasterImage image(2, 1, 24, 0);
  image.SetPixelColor(0, 0, RGBQUAD{1, 2, 3, 0});
  // Alpha is created after the colour is set; in the expected bytes pixel 0 has alpha 255 and
  // pixel 1 is black with alpha 100, so a 24-bit image with alpha is written as 32-bit pixels,
  // each blue, green, red, alpha.
  image.CreateAlpha();
  image.SetAlpha(1, 0, 100);
  Bytes expected = TgaHeader(2, 2, 1, 32);
  Append(expected, {1, 2, 3, 255, 0, 0, 0, 100});
  EXPECT_EQ(EncodeBytes(image, FormatTga), expected);

  // An 8-bit image is written as type 1 with a 256-entry, 24-bit map whatever entries it uses: 18
  // header bytes, 768 map bytes and 3 index bytes.
  CRasterImage palette(3, 1, 8, 0);
  palette.SetPaletteColor(1, 9, 8, 7);
  palette.SetPixelIndex(2, 0, 1);
  Bytes out = EncodeBytes(palette, FormatTga);
  ASSERT_EQ(out.size(), 18u + 768u + 3u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 18), TgaHeader(1, 3, 1, 8, 0, 1, 256, 24));
  // Entry 1 starts at 18 + 3 = 21 and is stored blue first, so red 9, green 8, blue 7 become 7 8
  // 9.
  EXPECT_EQ(Bytes(out.begin() + 21, out.begin() + 24), (Bytes{7, 8, 9}));
  EXPECT_EQ(Bytes(out.end() - 3, out.end()), (Bytes{0, 0, 1}));

  // A 4-bit image gives no output at all, only the error text.
  CRasterImage four(3, 1, 4, 0);
  EXPECT_TRUE(EncodeBytes(four, FormatTga).empty());
  EXPECT_STREQ(four.GetLastError(), "Bit depth must be 8 or 24");

  // A stream on a file opened for reading makes the write fail, which the encoder reports with its
  // own message.
  std::FILE* readOnly = std::fopen("/proc/self/cmdline", "rb");
  ASSERT_NE(readOnly, nullptr);
  CImageFileStream stream(readOnly);
  EXPECT_FALSE(image.Encode(&stream, FormatTga));
  EXPECT_STREQ(image.GetLastError(), "Can't write TGA file");
  std::fclose(readOnly);
}

TEST(TgaCodecTest, SidesBeyondSixteenBitsAreRefused) {
  // One past 65535 on either side is refused at both depths, while exactly 65535 fits, since the
  // header holds each side in 16 bits.
  struct Case {
    uint32_t width, height, bpp;
    bool fits;
  } cases[] = {{65536, 1, 8, false}, {1, 65536, 24, false}, {70000, 2, 24, false}, {65535, 1, 8, true},
               {1, 65535, 24, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    CRasterImage image(c.width, c.height, c.bpp, 0);
    ASSERT_TRUE(image.IsValid());
    Bytes out = EncodeBytes(image, FormatTga);
    if (!c.fits) {
      EXPECT_TRUE(out.empty());
      EXPECT_STREQ(image.GetLastError(), "Can't save an image wider or taller than 65535 pixels as TGA");
      continue;
    }
    ASSERT_GT(out.size(), 18u) << image.GetLastError();
    // The width and height sit at offsets 12-13 and 14-15, low byte first.
    EXPECT_EQ(out[12] | out[13] << 8, static_cast<int>(c.width));
    EXPECT_EQ(out[14] | out[15] << 8, static_cast<int>(c.height));
  }
}

TEST(TgaCodecTest, QtReadsOurTrueColourFilesWithEqualPixels) {
  for (bool withAlpha : {false, true}) {
    SCOPED_TRACE(withAlpha);
    CRasterImage image = Pattern(24);
    if (withAlpha) {
      image.CreateAlpha();
      // Alpha is set on one pixel per column, at row x mod 7, with values 0 to 240 in steps of 20;
      // every other pixel keeps what CreateAlpha gave it.
      for (int x = 0; x < 13; ++x) image.SetAlpha(x, x % 7, static_cast<uint8_t>(x * 20));
    }
    Bytes out = EncodeBytes(image, FormatTga);
    // Qt's reader takes only files with the version 2 footer, which readers
    // of the first version pass over: the test adds one (no extension area,
    // no developer area).
    Bytes withFooter = out;
    Append(withFooter, Bytes(8, 0));
    for (char ch : std::string("TRUEVISION-XFILE.")) withFooter.push_back(static_cast<uint8_t>(ch));
    withFooter.push_back(0);
    QImage qt = QImage::fromData(withFooter.data(), static_cast<int>(withFooter.size()), "TGA");
    ASSERT_FALSE(qt.isNull());
    ASSERT_EQ(qt.width(), 13);
    ASSERT_EQ(qt.height(), 7);
    // Qt's rows run top first and GetPixelColor's rows bottom first, so Qt row y is compared with
    // image row 6 - y of the 7.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        RGBQUAD c = image.GetPixelColor(x, 6 - y, true);
        QRgb q = qt.pixel(x, y);
        if (withAlpha) {
          ASSERT_EQ(qAlpha(q), c.rgbReserved) << x << "," << y;
        }
        ASSERT_EQ(qRed(q), c.rgbRed) << x << "," << y;
        ASSERT_EQ(qGreen(q), c.rgbGreen) << x << "," << y;
        ASSERT_EQ(qBlue(q), c.rgbBlue) << x << "," << y;
      }
    CRasterImage back(0u);
    // The file without the footer is still recognised when no format is named, and alpha is
    // present exactly when it was written.
    ASSERT_TRUE(DecodeBytes(back, out, FormatUnknown)) << back.GetLastError();
    EXPECT_EQ(back.GetType(), FormatTga);
    EXPECT_EQ(back.HasAlpha(), withAlpha);
  }
}

class TgaFileTest : public testsupport::TempFolderTest {};

TEST_F(TgaFileTest, ImageMagickReadsOurColourMappedFilesWithEqualPixels) {
  CRasterImage image = Pattern(8);
  std::string path = (folder_ / "mapped.tga").string();
  WriteFile(path, EncodeBytes(image, FormatTga));
  // ImageMagick keeps bottom-up rows as stored and only names their
  // orientation: -auto-orient stands them upright.
  std::string command = "/usr/bin/convert '" + path + "' -auto-orient -depth 8 rgb:- 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // One byte more than 13 x 7 x 3 is requested, so any extra output would show in the count.
  Bytes rgb(13 * 7 * 3 + 1);
  size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(got, 13u * 7u * 3u);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      RGBQUAD c = At(image, x, y);
      // The RGB stream holds rows top first with 3 bytes per pixel, compared with At's view of the
      // same pixel.
      const uint8_t* p = &rgb[(y * 13 + x) * 3];
      ASSERT_EQ(p[0], c.rgbRed) << x << "," << y;
      ASSERT_EQ(p[1], c.rgbGreen) << x << "," << y;
      ASSERT_EQ(p[2], c.rgbBlue) << x << "," << y;
    }
  // And the file loads again through detection.
  CRasterImage loaded(0u);
  ASSERT_TRUE(loaded.Load(path.c_str(), FormatUnknown)) << loaded.GetLastError();
  EXPECT_EQ(loaded.GetType(), FormatTga);
  // The whole DIB returned by GetDib, GetSize bytes long, must match the written image byte for
  // byte.
  EXPECT_EQ(Bytes(loaded.GetDib(), loaded.GetDib() + loaded.GetSize()),
            Bytes(image.GetDib(), image.GetDib() + image.GetSize()));
}

}  // namespace
