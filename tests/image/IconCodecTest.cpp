// The icon codec: the directory, the AND mask as transparency, the encoder's
// layout, and Qt's reader and writer as the other side.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "image/IconCodec.h"
#include "image/ImageStream.h"
#include "tests/image/CodecTestSupport.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/MisreadPictures.h"

namespace {

using namespace imagetest;

// One directory entry.
Bytes Entry(uint8_t width, uint8_t height, uint16_t bits, uint32_t size, uint32_t offset) {
  Bytes b = {width, height, 0, 0};
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, size);
  Put32(b, offset);
  return b;
}

// A one-image icon file: header, entry, info header (height doubled),
// palette, colour rows and mask rows, bottom first.
Bytes IconFile(uint8_t width, uint8_t height, uint16_t bits, const Bytes& palette, const Bytes& pixels,
               const Bytes& mask, int64_t sizeField = -1, uint32_t colorsUsed = 0, uint32_t compression = 0) {
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 1);
  uint32_t size = static_cast<uint32_t>(40 + palette.size() + pixels.size() + mask.size());
  Append(b, Entry(width, height, bits, size, 22));
  Append(b, InfoHeader(width, height * 2, bits, compression,
                       sizeField < 0 ? static_cast<uint32_t>(pixels.size()) : static_cast<uint32_t>(sizeField),
                       colorsUsed));
  Append(b, palette);
  Append(b, pixels);
  Append(b, mask);
  return b;
}

// An image that asks for one icon image of a file.
class FramePick : public CRasterImage {
 public:
  explicit FramePick(int32_t index) : CRasterImage(0u) { info.frameIndex = index; }
};

// A 16-entry palette: entry i is (i * 16, 255 - i, i).
Bytes Palette16() {
  Bytes p;
  for (int i = 0; i < 16; ++i) Append(p, {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 16), 0});
  return p;
}

TEST(IconCodecTest, ColourPixelsReadOnlyWhatTheBitmapHolds) {
  // A 4 x 2 four-bit icon (4 bytes a row) whose info header claims a
  // megabyte of colour data.
  Bytes pixels(1 << 20, 0);
  std::fill(pixels.begin(), pixels.begin() + 8, 0x33);
  Bytes file = IconFile(4, 2, 4, Palette16(), pixels, {}, 1 << 20);
  SizeRecordingStream stream(file.data(), file.size());
  CRasterImage image(0u);
  ASSERT_TRUE(image.Decode(&stream, FormatIcon)) << image.GetLastError();
  EXPECT_EQ(image.GetHeader().biSizeImage, 8u);
  // The info header's last 32 bytes; the palette is read an entry at a
  // time, the colour rows are 8 bytes.
  EXPECT_EQ(stream.largest, 32u);
  EXPECT_EQ(image.GetPixelIndex(3, 1), 3);
  // A size field of 0 stands for the rows as laid out; the mask follows them.
  file = IconFile(4, 1, 4, Palette16(), {0x12, 0x34, 0, 0}, {0x10, 0, 0, 0}, 0);
  CRasterImage unsized(0u);
  ASSERT_TRUE(DecodeBytes(unsized, file, FormatIcon)) << unsized.GetLastError();
  const int expected[4] = {1, 2, 3, 0};  // pixel 3 masked, 0 the lowest unused index
  for (int x = 0; x < 4; ++x) EXPECT_EQ(unsized.GetPixelIndex(x, 0), expected[x]) << x;
  EXPECT_EQ(unsized.GetTransparentIndex(), 0);
}

TEST(IconCodecTest, DirectoryChecks) {
  Bytes icon = IconFile(2, 1, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0}, {0, 0, 0, 0});
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, icon, FormatUnknown)) << image.GetLastError();
  EXPECT_EQ(image.GetType(), FormatIcon);
  EXPECT_EQ(image.GetFrameCount(), 1);
  ExpectColour(image.GetPixelColor(1, 0, false), 6, 5, 4);
  EXPECT_FALSE(image.HasAlpha());
  EXPECT_EQ(image.GetTransparentIndex(), -1);

  Bytes cursor = icon;
  cursor[2] = 2;
  EXPECT_TRUE(DecodeBytes(image, cursor, FormatIcon));
  for (auto [at, value] : {std::pair{2, 3}, std::pair{0, 1}}) {
    Bytes bad = icon;
    bad[at] = static_cast<uint8_t>(value);
    CRasterImage refused(0u);
    EXPECT_FALSE(DecodeBytes(refused, bad, FormatIcon));
    EXPECT_STREQ(refused.GetLastError(), "");
  }
  // 00 00 01 00 is an icon whatever follows; a zero width fails at creation.
  Bytes nonsense = icon;
  nonsense[6] = 0;
  CRasterImage zero(0u);
  EXPECT_FALSE(DecodeBytes(zero, nonsense, FormatIcon));
  EXPECT_STREQ(zero.GetLastError(), "CRasterImage::Create : width and height must be greater than zero");
}

