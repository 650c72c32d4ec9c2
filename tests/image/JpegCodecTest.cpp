// The JPEG codec: pixel layouts, resolution, the encoder's refusals and
// settings, damaged input, and Qt's reader and writer as the other side.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "image/ImageStream.h"
#include "image/ImageLog.h"
#include "image/JpegCodec.h"
#include "tests/image/CodecTestSupport.h"
#include "tests/image/CostlyPictures.h"
#include "tests/image/ExifBlock.h"
#include "tests/image/ImageTestSupport.h"

namespace {

using namespace imagetest;

// Builds a raw sample buffer of width x height copies of one pixel's bytes, so the pixel's size
// sets the layout: 1 byte for grey, 3 for RGB, 4 for CMYK, as WriteJpeg's component count expects.
Bytes Flat(uint32_t width, uint32_t height, Bytes pixel) {
  Bytes out;
  for (uint32_t i = 0; i < width * height; ++i) Append(out, pixel);
  return out;
}

// JPEG is lossy, so decoded samples are compared within a tolerance on either side; `what` labels
// the failure message together with both values.
void ExpectNear(int actual, int expected, int tolerance, const char* what) {
  EXPECT_LE(std::abs(actual - expected), tolerance) << what << " " << actual << " vs " << expected;
}

// A grey file decodes to 8 bits per pixel with a 256-entry grey palette, so a pixel's index is its
// grey level; a colour file decodes to 24 bits with no palette and each pixel stored blue, green,
// red.
TEST(JpegCodecTest, GreyDecodesToTheLinearGreyPaletteAndColourToBlueGreenRed) {
  CRasterImage grey(0u);
  ASSERT_TRUE(DecodeBytes(grey, WriteJpeg(16, 8, 1, JCS_GRAYSCALE, Flat(16, 8, {77})), FormatJpeg));
  EXPECT_EQ(grey.GetBpp(), 8u);
  EXPECT_EQ(grey.GetNumColors(), 256u);
  EXPECT_TRUE(grey.IsGrayScale());
  ExpectNear(grey.GetPixelIndex(5, 5), 77, 1, "grey");

  CRasterImage colour(0u);
  ASSERT_TRUE(DecodeBytes(colour, WriteJpeg(16, 8, 3, JCS_RGB, Flat(16, 8, {200, 100, 30})), FormatJpeg));
  EXPECT_EQ(colour.GetBpp(), 24u);
  EXPECT_EQ(colour.GetNumColors(), 0u);
  EXPECT_EQ(colour.GetType(), FormatJpeg);
  // Row 3, pixel 7: three bytes per pixel puts the pixel at byte 21 of the row.
  const uint8_t* p = colour.GetBits(3) + 3 * 7;
  ExpectNear(p[0], 30, 2, "blue byte first");
  ExpectNear(p[1], 100, 2, "green");
  ExpectNear(p[2], 200, 2, "red last");
}

TEST(JpegCodecTest, AdobeCmykConvertsThroughTheBlackChannel) {
  // Adobe files store inverted CMYK; the codec multiplies each by K / 255.
  struct Case {
    uint8_t c, m, y, k;
  } cases[] = {{200, 100, 50, 255}, {200, 100, 50, 128}, {255, 0, 90, 60}};
  // Worked case: C 200, M 100, Y 50 with K 128 expects red 128 x 200 / 255 = 100, green 50 and
  // blue 25; with K 255 the three come back unchanged.
  for (const auto& c : cases) {
    Bytes jpeg = WriteJpeg(16, 16, 4, JCS_CMYK, Flat(16, 16, {c.c, c.m, c.y, c.k}));
    ASSERT_EQ(JpegMarkers(jpeg)[0], 0xEE);  // Adobe marker, no JFIF
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, jpeg, FormatJpeg)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), 24u);
    // The centre of a flat 16 x 16 picture, so no block edge of the coding falls on the sampled
    // pixel.
    RGBQUAD px = image.GetPixelColor(8, 8, false);
    ExpectNear(px.rgbBlue, c.k * c.y / 255, 2, "blue");
    ExpectNear(px.rgbGreen, c.k * c.m / 255, 2, "green");
    ExpectNear(px.rgbRed, c.k * c.c / 255, 2, "red");
  }
}