TEST(IconCodecTest, AnIndexBeyondTheImagesReportsHowManyThereAre) {
  Bytes file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, 2);
  Bytes image1 = InfoHeader(1, 2, 24);
  Append(image1, {9, 9, 9, 0, 0, 0, 0, 0});
  Append(file, Entry(1, 1, 24, 48, 38));
  Append(file, Entry(1, 1, 24, 48, 86));
  Append(file, image1);
  Bytes image2 = image1;
  image2[40] = 200;
  Append(file, image2);
  FramePick image(1);
  ASSERT_TRUE(DecodeBytes(image, file, FormatIcon)) << image.GetLastError();
  EXPECT_EQ(image.GetPixelColor(0, 0, false).rgbBlue, 200);
  FramePick beyond(3);
  EXPECT_FALSE(DecodeBytes(beyond, file, FormatIcon));
  EXPECT_EQ(beyond.GetFrameCount(), 2);
  EXPECT_FALSE(beyond.IsValid());
}

TEST(IconCodecTest, MaskedPixelsOfAPaletteIconTakeTheLowestUnusedIndex) {
  // 4 x 1 with indexes 0 1 2 4; pixels 1 and 3 masked.
  Bytes file = IconFile(4, 1, 4, Palette16(), {0x01, 0x24, 0, 0}, {0x50, 0, 0, 0});
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, file, FormatIcon)) << image.GetLastError();
  EXPECT_EQ(image.GetBpp(), 4u);
  EXPECT_EQ(image.GetTransparentIndex(), 3);
  EXPECT_FALSE(image.HasAlpha());
  const int expected[4] = {0, 3, 2, 3};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(image.GetPixelIndex(x, 0), expected[x]) << x;

  // Every index in use: the alpha plane carries the mask instead.
  Bytes twoColour = {0, 0, 0, 0, 255, 255, 255, 0};
  file = IconFile(2, 1, 1, twoColour, {0x40, 0, 0, 0}, {0x80, 0, 0, 0});
  CRasterImage full(0u);
  ASSERT_TRUE(DecodeBytes(full, file, FormatIcon)) << full.GetLastError();
  EXPECT_EQ(full.GetTransparentIndex(), -1);
  ASSERT_TRUE(full.HasAlpha());
  EXPECT_EQ(full.GetAlpha(0, 0), 0);
  EXPECT_EQ(full.GetAlpha(1, 0), 255);
}

TEST(IconCodecTest, ThePaletteHoldsAsManyEntriesAsTheColoursUsedField) {
  // A 4 x 2 eight-bit icon of indexes 1 2 3 4 (bottom) and 5 6 7 8, the
  // top row's last pixel masked; Palette16 gives index i the colour
  // (i x 16, 255 - i, i).  The pixels and the mask follow the entries the
  // field declares: 16 of them, or 300 of which 256 are kept (the rest are
  // read past).  A 24-bit entry's declared colours are read past as well.
  const Bytes indexes = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes mask = {0, 0, 0, 0, 0x10, 0, 0, 0};
  Bytes long300 = Palette16();
  long300.resize(256 * 4, 0);
  long300.resize(300 * 4, 0xEE);
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"16 of 256", IconFile(4, 2, 8, Palette16(), indexes, mask, -1, 16)},
      {"300 of 256", IconFile(4, 2, 8, long300, indexes, mask, -1, 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, c.file, FormatIcon)) << image.GetLastError();
    ASSERT_EQ(image.GetBpp(), 8u);
    // Index 0 is the lowest no pixel uses: the masked pixel takes it.
    EXPECT_EQ(image.GetTransparentIndex(), 0);
    EXPECT_FALSE(image.HasAlpha());
    const int expected[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 0}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const int i = expected[y][x];
        EXPECT_EQ(static_cast<int>(image.GetPixelIndex(x, y)), i);
        ExpectColour(image.GetPixelColor(x, y, false), i * 16, 255 - i, i);
      }
    ExpectColour(image.GetPaletteColor(16), 0, 0, 0);
    ExpectColour(image.GetPaletteColor(255), 0, 0, 0);
  }
  CRasterImage colour(0u);
  Bytes twoColours(8, 0xEE);
  ASSERT_TRUE(DecodeBytes(colour, IconFile(2, 1, 24, twoColours, {1, 2, 3, 4, 5, 6, 0, 0}, {0, 0, 0, 0}, -1, 2),
                          FormatIcon))
      << colour.GetLastError();
  ExpectColour(colour.GetPixelColor(0, 0, false), 3, 2, 1);
  ExpectColour(colour.GetPixelColor(1, 0, false), 6, 5, 4);
}