// Unit 2 is per centimetre, so 118 x 2.54 = 299.72 gives 300; unit 1 is per inch and passes
// through; unit 0 still reports its density of 1; a zero density falls back to 96.
TEST(JpegCodecTest, ResolutionComesFromJfifUnitsOrFromExif) {
  struct Case {
    int unit, density, dpi;
  } cases[] = {{2, 118, 300}, {1, 72, 72}, {0, 1, 1}, {1, 0, 96}};
  for (const auto& c : cases) {
    // The adjuster runs on the compressor's parameters before writing, overriding the JFIF density
    // fields; 90 is the quality.
    Bytes jpeg = WriteJpeg(8, 8, 1, JCS_GRAYSCALE, Flat(8, 8, {1}), 90, [&](jpeg_compress_struct& cinfo) {
      cinfo.density_unit = static_cast<UINT8>(c.unit);
      cinfo.X_density = static_cast<UINT16>(c.density);
      cinfo.Y_density = static_cast<UINT16>(c.density);
    });
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, jpeg, FormatJpeg));
    // Each case is labelled with its unit and density, so a failure shows which one went wrong.
    EXPECT_EQ(image.GetDpiX(), c.dpi) << c.unit << " " << c.density;
    EXPECT_EQ(image.GetDpiY(), c.dpi);
  }

  // EXIF's 72 per inch wins over the JFIF 300; unit 3 (centimetres) with
  // 28.35 gives 72 as well.
  for (auto [unit, numerator, denominator] : {std::tuple{2, 72u, 1u}, std::tuple{3, 2835u, 100u}}) {
    ExifBlock exif;
    exif.Rational(ExifIfdKind::Primary, 0x011A, numerator, denominator);
    exif.Rational(ExifIfdKind::Primary, 0x011B, numerator, denominator);
    exif.Short(ExifIfdKind::Primary, 0x0128, static_cast<uint16_t>(unit));
    Bytes jpeg = WriteJpeg(8, 8, 3, JCS_RGB, Flat(8, 8, {1, 2, 3}), 90,
                           [](jpeg_compress_struct& cinfo) {
                             cinfo.density_unit = 1;
                             cinfo.X_density = 300;
                             cinfo.Y_density = 300;
                           },
                           {{JPEG_APP0 + 1, exif.Save()}});
    // The codec is used directly, not through DecodeBytes, so its EXIF data and resolution can be
    // read after the decode. The EXIF tags are the TIFF XResolution, YResolution and
    // ResolutionUnit; unit 3 gives 28.35 x 2.54 = 72.009, so 72.
    CJpegCodec codec;
    CImageMemoryStream stream(jpeg.data(), jpeg.size());
    ASSERT_TRUE(codec.DecodeStream(&stream)) << codec.GetLastError();
    EXPECT_TRUE(codec.GetExifData().isExif);
    EXPECT_EQ(codec.GetDpiX(), 72) << unit;
    EXPECT_EQ(codec.GetDpiY(), 72);
  }
}

TEST(JpegCodecTest, ResolutionsBeyondTheRangeAreHeldToIt) {
  // EXIF resolutions as doubles: 1e300 per inch across (infinite as the
  // record's float), -1e300 down (no resolution: 96).
  Bytes payload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  // A hand-built little-endian TIFF directory of three entries. The TIFF header is 8 bytes, the
  // count 2, the entries 3 x 12 = 36 and the next-directory link 4, so the first double starts at
  // offset 50 and the second at 58, the values given to the two resolution entries.
  Put16(payload, 3);
  for (auto [tag, format, value] : {std::tuple{0x011Au, 12u, 50u}, std::tuple{0x011Bu, 12u, 58u}, std::tuple{0x0128u, 3u, 2u}}) {
    Put16(payload, tag);
    Put16(payload, format);
    Put32(payload, 1);
    // Format 12 entries hold the offset of their double; the format 3 unit entry holds its short,
    // 2 (inches), inline in the same field.
    Put32(payload, value);
  }
  Put32(payload, 0);
  for (double value : {1e300, -1e300}) {
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    payload.insert(payload.end(), bytes, bytes + 8);
  }
  Bytes jpeg = WriteJpeg(8, 8, 1, JCS_GRAYSCALE, Flat(8, 8, {1}), 90, nullptr, {{JPEG_APP0 + 1, payload}});
  CJpegCodec codec;
  CImageMemoryStream stream(jpeg.data(), jpeg.size());
  ASSERT_TRUE(codec.DecodeStream(&stream)) << codec.GetLastError();
  ASSERT_TRUE(codec.GetExifData().isExif);
  EXPECT_EQ(codec.GetDpiX(), 2147483647);
  EXPECT_EQ(codec.GetHeader().biXPelsPerMeter, 2147483647);
  EXPECT_EQ(codec.GetDpiY(), 96);

  // Written again, a resolution beyond the JFIF fields' 16 bits is their
  // largest value.
  for (int32_t dpi : {2147483647, 109092169, 70000}) {
    // Each picture is re-encoded with only X out of range: 2147483647 and 70000 both exceed the
    // 16-bit field, which holds at most 65535, while Y's 300 fits.
    CRasterImage image(8, 8, 24, 0);
    image.SetDpiX(dpi);
    image.SetDpiY(300);
    Bytes out = EncodeBytes(image, FormatJpeg);
    ASSERT_GT(out.size(), 20u);
    // JFIF layout: SOI 2 bytes, APP0 marker 2, length 2, the five identifier bytes, version 2 and
    // unit 1, so X density sits at bytes 14 and 15, big-endian, and Y density at 16 and 17.
    EXPECT_EQ(out[14] << 8 | out[15], 65535) << dpi;
    EXPECT_EQ(out[16] << 8 | out[17], 300);
  }
}

TEST(JpegCodecTest, EncoderRefusesColourPalettesAndWritesGreyAsOneComponent) {
  for (uint32_t bpp : {1u, 4u, 8u}) {
    // 1- and 4-bit pictures are refused even with no colour set; the 8-bit one is refused once a
    // single palette entry (9, 9, 200) is not grey.
    CRasterImage image(4, 4, bpp, 0);
    if (bpp == 8) image.SetPaletteColor(3, 9, 9, 200);
    EXPECT_TRUE(EncodeBytes(image, FormatJpeg).empty()) << bpp;
    EXPECT_STREQ(image.GetLastError(), "JPEG can save only RGB or GreyScale images");
  }
  CRasterImage grey(10, 6, 8, 0);
  grey.SetGrayPalette();
  grey.SetPixelIndex(2, 3, 180);
  Bytes jpeg = EncodeBytes(grey, FormatJpeg);
  ASSERT_FALSE(jpeg.empty()) << grey.GetLastError();
  // SOF0: length, precision, height, width, then the component count.
  auto markers = JpegMarkers(jpeg);
  ASSERT_NE(std::find(markers.begin(), markers.end(), 0xC0), markers.end());
  // Walks segments from just after SOI: each step skips the 2 marker bytes plus the big-endian
  // length that follows them. The search for SOF0 above guarantees the walk stops.
  size_t sof = 2;
  while (!(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) sof += 2 + (jpeg[sof + 2] << 8 | jpeg[sof + 3]);
  // In SOF0, marker 2 bytes, length 2, precision 1, height 2 and width 2 put the component count
  // at offset 9.
  EXPECT_EQ(jpeg[sof + 9], 1);
  CRasterImage back(0u);
  // FormatUnknown makes the dispatcher recognise the format from the bytes themselves.
  ASSERT_TRUE(DecodeBytes(back, jpeg, FormatUnknown));
  EXPECT_EQ(back.GetBpp(), 8u);
  // The wide tolerance is needed because a single bright pixel among zeros is spread over its
  // block by the transform coding.
  ExpectNear(back.GetPixelIndex(2, 3), 180, 40, "grey pixel");
}

// A picture with only its X resolution set encodes with the default quality; Y, never set, comes
// out as 96.
TEST(JpegCodecTest, QualityNinetyWritesBaselineHuffmanWithTheImagesDensity) {
  CRasterImage image(40, 30, 24, 0);
  image.SetDpiX(150);
  Bytes jpeg = EncodeBytes(image, FormatJpeg);
  ASSERT_GT(jpeg.size(), 20u);
  auto markers = JpegMarkers(jpeg);
  EXPECT_EQ(markers.front(), 0xE0);
  EXPECT_NE(std::find(markers.begin(), markers.end(), 0xC0), markers.end());
  EXPECT_NE(std::find(markers.begin(), markers.end(), 0xC4), markers.end());
  // SOF2 is progressive, SOF9 and SOF10 arithmetic-coded frames and 0xCC the arithmetic
  // conditioning marker; none may appear.
  for (int progressiveOrArithmetic : {0xC2, 0xC9, 0xCA, 0xCC})
    EXPECT_EQ(std::find(markers.begin(), markers.end(), progressiveOrArithmetic), markers.end());
  // JFIF: unit 1, X density 150, Y density 96.
  EXPECT_EQ(jpeg[13], 1);
  EXPECT_EQ(jpeg[14] << 8 | jpeg[15], 150);
  EXPECT_EQ(jpeg[16] << 8 | jpeg[17], 96);
}

TEST(JpegCodecTest, ArithmeticCodingOptionFailsTheEncode) {
  CRasterImage image(24, 16, 24, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) image.SetPixelColor(x, y, RGBQUAD{200, 50, 90, 0});
  // Option 0x02 asks for arithmetic coding, which the encode refuses; nothing reaches the stream.
  image.SetCodecOption(0x02, FormatJpeg);
  CImageMemoryStream stream;
  ASSERT_TRUE(stream.Open());
  EXPECT_FALSE(image.Encode(&stream, FormatJpeg));
  EXPECT_STREQ(image.GetLastError(), "Sorry, arithmetic coding is not implemented");
  EXPECT_EQ(stream.Size(), 0);

  // An arithmetic-coded file from elsewhere still decodes.
  Bytes arithmetic = WriteJpeg(24, 16, 3, JCS_RGB, Flat(24, 16, {90, 50, 200}), 90,
                               [](jpeg_compress_struct& cinfo) { cinfo.arith_code = TRUE; });
  auto markers = JpegMarkers(arithmetic);
  ASSERT_NE(std::find(markers.begin(), markers.end(), 0xC9), markers.end());
  CRasterImage back(0u);
  ASSERT_TRUE(DecodeBytes(back, arithmetic, FormatJpeg)) << back.GetLastError();
  // The source pixels are red 90, green 50, blue 200, so blue should come back near 200.
  ExpectNear(back.GetPixelColor(20, 3, false).rgbBlue, 200, 12, "arithmetic-coded pixel");

  // The option word is replaced, not combined, so arithmetic coding is dropped and the encode
  // succeeds; these bits give a progressive file, which the SOF2 check confirms.
  image.SetCodecOption(0x10 | 0x08, FormatJpeg);
  markers = JpegMarkers(EncodeBytes(image, FormatJpeg));
  EXPECT_NE(std::find(markers.begin(), markers.end(), 0xC2), markers.end());
}

// --- the codec options ---

// A 32 x 32 colour scene, rows from the top: a horizontal grey ramp in the
// top half, four flat blocks below (red, green, blue, mid grey), so that
// subsampled colour edges, gradients and flat colours all appear.
Bytes OptionScene() {
  Bytes rgb;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      if (y < 16) {
        // Steps of 8 across 32 columns run the ramp from 0 to 248.
        const uint8_t v = static_cast<uint8_t>(x * 8);
        Append(rgb, {v, v, v});
      } else {
        static const uint8_t kBlocks[4][3] = {{230, 20, 20}, {20, 200, 40}, {30, 40, 220}, {128, 128, 128}};
        // Each block is 8 columns wide, so x / 8 picks blocks 0 to 3 from left to right.
        const uint8_t* c = kBlocks[x / 8];
        Append(rgb, {c[0], c[1], c[2]});
      }
    }
  return rgb;
}