TEST(IconCodecTest, SixteenBitEntriesDecodeAsSixteenBitBitmaps) {
  // 3 x 2, rows of 4-byte multiples, the top row's middle pixel masked.
  // Without masks the pixels are 5-5-5, each 5-bit value v giving v x 8;
  // compression 3 puts the red, green and blue masks (here 5-6-5, green
  // v x 4) right after the info header.
  auto rows = [](std::initializer_list<uint16_t> bottom, std::initializer_list<uint16_t> top) {
    Bytes b;
    for (const auto& row : {bottom, top}) {
      for (uint16_t v : row) Put16(b, v);
      Put16(b, 0);
    }
    return b;
  };
  const Bytes mask = {0, 0, 0, 0, 0x40, 0, 0, 0};
  Bytes masks565;
  for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) Put32(masks565, m);
  struct Case {
    const char* name;
    Bytes file;
    int expected[2][3][3];  // bottom row first; red, green, blue
  } cases[] = {
      {"5-5-5", IconFile(3, 2, 16, {}, rows({0x7C00, 0x03E0, 0x001F}, {0x7FFF, 0x1234, 0x0421}), mask),
       {{{248, 0, 0}, {0, 248, 0}, {0, 0, 248}}, {{248, 248, 248}, {32, 136, 160}, {8, 8, 8}}}},
      {"5-6-5", IconFile(3, 2, 16, masks565, rows({0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x1234, 0x0841}), mask, -1, 0, 3),
       {{{248, 0, 0}, {0, 252, 0}, {0, 0, 248}}, {{248, 252, 248}, {16, 68, 160}, {8, 8, 8}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, c.file, FormatIcon)) << image.GetLastError();
    ASSERT_EQ(image.GetBpp(), 24u);
    ASSERT_TRUE(image.HasAlpha());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const int* rgb = c.expected[y][x];
        ExpectColour(image.GetPixelColor(x, y, false), rgb[0], rgb[1], rgb[2]);
        EXPECT_EQ(image.GetAlpha(x, y), x == 1 && y == 1 ? 0 : 255);
      }
  }
  // Bit counts no bitmap has are refused, not read as noise.
  for (uint16_t bits : {0, 2, 12}) {
    CRasterImage image(0u);
    EXPECT_FALSE(DecodeBytes(image, IconFile(3, 2, bits, {}, Bytes(16, 0x5A), mask), FormatIcon)) << bits;
    EXPECT_STREQ(image.GetLastError(), "Error reading BMP info") << bits;
    EXPECT_FALSE(image.IsValid()) << bits;
  }
}

TEST(IconCodecTest, ThirtyTwoBitsKeepTheirAlphaWithMaskedPixelsZero) {
  Bytes pixels = {1, 2, 3, 200, 4, 5, 6, 255, 7, 8, 9, 10};
  Bytes file = IconFile(3, 1, 32, {}, pixels, {0x40, 0, 0, 0});
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, file, FormatIcon)) << image.GetLastError();
  EXPECT_EQ(image.GetBpp(), 24u);
  ASSERT_TRUE(image.HasAlpha());
  EXPECT_EQ(image.GetAlpha(0, 0), 200);
  EXPECT_EQ(image.GetAlpha(1, 0), 0);
  EXPECT_EQ(image.GetAlpha(2, 0), 10);
  ExpectColour(image.GetPixelColor(2, 0, false), 9, 8, 7);
}