// libjpeg's own colours for a file decoded with `adjust` applied to its
// parameters: red, green, blue per pixel, rows from the top (grey and
// colour-mapped output taken through the library's map).
Bytes LibjpegColours(const Bytes& jpeg, const std::function<void(jpeg_decompress_struct&)>& adjust) {
  // A reference decode done with libjpeg alone, against which the codec's output is compared.
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  // The adjuster runs after the header is read, which sets the library defaults, and before
  // decompression starts, which fixes the output format; in either other place its settings would
  // be lost or refused.
  jpeg_read_header(&cinfo, TRUE);
  adjust(cinfo);
  jpeg_start_decompress(&cinfo);
  const int components = cinfo.output_components;
  Bytes row(cinfo.output_width * static_cast<size_t>(components));
  Bytes out;
  // One scanline at a time into a single reused row buffer sized from the output width and
  // component count.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
      if (cinfo.quantize_colors) {
        const int index = row[x];
        // With quantisation the row holds colour-map indices. The map has one row per output
        // component, so grey output has only row 0 and all three channels read from it.
        for (int c = 0; c < 3; ++c) out.push_back(cinfo.colormap[cinfo.out_color_components == 1 ? 0 : c][index]);
      } else if (components == 1) {
        Append(out, {row[x], row[x], row[x]});
      } else {
        Append(out, {row[3 * x], row[3 * x + 1], row[3 * x + 2]});
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

// Our picture's colours in the same order.
Bytes OurColours(const CRasterImage& image) {
  // The codec's RGBQUAD holds blue, green, red; the bytes are reordered to red, green, blue to
  // match the reference.
  Bytes out;
  for (uint32_t y = 0; y < image.GetHeight(); ++y)
    for (uint32_t x = 0; x < image.GetWidth(); ++x) {
      RGBQUAD c = At(image, static_cast<int>(x), static_cast<int>(y));
      Append(out, {c.rgbRed, c.rgbGreen, c.rgbBlue});
    }
  return out;
}

// A nonzero `colours` goes through SetJpegQuality, the field the decode takes its quantisation
// colour count from; zero leaves it as it is. EXPECT, not ASSERT, lets the caller still inspect a
// codec whose decode failed.
CJpegCodec DecodedWith(const Bytes& jpeg, uint32_t options, uint8_t colours = 0, int32_t dither = 2) {
  CJpegCodec codec;
  codec.SetCodecOption(options, FormatJpeg);
  if (colours) codec.SetJpegQuality(colours);
  codec.dither = dither;
  CImageMemoryStream stream(jpeg.data(), jpeg.size());
  EXPECT_TRUE(codec.DecodeStream(&stream)) << codec.GetLastError();
  return codec;
}

// The library's parameters for one-pass quantisation to 8 colours.
std::function<void(jpeg_decompress_struct&)> OnePassOfEight(J_DITHER_MODE dither) {
  // One-pass quantisation with eight colours, leaving the dither mode to the caller.
  return [dither](jpeg_decompress_struct& c) {
    c.quantize_colors = TRUE;
    c.desired_number_of_colors = 8;
    c.two_pass_quantize = FALSE;
    c.dither_mode = dither;
  };
}

TEST(JpegCodecTest, EachDecodeOptionChangesThePictureAsTheLibraryDoes) {
  // Colour subsampled 2 x 2, as libjpeg writes by default.
  const Bytes jpeg = WriteJpeg(32, 32, 3, JCS_RGB, OptionScene(), 90);
  // A decode with no options is the baseline each option must differ from.
  const CJpegCodec plain = DecodedWith(jpeg, 0);
  ASSERT_EQ(plain.GetBpp(), 24u);
  const Bytes plainColours = OurColours(plain);
  // With no options the codec's colours must equal libjpeg's defaults byte for byte, including its
  // default upsampling of the subsampled colour.
  ASSERT_EQ(plainColours, LibjpegColours(jpeg, [](jpeg_decompress_struct&) {}));

  struct Case {
    const char* what;
    uint32_t options;
    uint8_t colours;
    int32_t dither;
    std::function<void(jpeg_decompress_struct&)> library;
    std::function<void(const CJpegCodec&)> check;
  } cases[] = {
      {"0x80 grey", 0x80, 0, 2, [](jpeg_decompress_struct& c) { c.out_color_space = JCS_GRAYSCALE; },
       [](const CJpegCodec& image) {
         EXPECT_EQ(image.GetBpp(), 8u);
         EXPECT_TRUE(image.IsGrayScale());
         // Red (230, 20, 20) has the luma 0.299 x 230 + 0.587 x 20 + 0.114 x 20 = 83.
         ExpectNear(At(image, 4, 20).rgbRed, 83, 3, "red's grey");
       }},
      {"0x100 quantisation to 12 colours", 0x100, 12, 2,
       [](jpeg_decompress_struct& c) {
         c.quantize_colors = TRUE;
         c.desired_number_of_colors = 12;
       },
       [](const CJpegCodec& image) {
         EXPECT_EQ(image.GetBpp(), 8u);
         // Two-pass quantisation fills exactly the twelve palette entries asked for.
         EXPECT_EQ(image.GetHeader().biClrUsed, 12u);
         // Two passes choose the picture's own colours: the blue block
         // keeps a blue.
         RGBQUAD blue = At(image, 20, 24);
         ExpectNear(blue.rgbBlue, 220, 40, "blue block");
         EXPECT_LT(blue.rgbRed, 100);
       }},
      {"0x400 one pass", 0x100 | 0x400, 8, 2, OnePassOfEight(JDITHER_FS),
       [](const CJpegCodec& image) {
         // One pass uses a colour cube: 2 x 2 x 2 levels of 0 and 255.
         ASSERT_EQ(image.GetHeader().biClrUsed, 8u);
         // Eight colours as a 2 x 2 x 2 cube leave each channel only 0 or 255.
         for (uint32_t i = 0; i < 8; ++i) {
           RGBQUAD c = image.GetPaletteColor(i);
           for (uint8_t v : {c.rgbRed, c.rgbGreen, c.rgbBlue}) EXPECT_TRUE(v == 0 || v == 255) << i;
         }
       }},
      {"0x200 dither none", 0x100 | 0x400 | 0x200, 8, 0, OnePassOfEight(JDITHER_NONE),
       [](const CJpegCodec& image) {
         // Without dithering the ramp's rows are bands: every row alike.
         for (int y = 1; y < 12; ++y)
           for (int x = 0; x < 32; ++x) ASSERT_EQ(image.GetPixelIndex(x, 31 - y), image.GetPixelIndex(x, 31)) << x << "," << y;
       }},
      {"0x200 ordered dither", 0x100 | 0x400 | 0x200, 8, 1, OnePassOfEight(JDITHER_ORDERED),
       [](const CJpegCodec& image) {
         // Rows are stored bottom up, so 31 is the top row of the grey ramp and 30 the one below
         // it. Ordered dithering varies the pattern from row to row, so more than four columns
         // must differ; the undithered case above compares the top row with the next eleven.
         int differing = 0;
         for (int x = 0; x < 32; ++x) differing += image.GetPixelIndex(x, 30) != image.GetPixelIndex(x, 31);
         EXPECT_GT(differing, 4);
       }},
      {"0x800 no fancy upsampling", 0x800, 0, 2, [](jpeg_decompress_struct& c) { c.do_fancy_upsampling = FALSE; },
       [](const CJpegCodec& image) { EXPECT_EQ(image.GetBpp(), 24u); }},
  };
  // Every case must change the picture from the plain decode and match libjpeg run with the
  // matching parameters exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CJpegCodec image = DecodedWith(jpeg, c.options, c.colours, c.dither);
    c.check(image);
    const Bytes colours = OurColours(image);
    EXPECT_NE(colours, plainColours);
    EXPECT_EQ(colours, LibjpegColours(jpeg, c.library));
  }
  // The dither mode applies only with its option: without it the library's
  // default (Floyd-Steinberg) stays whatever the mode says.
  EXPECT_EQ(OurColours(DecodedWith(jpeg, 0x100 | 0x400, 8, 0)), OurColours(DecodedWith(jpeg, 0x100 | 0x400, 8, 2)));
}

// The quantisation tables of a JPEG file: precision (0 for 8 bits, 1 for
// 16) and the 64 values of each.
std::vector<std::pair<int, std::vector<int>>> QuantTables(const Bytes& jpeg) {
  std::vector<std::pair<int, std::vector<int>>> tables;
  size_t i = 2;
  // Stops at the start of scan (0xDA), at the end of the data, or at a position that does not
  // begin a marker.
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
    const size_t length = static_cast<size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
    if (jpeg[i + 1] == 0xDB) {
      size_t at = i + 4;
      while (at < i + 2 + length) {
        // The high nibble of each table's first byte is its precision; the low nibble, its table
        // number, is skipped.
        const int precision = jpeg[at] >> 4;
        ++at;
        std::vector<int> values;
        for (int k = 0; k < 64; ++k) {
          // 16-bit values are big-endian; one DQT segment may hold several tables, hence the inner
          // loop up to the segment's end.
          values.push_back(precision ? jpeg[at] << 8 | jpeg[at + 1] : jpeg[at]);
          at += precision ? 2 : 1;
        }
        tables.emplace_back(precision, values);
      }
    }
    i += 2 + length;
  }
  return tables;
}

// Components of the frame header.
int FrameComponents(const Bytes& jpeg) {
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    // SOF0, SOF1 and SOF2 share a layout with the component count at offset 9; 0 means no such
    // frame was found.
    if (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1 || jpeg[i + 1] == 0xC2) return jpeg[i + 9];
    i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  }
  return 0;
}

// The sum of the differences between each pixel and its right neighbour.
int64_t Roughness(const CRasterImage& image) {
  int64_t sum = 0;
  for (uint32_t y = 0; y < image.GetHeight(); ++y)
    for (uint32_t x = 0; x + 1 < image.GetWidth(); ++x) {
      RGBQUAD a = image.GetPixelColor(x, y, false), b = image.GetPixelColor(x + 1, y, false);
      // Sums the absolute channel differences over all horizontally adjacent pairs; smoother
      // pictures give smaller sums.
      sum += std::abs(a.rgbRed - b.rgbRed) + std::abs(a.rgbGreen - b.rgbGreen) + std::abs(a.rgbBlue - b.rgbBlue);
    }
  return sum;
}

TEST(JpegCodecTest, EachEncodeOptionChangesTheFileAsItAsks) {
  // Noise: every pixel differs from its neighbours.
  CJpegCodec image;
  // The codec itself is the picture, so its options, quality and smoothing can be set between
  // encodes.
  ASSERT_TRUE(image.Create(48, 32, 24, FormatJpeg));
  uint32_t seed = 68;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 48; ++x) {
      // A linear congruential generator; bits 16 to 23 of each state give the pixel value, so
      // neighbouring pixels differ.
      seed = seed * 1103515245u + 12345u;
      const uint8_t v = static_cast<uint8_t>(seed >> 16);
      image.SetPixelColor(x, y, RGBQUAD{v, static_cast<uint8_t>(v ^ 0x55), static_cast<uint8_t>(255 - v), 0});
    }
  auto encoded = [&](uint32_t options, uint8_t quality, int32_t smoothing) {
    image.SetCodecOption(options, FormatJpeg);
    image.SetJpegQuality(quality);
    // Every encode sets options, quality and smoothing anew, so no setting carries over from the
    // previous call.
    image.smoothing = smoothing;
    CImageMemoryStream stream;
    EXPECT_TRUE(stream.Open());
    EXPECT_TRUE(image.EncodeStream(&stream)) << image.GetLastError();
    const uint8_t* data = stream.GetBuffer(false);
    return Bytes(data, data + stream.Size());
  };

  {
    SCOPED_TRACE("0x01 baseline tables");
    // Quality 5 scales the standard tables by 10: beyond 8 bits, unless
    // held to baseline values.
    auto wide = QuantTables(encoded(0, 5, 0));
    // At quality 5 the standard chrominance maximum of 99 becomes 990, too large for 8 bits, so
    // the tables come out with 16-bit precision; the baseline option holds every value to 255 and
    // the precision to 8 bits.
    auto baseline = QuantTables(encoded(0x01, 5, 0));
    ASSERT_EQ(wide.size(), 2u);
    ASSERT_EQ(baseline.size(), 2u);
    EXPECT_EQ(wide[0].first, 1);
    EXPECT_EQ(*std::max_element(wide[1].second.begin(), wide[1].second.end()), 990);
    for (const auto& table : baseline) {
      EXPECT_EQ(table.first, 0);
      EXPECT_EQ(*std::max_element(table.second.begin(), table.second.end()), 255);
    }
  }
  {
    SCOPED_TRACE("0x04 grey");
    const Bytes colour = encoded(0, 90, 0), grey = encoded(0x04, 90, 0);
    EXPECT_EQ(FrameComponents(colour), 3);
    EXPECT_EQ(FrameComponents(grey), 1);
    CRasterImage back(0u);
    ASSERT_TRUE(DecodeBytes(back, grey, FormatJpeg));
    EXPECT_EQ(back.GetBpp(), 8u);
    EXPECT_TRUE(back.IsGrayScale());
  }
  {
    SCOPED_TRACE("0x40 smoothing");
    // Smoothing 100 must change the file only when option 0x40 is set; without the option the same
    // factor gives the same bytes as no smoothing.
    const Bytes sharp = encoded(0x40, 95, 0), smooth = encoded(0x40, 95, 100), unasked = encoded(0, 95, 100);
    EXPECT_NE(sharp, smooth);
    // The factor counts only with the option.
    EXPECT_EQ(sharp, unasked);
    CRasterImage a(0u), b(0u);
    ASSERT_TRUE(DecodeBytes(a, sharp, FormatJpeg));
    ASSERT_TRUE(DecodeBytes(b, smooth, FormatJpeg));
    // The smoothed decode must be less than three quarters as rough as the sharp one.
    EXPECT_LT(Roughness(b) * 4, Roughness(a) * 3) << Roughness(b) << " vs " << Roughness(a);
  }
}