TEST(IconCodecTest, ThirtyTwoBitFieldsFollowTheHeaderAndPlaceTheColours) {
  // Compression 3: the red, green and blue masks right after the info
  // header, then the pixels, then the AND mask (middle pixel masked).  The
  // fourth byte, outside the masks, is the alpha.
  Bytes pixels;
  for (uint32_t v : {0xC8112233u, 0xFF445566u, 0x0A778899u}) Put32(pixels, v);
  auto masks = [](uint32_t red, uint32_t green, uint32_t blue) {
    Bytes b;
    for (uint32_t m : {red, green, blue}) Put32(b, m);
    return b;
  };
  struct Case {
    const char* name;
    Bytes masks;
    int expected[3][3];
  } cases[] = {
      {"blue-green-red bytes", masks(0x00FF0000, 0x0000FF00, 0x000000FF),
       {{0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}, {0x77, 0x88, 0x99}}},
      {"red-green-blue bytes", masks(0x000000FF, 0x0000FF00, 0x00FF0000),
       {{0x33, 0x22, 0x11}, {0x66, 0x55, 0x44}, {0x99, 0x88, 0x77}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, IconFile(3, 1, 32, c.masks, pixels, {0x40, 0, 0, 0}, -1, 0, 3), FormatIcon))
        << image.GetLastError();
    ASSERT_EQ(image.GetBpp(), 24u);
    ASSERT_TRUE(image.HasAlpha());
    for (int x = 0; x < 3; ++x) {
      SCOPED_TRACE(x);
      ExpectColour(image.GetPixelColor(x, 0, false), c.expected[x][0], c.expected[x][1], c.expected[x][2]);
    }
    EXPECT_EQ(image.GetAlpha(0, 0), 200);
    EXPECT_EQ(image.GetAlpha(1, 0), 0);
    EXPECT_EQ(image.GetAlpha(2, 0), 10);
  }
}