TEST(JpegCodecTest, TruncatedInputDecodesToAFullSizeImage) {
  Bytes rgb;
  for (int i = 0; i < 64 * 64; ++i) Append(rgb, {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 64), 90});
  Bytes jpeg = WriteJpeg(64, 64, 3, JCS_RGB, rgb);
  // Half of the file is kept, cutting the entropy-coded data midway.
  jpeg.resize(jpeg.size() / 2);
  std::vector<std::string> logged;
  // The previous sink is restored right after the decode, since this one holds a reference to a
  // local vector that goes away when the test ends.
  auto previous = image::SetLogSink([&](std::string_view line) { logged.emplace_back(line); });
  CRasterImage image(0u);
  EXPECT_TRUE(DecodeBytes(image, jpeg, FormatJpeg)) << image.GetLastError();
  image::SetLogSink(previous);
  EXPECT_EQ(image.GetWidth(), 64u);
  EXPECT_EQ(image.GetHeight(), 64u);
  ASSERT_FALSE(logged.empty());
  // The truncated file decodes with a logged warning rather than failing.
  EXPECT_EQ(logged[0], "Premature end of JPEG file\n");
}

TEST(JpegCodecTest, DimensionsOnlyAndLibraryErrors) {
  Bytes jpeg = WriteJpeg(33, 17, 3, JCS_RGB, Flat(33, 17, {1, 2, 3}));
  CRasterImage image(0u);
  // Escape -1 reads only the header: the decode succeeds and sets width and height, but the
  // picture holds no pixels.
  image.SetEscape(-1);
  ASSERT_TRUE(DecodeBytes(image, jpeg, FormatJpeg));
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetWidth(), 33u);
  EXPECT_EQ(image.GetHeight(), 17u);

  image.SetEscape(0);
  // A scale of 2 halves the output size, 33 wide giving 17.
  image.SetJpegScale(2);
  ASSERT_TRUE(DecodeBytes(image, jpeg, FormatJpeg));
  EXPECT_EQ(image.GetWidth(), 17u);  // 33 / 2 rounded up

  CRasterImage other(0u);
  Bytes notJpeg = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  EXPECT_FALSE(DecodeBytes(other, notJpeg, FormatJpeg));
  // The failure text quotes the first two bytes, 'G' and 'I'.
  EXPECT_STREQ(other.GetLastError(), "Not a JPEG file: starts with 0x47 0x49");
  EXPECT_FALSE(DecodeBytes(other, {}, FormatJpeg));
  EXPECT_STREQ(other.GetLastError(), "Empty input file");

  // A frame header claiming 60,000 x 60,000 (libjpeg itself stops at 65,500)
  // is refused before the library sets up anything for it.
  Bytes huge = jpeg;
  // Same segment walk as above, to find SOF0; height is at offset 5 and width at 7.
  size_t sof = 2;
  while (!(huge[sof] == 0xFF && huge[sof + 1] == 0xC0)) sof += 2 + (huge[sof + 2] << 8 | huge[sof + 3]);
  for (size_t i : {sof + 5, sof + 7}) {
    huge[i] = 0xEA;  // 60,000 = 0xEA60
    huge[i + 1] = 0x60;
  }
  // The size check refuses the frame before any pixel memory is set aside.
  EXPECT_FALSE(DecodeBytes(other, huge, FormatJpeg));
  EXPECT_STREQ(other.GetLastError(), "RASTER_IMAGE_MAX_MEMORY exceeded");
}

TEST(JpegCodecTest, ACodecThatReadExifPutsItBackWhenItEncodes) {
  ExifBlock exif;
  // The maker text is stored with its terminating zero, 12 bytes in all.
  exif.Text(ExifIfdKind::Primary, 0x010F, std::string("Brantle Cam", 12));
  exif.Rational(ExifIfdKind::Primary, 0x011A, 200, 1);
  exif.Short(ExifIfdKind::Primary, 0x0128, 2);
  Bytes jpeg = WriteJpeg(16, 16, 3, JCS_RGB, Flat(16, 16, {10, 20, 30}), 90, {},
                         {{JPEG_APP0 + 1, exif.Save()}, {JPEG_COM, Bytes{'h', 'i'}}});
  CJpegCodec codec;
  CImageMemoryStream in(jpeg.data(), jpeg.size());
  ASSERT_TRUE(codec.DecodeStream(&in));
  CImageMemoryStream out;
  out.Open();
  ASSERT_TRUE(codec.EncodeStream(&out)) << codec.GetLastError();
  Bytes written(out.GetBuffer(false), out.GetBuffer(false) + out.Size());
  auto markers = JpegMarkers(written);
  ASSERT_GE(markers.size(), 3u);
  // Re-encoding with the same codec writes the EXIF block first, then the comment, and no JFIF
  // APP0.
  EXPECT_EQ(markers[0], 0xE1);
  EXPECT_EQ(markers[1], 0xFE);
  EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE0), 0);

  EXPECT_EQ(ReadExifText(written, 0x010F), "Brantle Cam");
  CRasterImage again(0u);
  ASSERT_TRUE(DecodeBytes(again, written, FormatUnknown));
  // The re-written EXIF keeps 200 per inch (unit 2).
  EXPECT_EQ(again.GetDpiX(), 200);

  // Through the dispatcher the codec is fresh: no EXIF goes out.
  CRasterImage plain(0u);
  // DecodeBytes decodes with a codec of its own, so EncodeBytes starts with JFIF.
  ASSERT_TRUE(DecodeBytes(plain, jpeg, FormatJpeg));
  EXPECT_EQ(JpegMarkers(EncodeBytes(plain, FormatJpeg))[0], 0xE0);
}

// Peak signal-to-noise ratio in dB over all three channels of every pixel, taken at a's size;
// identical pictures give a mean square error of 0 and so an infinite result.
double Psnr(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) sum += d * d;
    }
  double mse = sum / (3.0 * a.width() * a.height());
  return 10 * std::log10(255.0 * 255.0 / mse);
}

// Red ramps across, green down, and blue waves between 28 and 228, giving gradients and detail in
// one scene.
QImage Scene(int width, int height) {
  QImage scene(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      scene.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height,
                                static_cast<int>(128 + 100 * std::sin(x / 9.0) * std::cos(y / 7.0))));
  return scene;
}