TEST(IconCodecTest, EntriesThatCannotBeReadRightAreRefused) {
  // A colour table past the entry's size (2^30 colours), masks that are no
  // run of bits or take the alpha byte, and run-length or bit-field data
  // where an entry cannot hold them.
  Bytes standard, overAlpha, broken;
  for (uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) Put32(standard, m);
  for (uint32_t m : {0xFF000000u, 0x0000FF00u, 0x000000FFu}) Put32(overAlpha, m);
  for (uint32_t m : {0x00F0F000u, 0x0000000Fu, 0x000000F0u}) Put32(broken, m);
  struct Case {
    const char* name;
    Bytes file;
    const char* error;
  } cases[] = {
      {"2^30 colours", IconFile(4, 2, 8, Palette16(), Bytes(8, 1), Bytes(8, 0), -1, 1u << 30),
       "Error reading BMP info"},
      {"masks over the alpha byte", IconFile(3, 1, 32, overAlpha, Bytes(12, 1), Bytes(4, 0), -1, 0, 3),
       "unknown compression"},
      {"masks in pieces", IconFile(3, 1, 32, broken, Bytes(12, 1), Bytes(4, 0), -1, 0, 3), "unknown compression"},
      {"24 bits, compression 3", IconFile(3, 1, 24, standard, Bytes(12, 1), Bytes(4, 0), -1, 0, 3),
       "unknown compression"},
      {"8 bits, run-length", IconFile(4, 2, 8, Palette16(), {4, 1, 0, 0, 4, 2, 0, 1}, Bytes(8, 0), -1, 16, 1),
       "compression type not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRasterImage image(0u);
    EXPECT_FALSE(DecodeBytes(image, c.file, FormatIcon));
    EXPECT_STREQ(image.GetLastError(), c.error);
    EXPECT_FALSE(image.IsValid());
  }
}

TEST(IconCodecTest, PngEntriesDecodeAsTheirPngFilesDo) {
  struct Pixel {
    int red, green, blue, alpha;
  };
  struct Case {
    const char* name;
    Bytes png;
    uint32_t bpp;
    bool alphaPlane;
    std::vector<Pixel> topRow;  // the alpha of a palette entry where there is no plane
  } cases[] = {
      {"RGBA", SmallRgbaPng(), 24, true, {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}}},
      {"2-bit palette with alphas", BuiltPng(4, 1, 2, 3, {0, 1, 2, 1}, {{"PLTE", {200, 0, 0, 0, 90, 0, 1, 2, 3}}, {"tRNS", {0, 128}}}),
       4, false, {{200, 0, 0, 0}, {0, 90, 0, 128}, {1, 2, 3, 255}, {0, 90, 0, 128}}},
      {"1-bit grey keyed", BuiltPng(5, 1, 1, 0, {0, 1, 1, 0, 1}, {{"tRNS", {0, 0}}}), 8, false,
       {{192, 192, 192, 0}, {255, 255, 255, 0}, {255, 255, 255, 0}, {192, 192, 192, 0}, {255, 255, 255, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRasterImage png(0u);
    ASSERT_TRUE(DecodeBytes(png, c.png, FormatPng)) << png.GetLastError();
    const uint32_t width = png.GetWidth(), height = png.GetHeight();
    Bytes icon = IconOf({{static_cast<uint8_t>(width), static_cast<uint8_t>(height), 32, c.png}});
    for (uint32_t type : {FormatIcon, FormatUnknown}) {
      CRasterImage image(0u);
      ASSERT_TRUE(DecodeBytes(image, icon, type)) << image.GetLastError();
      EXPECT_EQ(image.GetType(), FormatIcon);
      EXPECT_EQ(image.GetFrameCount(), 1);
      ASSERT_EQ(image.GetWidth(), width);
      ASSERT_EQ(image.GetHeight(), height);
      EXPECT_EQ(image.GetBpp(), c.bpp);
      ASSERT_EQ(image.HasAlpha(), c.alphaPlane);
      for (size_t x = 0; x < c.topRow.size(); ++x) {
        const Pixel& p = c.topRow[x];
        RGBQUAD colour = At(image, static_cast<int>(x), 0);
        ExpectColour(colour, p.red, p.green, p.blue);
        EXPECT_EQ(c.alphaPlane ? image.GetAlpha(static_cast<int64_t>(x), height - 1) : colour.rgbReserved, p.alpha) << x;
      }
      // Everything else as the PNG file alone gives it.
      EXPECT_EQ(Bytes(image.GetDib(), image.GetDib() + image.GetSize()), Bytes(png.GetDib(), png.GetDib() + png.GetSize()));
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) EXPECT_EQ(image.GetAlpha(x, y), png.GetAlpha(x, y)) << x << "," << y;
      EXPECT_EQ(image.GetTransparentIndex(), png.GetTransparentIndex());
      EXPECT_EQ(image.GetInfo().paletteAlphaEnabled, png.GetInfo().paletteAlphaEnabled);
    }
  }
}

TEST(IconCodecTest, APngEntryBesideABitmapAndDamagedPngEntries) {
  Bytes bitmap = InfoHeader(1, 2, 24);
  Append(bitmap, {9, 8, 7, 0, 0, 0, 0, 0});
  Bytes icon = IconOf({{1, 1, 24, bitmap}, {3, 2, 32, SmallRgbaPng()}});
  FramePick second(1);
  ASSERT_TRUE(DecodeBytes(second, icon, FormatIcon)) << second.GetLastError();
  EXPECT_EQ(second.GetFrameCount(), 2);
  EXPECT_EQ(second.GetType(), FormatIcon);
  ASSERT_EQ(second.GetWidth(), 3u);
  ExpectColour(At(second, 2, 1), 1, 2, 3);
  EXPECT_EQ(second.GetAlpha(2, 0), 4);
  FramePick first(0);
  ASSERT_TRUE(DecodeBytes(first, icon, FormatIcon)) << first.GetLastError();
  EXPECT_EQ(first.GetWidth(), 1u);
  ExpectColour(first.GetPixelColor(0, 0, false), 7, 8, 9);

  // A header whose CRC is wrong, and a stream cut short inside its image
  // data: the PNG decoder's texts, never a picture.
  Bytes badCrc = SmallRgbaPng();
  badCrc[29] ^= 0x01;
  Bytes cut = SmallRgbaPng();
  cut.resize(cut.size() - 30);
  struct Case {
    const char* name;
    Bytes png;
    const char* error;
  } cases[] = {{"CRC", badCrc, "IHDR: CRC error"}, {"cut", cut, "Read Error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = IconOf({{3, 2, 32, c.png}});
    CRasterImage image(0u);
    EXPECT_FALSE(DecodeBytes(image, file, FormatIcon));
    EXPECT_STREQ(image.GetLastError(), c.error);
    EXPECT_FALSE(image.IsValid());
    EXPECT_FALSE(DecodeBytes(image, file, FormatUnknown));
    EXPECT_STREQ(image.GetLastError(), "Decode: Unknown or wrong format");
  }
}

TEST(IconCodecTest, TwentyFourBitMasksOfOneColourAndAFullMask) {
  // Pixels 0 and 2 masked, both (9, 8, 7).
  Bytes file = IconFile(3, 1, 24, {}, {7, 8, 9, 1, 1, 1, 7, 8, 9, 0, 0, 0}, {0xA0, 0, 0, 0});
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, file, FormatIcon)) << image.GetLastError();
  EXPECT_EQ(image.GetTransparentIndex(), 0);
  ExpectColour(image.GetTransparentColor(), 9, 8, 7);
  EXPECT_FALSE(image.HasAlpha());
  // Two colours under the mask: the alpha plane stays.
  file[62 + 6] = 70;
  CRasterImage two(0u);
  ASSERT_TRUE(DecodeBytes(two, file, FormatIcon));
  EXPECT_EQ(two.GetTransparentIndex(), -1);
  ASSERT_TRUE(two.HasAlpha());
  EXPECT_EQ(two.GetAlpha(2, 0), 0);
  // Every mask byte 0xFF: transparent index 0 and the colours inverted.
  file = IconFile(1, 1, 24, {}, {7, 8, 9, 0}, {0xFF, 0xFF, 0xFF, 0xFF});
  CRasterImage inverted(0u);
  ASSERT_TRUE(DecodeBytes(inverted, file, FormatIcon));
  EXPECT_EQ(inverted.GetTransparentIndex(), 0);
  ExpectColour(inverted.GetPixelColor(0, 0, false), 246, 247, 248);
}

TEST(IconCodecTest, EncoderLayout) {
  CRasterImage image(3, 2, 24, 0);
  image.SetPixelColor(0, 0, RGBQUAD{1, 2, 3, 0});
  image.CreateAlpha();
  image.SetAlpha(1, 0, 0);
  image.SetAlpha(2, 1, 77);
  Bytes out = EncodeBytes(image, FormatIcon);
  Bytes expected = {0, 0, 1, 0, 1, 0, 3, 2, 0, 0, 0, 0, 32, 0};
  Put32(expected, 24 + 8 + 40);
  Put32(expected, 22);
  Append(expected, InfoHeader(3, 4, 32, 0, 24));
  Append(expected, {1, 2, 3, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 77});
  Append(expected, {0x40, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(out, expected);

  CRasterImage wide(256, 16, 8, 0);
  EXPECT_TRUE(EncodeBytes(wide, FormatIcon).empty());
  EXPECT_STREQ(wide.GetLastError(), "Can't save this image as icon");
  CRasterImage tall(16, 300, 24, 0);
  EXPECT_TRUE(EncodeBytes(tall, FormatIcon).empty());
  EXPECT_STREQ(tall.GetLastError(), "Can't save this image as icon");
}

TEST(IconCodecTest, QtReadsOurIconsWithEqualPixels) {
  struct Case {
    uint32_t bpp;
    bool alpha;
  } cases[] = {{8, false}, {24, false}, {24, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bpp);
    CRasterImage image = Pattern(c.bpp);
    if (c.alpha) {
      image.CreateAlpha();
      for (int x = 0; x < 13; ++x) image.SetAlpha(x, x % 7, static_cast<uint8_t>(x * 20));
    }
    Bytes out = EncodeBytes(image, FormatIcon);
    // Read back by us too.
    CRasterImage back(0u);
    ASSERT_TRUE(DecodeBytes(back, out, FormatIcon));
    EXPECT_EQ(Bytes(back.GetBits(0), back.GetBits(0) + back.GetHeader().biSizeImage),
              Bytes(image.GetBits(0), image.GetBits(0) + image.GetHeader().biSizeImage));
    ASSERT_FALSE(out.empty()) << image.GetLastError();
    EXPECT_EQ(out[12], c.alpha ? 32 : c.bpp);
    ExpectSamePixels(image, QImage::fromData(out.data(), static_cast<int>(out.size()), "ICO"), c.alpha);
  }
}

TEST(IconCodecTest, WeReadQtsIconsWithEqualPixels) {
  QImage opaque(16, 16, QImage::Format_RGB32);
  QImage translucent(16, 16, QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      opaque.setPixel(x, y, qRgb(x * 15, y * 15, (x * y) % 256));
      translucent.setPixel(x, y, qRgba(x * 15, y * 15, 99, (x + y) % 3 == 0 ? 0 : 16 * x));
    }
  for (const QImage* qt : {&opaque, &translucent}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(qt->save(&buffer, "ICO"));
    Bytes file(bytes.begin(), bytes.end());
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, file, FormatUnknown)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), FormatIcon);
    ExpectSamePixels(image, *qt, qt->hasAlphaChannel());
  }
}

}  // namespace