TEST(JpegCodecTest, QtsFilesDecodeToQtsOwnPixels) {
  for (bool greyscale : {false, true}) {
    QImage scene = Scene(97, 61);
    if (greyscale) scene = scene.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes the file at quality 90; both readers then decode the same bytes.
    ASSERT_TRUE(scene.save(&buffer, "JPG", 90));
    QImage qtDecoded = QImage::fromData(bytes, "JPG");
    ASSERT_FALSE(qtDecoded.isNull());
    CRasterImage ours(0u);
    ASSERT_TRUE(DecodeBytes(ours, Bytes(bytes.begin(), bytes.end()), FormatUnknown));
    EXPECT_EQ(ours.GetBpp(), greyscale ? 8u : 24u);
    int worst = 0;
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 97; ++x) {
        // Our rows are stored bottom up while Qt's y counts from the top, so row y is 60 - y.
        RGBQUAD c = ours.GetPixelColor(x, 60 - y, false);
        QRgb q = qtDecoded.pixel(x, y);
        worst = std::max({worst, std::abs(c.rgbRed - qRed(q)), std::abs(c.rgbGreen - qGreen(q)),
                          std::abs(c.rgbBlue - qBlue(q))});
      }
    // Each channel of each pixel may differ from Qt's by at most 2.
    EXPECT_LE(worst, 2) << greyscale;
  }
}

TEST(JpegCodecTest, QtReadsWhatWeWriteAtQualityNinety) {
  QImage scene = Scene(120, 80);
  CRasterImage image(120, 80, 24, 0);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      // Copied with rows flipped (79 - y) and channels put in blue, green, red order.
      QRgb q = scene.pixel(x, y);
      image.SetPixelColor(x, 79 - y, RGBQUAD{static_cast<uint8_t>(qBlue(q)), static_cast<uint8_t>(qGreen(q)),
                                             static_cast<uint8_t>(qRed(q)), 0});
    }
  // 90 is the default quality, used by the encode below.
  EXPECT_EQ(image.GetJpegQuality(), 90);
  Bytes jpeg = EncodeBytes(image, FormatJpeg);
  QImage qt = QImage::fromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPG");
  ASSERT_FALSE(qt.isNull());
  ASSERT_EQ(qt.size(), scene.size());
  QByteArray qtBytes;
  QBuffer qtBuffer(&qtBytes);
  qtBuffer.open(QIODevice::WriteOnly);
  // Qt's own encode of the scene at the same quality is only printed for comparison; the assertion
  // checks only ours.
  scene.save(&qtBuffer, "JPG", 90);
  std::printf("PSNR ours %.2f dB, Qt's own writer %.2f dB\n", Psnr(scene, qt),
              Psnr(scene, QImage::fromData(qtBytes, "JPG")));
  EXPECT_GE(Psnr(scene, qt), 40.0);
}

// A progressive file is read for at most a thousand scans: past them the
// decode fails as a damaged file does, whatever the scans would cost.
// Files of real encoders (libjpeg's progression, ten scans of colour and six
// of grey) decode whole.
TEST(JpegCodecTest, ScansPastAThousandFailTheDecode) {
  // `scans` is the count the codec reports after decoding; it stops at 1001, the first scan past
  // the limit, however many scans the file holds.
  struct Case {
    const char* what;
    Bytes file;
    bool decodes;
    int32_t scans;
  } cases[] = {
      {"4,000 x 4,000 grey, 2,000 repeated scans", RepeatedScanJpeg(4000, 2000), false, 1001},
      {"4,000 x 4,000 grey, 10,000 repeated scans", RepeatedScanJpeg(4000, 10000), false, 1001},
      {"DC scan and 999 repeated scans", RepeatedScanJpeg(64, 999), true, 1000},
      {"DC scan and 1,000 repeated scans", RepeatedScanJpeg(64, 1000), false, 1001},
      {"libjpeg's progression, grey",
       WriteJpeg(40, 24, 1, JCS_GRAYSCALE, Flat(40, 24, {90}), 90,
                 [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); }),
       true, 6},
      {"libjpeg's progression, colour",
       WriteJpeg(40, 24, 3, JCS_RGB, Flat(40, 24, {200, 100, 30}), 90,
                 [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); }),
       true, 10},
      {"baseline", WriteJpeg(40, 24, 3, JCS_RGB, Flat(40, 24, {200, 100, 30})), true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CJpegCodec codec;
    CImageMemoryStream stream(c.file.data(), c.file.size());
    // The DC scan plus 999 repeats makes 1000 scans and decodes; one more repeat makes 1001 and
    // fails.
    EXPECT_EQ(codec.DecodeStream(&stream), c.decodes);
    EXPECT_EQ(codec.scansSeen, c.scans);
    if (c.decodes) {
      EXPECT_TRUE(codec.IsValid());
    } else {
      EXPECT_STREQ(codec.GetLastError(), "Progressive JPEG file has more than 1000 scans");
      EXPECT_FALSE(codec.IsValid());
    }
  }
  // Through the dispatch the caller's picture stays empty.
  const Bytes many = RepeatedScanJpeg(64, 1500);
  CRasterImage image(0u);
  // The failed decode leaves the caller's picture invalid.
  EXPECT_FALSE(DecodeBytes(image, many, FormatJpeg));
  EXPECT_FALSE(image.IsValid());
}

}  // namespace
