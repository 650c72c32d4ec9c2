// The JPEG-2000 family: JP2 and code streams through OpenJPEG (round trips,
// rates, components as frames, wide samples), PNM against Qt's reader, Sun
// raster against ImageMagick, PGX against a golden file.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <QBuffer>
#include <QImage>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "image/ImageStream.h"
#include "image/JasperCodec.h"
#include "tests/TempFolder.h"
#include "tests/image/CodecTestSupport.h"
#include "tests/image/CostlyPictures.h"
#include "tests/image/ImageTestSupport.h"

namespace {

using namespace imagetest;

// Sets the frame index in the image's info before any decode, so a later DecodeBytes call returns
// only that component of a multi-component code stream; an index outside the components makes the
// decode fail.
class FramePick : public CRasterImage {
 public:
  explicit FramePick(int32_t index) : CRasterImage(0u) { info.frameIndex = index; }
};

// One component handed to OpenJpegFile: its bit depth, whether samples are signed, and width ×
// height samples in row order.
struct Plane {
  uint32_t precision;
  bool isSigned;
  std::vector<int32_t> samples;
};

// A lossless JP2 or code stream written by OpenJPEG itself, through a file.
Bytes OpenJpegFile(const std::string& path, bool jp2, uint32_t width, uint32_t height, const std::vector<Plane>& planes,
                   OPJ_COLOR_SPACE space) {
  // One component parameter per plane, with dx = dy = 1 (no subsampling), so every plane covers
  // the full width × height.
  std::vector<opj_image_cmptparm_t> parameters(planes.size());
  for (size_t i = 0; i < planes.size(); ++i) {
    parameters[i] = {};
    parameters[i].dx = parameters[i].dy = 1;
    parameters[i].w = width;
    parameters[i].h = height;
    parameters[i].prec = planes[i].precision;
    parameters[i].sgnd = planes[i].isSigned;
  }
  // opj_image_create sizes each component from its parameters; the picture's own area is then set
  // by hand through x1 and y1.
  opj_image_t* picture = opj_image_create(static_cast<OPJ_UINT32>(planes.size()), parameters.data(), space);
  picture->x1 = width;
  picture->y1 = height;
  // Nothing checks the sample count, so each plane must hold exactly width × height samples or the
  // copy runs past comps[i].data.
  for (size_t i = 0; i < planes.size(); ++i)
    std::copy(planes[i].samples.begin(), planes[i].samples.end(), picture->comps[i].data);
  opj_cparameters_t setup;
  opj_set_default_encoder_parameters(&setup);
  // A single quality layer with rate 0 under distortion allocation keeps every bit, so the file
  // decodes to exactly these samples.
  setup.tcp_numlayers = 1;
  setup.tcp_rates[0] = 0;
  setup.cp_disto_alloc = 1;
  // With two resolution levels there is one wavelet decomposition. A picture one pixel high gets a
  // single level and no decomposition; the 4 × 1 pictures below take this path.
  setup.numresolution = height > 1 ? 2 : 1;
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  // OpenJPEG writes straight to the file, which is then read back whole; the file stays in the
  // test's temporary folder.
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
  // The && chain stops at the first failed step, and the stream, codec and picture are still
  // destroyed. On failure the result is empty, and callers assert against that.
  bool ok = opj_setup_encoder(codec, &setup, picture) && opj_start_compress(codec, picture, stream) &&
            opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(picture);
  return ok ? ReadFile(path) : Bytes{};
}

// Mean absolute difference per channel, over every pixel of a; b must be at least as large.
// Example: if only red differs, by 3 on every pixel, the sum is 3 × w × h and the result is 1.0.
double MeanDifference(const CRasterImage& a, const CRasterImage& b) {
  double sum = 0;
  for (uint32_t y = 0; y < a.GetHeight(); ++y)
    for (uint32_t x = 0; x < a.GetWidth(); ++x) {
      RGBQUAD p = a.GetPixelColor(x, y, false), q = b.GetPixelColor(x, y, false);
      sum += std::abs(p.rgbRed - q.rgbRed) + std::abs(p.rgbGreen - q.rgbGreen) + std::abs(p.rgbBlue - q.rgbBlue);
    }
  return sum / (3.0 * a.GetWidth() * a.GetHeight());
}

// A smooth colour picture, as photographs are.
CRasterImage Smooth(uint32_t width, uint32_t height) {
  // Red rises across the picture and green rises down it, each to just under 255 (x = 63 of 64
  // gives 63 × 255 / 64 = 251). Blue is (x + y) × 2, which reaches at most 220 at 64 × 48.
  CRasterImage image(width, height, 24, 0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      image.SetPixelColor(x, y, RGBQUAD{static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                                        static_cast<uint8_t>((x + y) * 2), 0});
  return image;
}

// Index x × 9 + y × 31 is cut to 8 bits, so the ramp wraps. Example: x = 28, y = 16 gives 748,
// stored as 236. Because the palette is grey, index and grey level are the same.
CRasterImage Grey(uint32_t width, uint32_t height) {
  CRasterImage image(width, height, 8, 0);
  image.SetGrayPalette();
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) image.SetPixelIndex(x, y, static_cast<uint8_t>(x * 9 + y * 31));
  return image;
}

// Copies every byte of the image's DIB buffer as GetSize counts it, so an equality check covers
// the buffer, not only the pixel colours.
Bytes Dib(const CRasterImage& image) { return Bytes(image.GetDib(), image.GetDib() + image.GetSize()); }

// The rate is quality / 100 written with three decimals; quality 7 gives 0.070.
TEST(JasperCodecTest, RateOptionFollowsTheQuality) {
  EXPECT_EQ(CJasperCodec::RateOption(90), "rate=0.900");
  EXPECT_EQ(CJasperCodec::RateOption(50), "rate=0.500");
  EXPECT_EQ(CJasperCodec::RateOption(100), "rate=1.000");
  EXPECT_EQ(CJasperCodec::RateOption(7), "rate=0.070");
}

TEST(JasperCodecTest, Jp2AndCodeStreamsRoundTripLosslesslyAtQuality100) {
  for (uint32_t type : {FormatJp2, FormatJpc}) {
    for (bool colour : {true, false}) {
      SCOPED_TRACE(std::to_string(type) + (colour ? " colour" : " grey"));
      // Colour uses a 24-bit pattern and grey uses the 8-bit grey ramp; 29 × 17 is odd-sized in
      // both directions.
      CRasterImage image = colour ? Pattern(24, 29, 17) : Grey(29, 17);
      // Quality 100 is the lossless setting; the exact DIB comparisons below depend on it.
      image.SetJpegQuality(100);
      Bytes out = EncodeBytes(image, type);
      ASSERT_FALSE(out.empty()) << image.GetLastError();
      // A JP2 starts with a 12-byte signature box whose type begins with 'j' at offset 4. A bare
      // code stream starts with the SOC marker, so its first byte is 0xFF.
      EXPECT_EQ(out[type == FormatJp2 ? 4 : 0], type == FormatJp2 ? 'j' : 0xFF);
      CRasterImage detected(0u);
      // FormatUnknown makes the decoder detect the format from the signature.
      ASSERT_TRUE(DecodeBytes(detected, out, FormatUnknown)) << detected.GetLastError();
      // Found by detection, the picture keeps the type asked for: 0.
      EXPECT_EQ(detected.GetType(), FormatUnknown);
      EXPECT_EQ(Dib(detected), Dib(image));
      CRasterImage hinted(0u);
      ASSERT_TRUE(DecodeBytes(hinted, out, type));
      EXPECT_EQ(hinted.GetType(), type);
      // Whatever type is hinted, the signature decides.
      ASSERT_TRUE(DecodeBytes(hinted, out, FormatRas));
      EXPECT_EQ(hinted.GetType(), FormatRas);
      EXPECT_EQ(Dib(hinted), Dib(image));
    }
  }
  // A single pixel takes one resolution level.
  CRasterImage dot(1, 1, 24, 0);
  dot.SetPixelColor(0, 0, RGBQUAD{1, 2, 3, 0});
  dot.SetJpegQuality(100);
  CRasterImage back(0u);
  ASSERT_TRUE(DecodeBytes(back, EncodeBytes(dot, FormatJp2), FormatJp2)) << back.GetLastError();
  // The braces fill RGBQUAD in blue, green, red order, so {1, 2, 3} is red 3, green 2, blue 1,
  // which matches ExpectColour's red, green, blue arguments.
  ExpectColour(back.GetPixelColor(0, 0, false), 3, 2, 1);
}

TEST(JasperCodecTest, LossyQualitiesStayWithinTheirError) {
  // Quality 90 and 50 (compression ratios 1.11 and 2) on a smooth picture:
  // mean error below 1 and 2 levels of 255, and smaller files than lossless.
  CRasterImage image = Smooth(64, 48);
  image.SetJpegQuality(100);
  // The lossless size is the yardstick each lossy quality must beat.
  const size_t lossless = EncodeBytes(image, FormatJp2).size();
  for (auto [quality, limit] : {std::pair{90, 1.0}, std::pair{50, 2.0}}) {
    image.SetJpegQuality(static_cast<uint8_t>(quality));
    Bytes out = EncodeBytes(image, FormatJp2);
    ASSERT_FALSE(out.empty());
    EXPECT_LT(out.size(), lossless) << quality;
    CRasterImage back(0u);
    ASSERT_TRUE(DecodeBytes(back, out, FormatJp2));
    EXPECT_LT(MeanDifference(image, back), limit) << quality;
    // The lossy paths must actually lose something; a decode identical to the source would show
    // that the rate was ignored.
    EXPECT_NE(Dib(back), Dib(image)) << quality;
  }
}

TEST(JasperCodecTest, EncoderRefusals) {
  CRasterImage colour = Pattern(24, 5, 3);
  // PGX refuses anything but grey, and the check fires before any bytes are written.
  EXPECT_TRUE(EncodeBytes(colour, FormatPgx).empty());
  EXPECT_STREQ(colour.GetLastError(), "PGX can save only GrayScale images");
  // An 8-bit pattern carries a colour palette, which is neither RGB nor a grey ramp, so all three
  // writers refuse it.
  CRasterImage palette = Pattern(8, 5, 3);
  for (uint32_t type : {FormatJp2, FormatPnm, FormatRas}) {
    EXPECT_TRUE(EncodeBytes(palette, type).empty());
    EXPECT_STREQ(palette.GetLastError(), "JasPer can save only RGB or GrayScale images");
  }
  // A 1-bit picture's palette is not the grey ramp 0, 1.
  CRasterImage mono(4, 4, 1, 0);
  EXPECT_TRUE(EncodeBytes(mono, FormatJpc).empty());
  EXPECT_STREQ(mono.GetLastError(), "JasPer can save only RGB or GrayScale images");
}

// The fixture supplies folder_, the temporary directory where OpenJpegFile and the Sun raster
// tests write their files.
class JasperFileTest : public testsupport::TempFolderTest {};

TEST_F(JasperFileTest, FourComponentsAreFramesAndWideSamplesAreScaled) {
  // 4 components of 12 bits: component i holds 16 * (x + 10 * i) + 15.
  const uint32_t w = 6, h = 2;
  std::vector<Plane> planes;
  for (int i = 0; i < 4; ++i) {
    Plane p{12, false, {}};
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) p.samples.push_back(static_cast<int32_t>(16 * (x + 10 * i + y) + 15));
    planes.push_back(p);
  }
  // With an unknown colour space, the four components are decoded as separate grey frames rather
  // than as one colour picture.
  Bytes j2k = OpenJpegFile((folder_ / "four.j2k").string(), false, w, h, planes, OPJ_CLRSPC_UNKNOWN);
  ASSERT_FALSE(j2k.empty());
  // Index 0 and index 3 are the first and the last component.
  for (int32_t index : {0, 3}) {
    FramePick image(index);
    ASSERT_TRUE(DecodeBytes(image, j2k, FormatUnknown)) << image.GetLastError();
    EXPECT_EQ(image.GetFrameCount(), 4);
    EXPECT_EQ(image.GetBpp(), 8u);
    EXPECT_TRUE(image.IsGrayScale());
    // The top 8 of the 12 bits (the low 8 bits would be 16 * x + 15 wrapped).
    for (uint32_t x = 0; x < w; ++x) {
      EXPECT_EQ(At(image, static_cast<int>(x), 0).rgbRed, x + 10 * index) << x;
      EXPECT_EQ(At(image, static_cast<int>(x), 1).rgbRed, x + 10 * index + 1) << x;
    }
  }
  // 4 is one past the last component and -1 is below the first; both must fail with the frame
  // error.
  for (int32_t index : {4, -1}) {
    FramePick image(index);
    EXPECT_FALSE(DecodeBytes(image, j2k, FormatJpc));
    EXPECT_STREQ(image.GetLastError(), "wrong frame!");
    EXPECT_EQ(image.GetFrameCount(), 0);  // only GIF and icons tell the count on failure
  }
  // Three components of 16 bits in a JP2: each sample's top 8 bits.
  std::vector<Plane> rgb(3, Plane{16, false, {}});
  for (int i = 0; i < 3; ++i)
    for (uint32_t x = 0; x < 4; ++x) rgb[i].samples.push_back(static_cast<int32_t>(0x0100 * (40 * i + x) + 0xFF));
  Bytes jp2 = OpenJpegFile((folder_ / "wide.jp2").string(), true, 4, 1, rgb, OPJ_CLRSPC_SRGB);
  ASSERT_FALSE(jp2.empty());
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, jp2, FormatJp2)) << image.GetLastError();
  EXPECT_EQ(image.GetBpp(), 24u);
  for (int x = 0; x < 4; ++x) ExpectColour(image.GetPixelColor(x, 0, false), x, 40 + x, 80 + x);
  // Signed samples are moved up by half their range.
  std::vector<Plane> signedPlane(1, Plane{8, true, {-128, -1, 0, 127}});
  Bytes j2kSigned = OpenJpegFile((folder_ / "signed.j2k").string(), false, 4, 1, signedPlane, OPJ_CLRSPC_GRAY);
  ASSERT_TRUE(DecodeBytes(image, j2kSigned, FormatJpc)) << image.GetLastError();
  for (int x = 0; x < 4; ++x) EXPECT_EQ(image.GetPixelIndex(x, 0), (Bytes{0, 127, 128, 255}[x])) << x;
}

TEST_F(JasperFileTest, SyccPicturesAreTurnedIntoRgb) {
  // Grey in sYCC: luma only, chroma at the middle.
  std::vector<Plane> planes = {{8, false, {0, 100, 255, 30}}, {8, false, {128, 128, 128, 128}}, {8, false, {128, 128, 128, 228}}};
  Bytes jp2 = OpenJpegFile((folder_ / "sycc.jp2").string(), true, 4, 1, planes, OPJ_CLRSPC_SYCC);
  ASSERT_FALSE(jp2.empty());
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, jp2, FormatJp2)) << image.GetLastError();
  ExpectColour(image.GetPixelColor(0, 0, false), 0, 0, 0);
  ExpectColour(image.GetPixelColor(1, 0, false), 100, 100, 100);
  ExpectColour(image.GetPixelColor(2, 0, false), 255, 255, 255);
  // Cr 100 above the middle: red up by 140, green down by 71.
  ExpectColour(image.GetPixelColor(3, 0, false), 170, 0, 30);
}

TEST_F(JasperFileTest, NarrowColourSamplesAreScaledToTheFullRange) {
  // Three components of 4 and of 6 bits: each sample v becomes
  // v x 255 / top, rounded.
  struct Case {
    uint32_t precision;
    std::vector<int32_t> red, green, blue;
    std::vector<int> expected;  // red, green, blue of each pixel
  } cases[] = {
      {4, {0, 5, 10, 15}, {15, 10, 5, 0}, {1, 2, 3, 4}, {0, 255, 17, 85, 170, 34, 170, 85, 51, 255, 0, 68}},
      {6, {0, 1, 32, 63}, {63, 62, 31, 2}, {10, 20, 40, 50}, {0, 255, 40, 4, 251, 81, 130, 125, 162, 255, 8, 202}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.precision);
    std::vector<Plane> planes = {{c.precision, false, c.red}, {c.precision, false, c.green}, {c.precision, false, c.blue}};
    // Both cases write the same file name; each pass overwrites the last before reading it back.
    Bytes jp2 = OpenJpegFile((folder_ / "narrow.jp2").string(), true, 4, 1, planes, OPJ_CLRSPC_SRGB);
    ASSERT_FALSE(jp2.empty());
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, jp2, FormatJp2)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), 24u);
    for (int x = 0; x < 4; ++x)
      ExpectColour(image.GetPixelColor(x, 0, false), c.expected[3 * x], c.expected[3 * x + 1], c.expected[3 * x + 2]);
  }
}

TEST(JasperCodecTest, PnmOursReadByQtAndQtsReadByUs) {
  for (bool colour : {true, false}) {
    CRasterImage image = colour ? Pattern(24, 13, 7) : Grey(13, 7);
    Bytes out = EncodeBytes(image, FormatPnm);
    // Colour must come out as binary PPM (P6) and grey as binary PGM (P5), each with maxval 255
    // and single newlines.
    const std::string head = colour ? "P6\n13 7\n255\n" : "P5\n13 7\n255\n";
    ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(head.size())), head);
    QImage qt = QImage::fromData(out.data(), static_cast<int>(out.size()));
    // Qt's reader must see the same pixels as the source, which checks our writer against an
    // independent reader.
    ASSERT_NO_FATAL_FAILURE(ExpectSamePixels(image, qt, false));
    CRasterImage back(0u);
    // Reading our own output back must rebuild the DIB exactly.
    ASSERT_TRUE(DecodeBytes(back, out, FormatUnknown)) << back.GetLastError();
    EXPECT_EQ(Dib(back), Dib(image));
  }
  // What Qt writes, binary and ASCII, in all three kinds.
  QImage picture(11, 5, QImage::Format_RGB32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 11; ++x) picture.setPixel(x, y, qRgb(x * 23, y * 50, (x * y) % 256));
  const std::pair<const char*, QImage> kinds[] = {
      {"PPM", picture},
      {"PGM", picture.convertToFormat(QImage::Format_Grayscale8)},
      {"PBM", picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)},
  };
  for (const auto& [format, qtImage] : kinds) {
    for (bool ascii : {false, true}) {
      SCOPED_TRACE(std::string(format) + (ascii ? " ascii" : ""));
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      ASSERT_TRUE(qtImage.save(&buffer, format));
      Bytes data(bytes.begin(), bytes.end());
      if (ascii) {
        // Qt writes the binary kinds; the ASCII twin is written here.
        QImage read = QImage::fromData(bytes);
        // Qt writes the binary kinds, P6, P5 and P4. Subtracting 3 from the digit gives the ASCII
        // twin: '6' → '3', '5' → '2', '4' → '1'.
        const char kind = data[1];
        std::string text = std::string("P") + static_cast<char>(kind - 3) + "\n# made by the test\n11 5\n";
        // PBM has no maxval line; the other two kinds need it.
        if (kind != '4') text += "255\n";
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < 11; ++x) {
            QRgb q = read.pixel(x, y);
            // In PBM a 1 is black, so a white pixel (red not 0) is written as 0.
            if (kind == '4') text += qRed(q) ? "0 " : "1 ";
            else if (kind == '5') text += std::to_string(qRed(q)) + " ";
            else text += std::to_string(qRed(q)) + " " + std::to_string(qGreen(q)) + " " + std::to_string(qBlue(q)) + "\n";
          }
        data.assign(text.begin(), text.end());
      }
      CRasterImage ours(0u);
      ASSERT_TRUE(DecodeBytes(ours, data, FormatUnknown)) << ours.GetLastError();
      // PPM must give 24 bits, PGM 8 bits and PBM 1 bit, whether the file is ASCII or binary.
      EXPECT_EQ(ours.GetBpp(), std::string(format) == "PPM" ? 24u : std::string(format) == "PGM" ? 8u : 1u);
      // The reference is always Qt's reading of the binary bytes, so the ASCII twin must decode to
      // the same pixels as the binary file.
      ASSERT_NO_FATAL_FAILURE(ExpectSamePixels(ours, QImage::fromData(bytes), false));
    }
  }
}

TEST(JasperCodecTest, RowsWiderThanOnePieceDecodeWhole) {
  // Rows a little wider than the piece a reader hands over at once (4,096
  // pixels), every pixel checked against its bytes: samples of 1, 8 and
  // 16 bits, three to a pixel, rows with a pad byte.  pattern(i) is byte i
  // of the data.
  auto pattern = [](size_t i) { return static_cast<uint8_t>(i * 37 + 11 + i / 251); };
  auto data = [&](size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = pattern(i);
    return b;
  };
  auto text = [](const std::string& head) { return Bytes(head.begin(), head.end()); };
  // A Sun raster header is eight big-endian words: magic, width, height 2, depth, data length,
  // type 1, and no colour map (type 0, length 0).
  auto ras = [&](uint32_t width, uint32_t depth, size_t bytes) {
    Bytes b;
    for (uint32_t v : {0x59A66A95u, width, 2u, depth, static_cast<uint32_t>(bytes), 1u, 0u, 0u}) Put32Be(b, v);
    Append(b, data(bytes));
    return b;
  };
  struct Case {
    const char* name;
    Bytes file;
    uint32_t width;
    // Red, green and blue of pixel x of row y (from the top).
    std::function<std::array<int, 3>(size_t x, size_t y)> expected;
  } cases[] = {
      {"P6, 4,099 x 2", [&] { Bytes b = text("P6 4099 2 255\n"); Append(b, data(4099 * 2 * 3)); return b; }(), 4099,
       [&](size_t x, size_t y) {
         const size_t at = (y * 4099 + x) * 3;
         return std::array<int, 3>{pattern(at), pattern(at + 1), pattern(at + 2)};
       }},
      {"P5 of 16 bits, 4,100 x 2, the top byte",
       [&] { Bytes b = text("P5 4100 2 65535\n"); Append(b, data(4100 * 2 * 2)); return b; }(), 4100,
       [&](size_t x, size_t y) {
         // With maxval 65535 each sample is two bytes with the high byte first, so the shown value
         // is the byte at the even offset.
         const int v = pattern((y * 4100 + x) * 2);
         return std::array<int, 3>{v, v, v};
       }},
      {"P4, 4,105 x 2, set bits black", [&] { Bytes b = text("P4 4105 2\n"); Append(b, data(514 * 2)); return b; }(),
       4105,
       [&](size_t x, size_t y) {
         // Bits are read from the most significant end of each byte, and a set bit is black.
         const int v = (pattern(y * 514 + x / 8) >> (7 - x % 8)) & 1 ? 0 : 255;
         return std::array<int, 3>{v, v, v};
       }},
      {"PGX of 12 bits, little-endian, 4,097 x 2, the top 8 bits",
       [&] { Bytes b = text("PG LM + 12 4097 2\n"); Append(b, data(4097 * 2 * 2)); return b; }(), 4097,
       [&](size_t x, size_t y) {
         const size_t at = (y * 4097 + x) * 2;
         // The header's LM sets little-endian, so the high byte comes second and only its low 4
         // bits belong to the 12-bit sample. Example: bytes 0xAB, 0x3C give 0xCAB, shown as 0xCA.
         const int v = ((pattern(at + 1) & 0x0F) << 8 | pattern(at)) >> 4;
         return std::array<int, 3>{v, v, v};
       }},
      // Rows of 12,297 bytes and a pad byte: blue, green, red.
      {"Sun raster of 24 bits, 4,099 x 2", ras(4099, 24, 12298 * 2), 4099,
       [&](size_t x, size_t y) {
         const size_t at = y * 12298 + x * 3;
         return std::array<int, 3>{pattern(at + 2), pattern(at + 1), pattern(at)};
       }},
      // Rows of 513 bytes and a pad byte; set bits black.
      {"Sun raster of 1 bit, 4,097 x 2", ras(4097, 1, 514 * 2), 4097,
       [&](size_t x, size_t y) {
         const int v = (pattern(y * 514 + x / 8) >> (7 - x % 8)) & 1 ? 0 : 255;
         return std::array<int, 3>{v, v, v};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, c.file, FormatUnknown)) << image.GetLastError();
    ASSERT_EQ(image.GetWidth(), c.width);
    ASSERT_EQ(image.GetHeight(), 2u);
    // Every mismatch is counted, but only the first three are reported, so one shifted row cannot
    // flood the output.
    int wrong = 0;
    for (size_t y = 0; y < 2; ++y)
      for (size_t x = 0; x < c.width; ++x) {
        const RGBQUAD got = At(image, static_cast<int>(x), static_cast<int>(y));
        const std::array<int, 3> want = c.expected(x, y);
        if (std::array<int, 3>{got.rgbRed, got.rgbGreen, got.rgbBlue} != want && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int{got.rgbRed} << " " << int{got.rgbGreen} << " "
                        << int{got.rgbBlue} << ", not " << want[0] << " " << want[1] << " " << want[2];
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(JasperCodecTest, PnmCommentsRightAfterANumber) {
  // A "#" ends a number as white space does; the comment runs to the end of
  // its line, and after the last header number its line end is the one
  // white space before the raster.
  struct Case {
    const char* name;
    std::string file;
    std::vector<int> indexes;
  } cases[] = {
      {"P5, after each header number", std::string("P5 3#w\n1#h\n255#maxval\n") + "\x0A\x80\xFF", {10, 128, 255}},
      {"P2, after header numbers and samples", "P2\n3#w\n1\n255\n7#a\n200#b\n9\n", {7, 200, 9}},
      {"P1, after the width", "P1 3#w\n1\n0 1 0\n", {1, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, Bytes(c.file.begin(), c.file.end()), FormatPnm)) << image.GetLastError();
    ASSERT_EQ(image.GetWidth(), c.indexes.size());
    ASSERT_EQ(image.GetHeight(), 1u);
    for (size_t x = 0; x < c.indexes.size(); ++x) EXPECT_EQ(image.GetPixelIndex(static_cast<int64_t>(x), 0), c.indexes[x]) << x;
  }
}

TEST(JasperCodecTest, PnmOfSixteenBitsAndOtherScales) {
  // maxval 65535: the top 8 bits; maxval 1000: brought to 255.
  Bytes wide = {'P', '5', '\n', '2', ' ', '1', '\n', '6', '5', '5', '3', '5', '\n', 0x12, 0xFF, 0xAB, 0x01};
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, wide, FormatPnm)) << image.GetLastError();
  EXPECT_EQ(image.GetPixelIndex(0, 0), 0x12);
  EXPECT_EQ(image.GetPixelIndex(1, 0), 0xAB);
  // With maxval 1000, 500 × 255 / 1000 = 127.5, which rounds to 128.
  std::string text = "P2 3 1 1000 0 500 1000\n";
  ASSERT_TRUE(DecodeBytes(image, Bytes(text.begin(), text.end()), FormatPnm));
  EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(image.GetPixelIndex(1, 0), 128);
  EXPECT_EQ(image.GetPixelIndex(2, 0), 255);
  // Cut short, or sides beyond the memory limit.
  std::string shortFile = "P6 4 4 255\nabc";
  EXPECT_FALSE(DecodeBytes(image, Bytes(shortFile.begin(), shortFile.end()), FormatPnm));
  EXPECT_STREQ(image.GetLastError(), "error: cannot load image data");
  // 65535 × 65535 × 3 bytes is far beyond the limit, so the refusal comes from the header alone;
  // the stream is handed to Decode directly here, not through DecodeBytes.
  std::string huge = "P6 65535 65535 255\nabc";
  SizeRecordingStream stream(huge.data(), huge.size());
  EXPECT_FALSE(image.Decode(&stream, FormatPnm));
  EXPECT_STREQ(image.GetLastError(), "RASTER_IMAGE_MAX_MEMORY exceeded");
}

TEST(JasperCodecTest, PgxAgainstTheGoldenFile) {
  const std::string golden = std::string(BRANTLE_SOURCE_DIR) + "/tests/image/golden/grey_3x2.pgx";
  Bytes file = ReadFile(golden);
  // The golden file is 20 bytes: its header plus the six 8-bit samples of a 3 × 2 picture.
  ASSERT_EQ(file.size(), 20u);
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, file, FormatUnknown)) << image.GetLastError();
  EXPECT_EQ(image.GetWidth(), 3u);
  EXPECT_EQ(image.GetHeight(), 2u);
  EXPECT_EQ(image.GetBpp(), 8u);
  const uint8_t expected[2][3] = {{0x00, 0x80, 0xFF}, {0x10, 0x20, 0x30}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.GetPixelIndex(x, 1 - y), expected[y][x]) << x << "," << y;
  // Writing the decoded picture back must reproduce the golden file byte for byte.
  EXPECT_EQ(EncodeBytes(image, FormatPgx), file);
  // 16 bits, little-endian, no space after the sign: the top 8 bits.
  std::string wide = "PG LM +12 2 1\n";
  Bytes sixteen(wide.begin(), wide.end());
  Append(sixteen, {0xF0, 0x0A, 0x0F, 0x00});
  ASSERT_TRUE(DecodeBytes(image, sixteen, FormatPgx)) << image.GetLastError();
  // Little-endian 0x0AF0 shifted right by 4 gives 0xAF, and 0x000F gives 0.
  EXPECT_EQ(image.GetPixelIndex(0, 0), 0xAF);
  EXPECT_EQ(image.GetPixelIndex(1, 0), 0x00);
}

TEST_F(JasperFileTest, SunRasterOursReadByImageMagickAndTheirsByUs) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour);
    CRasterImage image = colour ? Pattern(24, 13, 7) : Grey(13, 7);
    std::string path = (folder_ / (colour ? "c.ras" : "g.ras")).string();
    WriteFile(path, EncodeBytes(image, FormatRas));
    // ImageMagick converts our Sun raster to raw 8-bit RGB on standard output, top row first; its
    // error output is discarded.
    std::FILE* pipe = popen(("/usr/bin/convert '" + path + "' -depth 8 rgb:- 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // One spare byte lets the read catch output longer than 13 × 7 × 3 bytes.
    Bytes rgb(13 * 7 * 3 + 1);
    size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(got, 13u * 7 * 3);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        RGBQUAD c = At(image, x, y);
        const uint8_t* p = &rgb[(y * 13 + x) * 3];
        ASSERT_EQ((Bytes{p[0], p[1], p[2]}), (Bytes{c.rgbRed, c.rgbGreen, c.rgbBlue})) << x << "," << y;
      }
  }
  // ImageMagick's files: true colour, a colour map, one bit.
  const std::pair<std::string, CRasterImage> sources[] = {
      {"colour.bmp", Pattern(24, 13, 7)}, {"palette.gif", Pattern(8, 13, 7)}, {"mono.gif", [] {
         CRasterImage m(19, 5, 1, 0);
         m.SetGrayPalette();
         for (uint32_t x = 0; x < 19; ++x) m.SetPixelIndex(x, x % 5, 1);
         return m;
       }()}};
  for (const auto& [name, image] : sources) {
    SCOPED_TRACE(name);
    // A copy, because the bound source is const and EncodeBytes is given a modifiable image.
    CRasterImage copy(image);
    std::string source = (folder_ / name).string();
    WriteFile(source, EncodeBytes(copy, name.ends_with(".gif") ? FormatGif : FormatBmp));
    std::string path = (folder_ / (name + ".ras")).string();
    // ImageMagick turns our BMP or GIF into its own Sun raster, and the pixels we then load must
    // match the picture we started from.
    ASSERT_EQ(std::system(("/usr/bin/convert '" + source + "' '" + path + "'").c_str()), 0);
    CRasterImage ours(0u);
    ASSERT_TRUE(ours.Load(path.c_str(), FormatUnknown)) << ours.GetLastError();
    for (uint32_t y = 0; y < image.GetHeight(); ++y)
      for (uint32_t x = 0; x < image.GetWidth(); ++x) {
        RGBQUAD a = image.GetPixelColor(x, y, false), b = ours.GetPixelColor(x, y, false);
        ASSERT_EQ((Bytes{a.rgbRed, a.rgbGreen, a.rgbBlue}), (Bytes{b.rgbRed, b.rgbGreen, b.rgbBlue})) << x << "," << y;
      }
  }
}

TEST(JasperCodecTest, CodeStreamsDeclaringHugePicturesAreRefusedFromTheHeader) {
  // SOC, then a SIZ of 60000 x 60000 in 3 components: refused before any
  // tile is read (no tile follows at all).
  Bytes j2k = {0xFF, 0x4F, 0xFF, 0x51};
  // The SIZ length is 38 + 3 × Csiz = 47, followed by Rsiz 0. The eight words are image size,
  // image offset, tile size and tile offset.
  Put16Be(j2k, 38 + 3 * 3);
  Put16Be(j2k, 0);
  for (uint32_t v : {60000u, 60000u, 0u, 0u, 60000u, 60000u, 0u, 0u}) Put32Be(j2k, v);
  Put16Be(j2k, 3);
  // Each component is Ssiz 7 (8 unsigned bits) with no subsampling; 60000 × 60000 × 3 is about
  // 10.8 GB.
  for (int i = 0; i < 3; ++i) Append(j2k, {7, 1, 1});
  Append(j2k, {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 5, 4, 4, 0, 0});  // COD, 5 levels
  Append(j2k, {0xFF, 0x5C, 0, 19, 0x40});                            // QCD, reversible
  // 16 exponent bytes, one per subband: 3 × 5 levels + 1.
  Append(j2k, Bytes(16, 0x48));
  // The SOT declares a tile, but EOC follows with no tile data, so only a refusal from the header
  // can produce the memory-limit message.
  Append(j2k, {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xD9});  // SOT, EOC
  CRasterImage image(0u);
  EXPECT_FALSE(DecodeBytes(image, j2k, FormatJpc));
  EXPECT_STREQ(image.GetLastError(), "RASTER_IMAGE_MAX_MEMORY exceeded");
  // Junk after a code stream's signature.
  Bytes junk = {0xFF, 0x4F, 0xFF, 0x51, 1, 2, 3};
  EXPECT_FALSE(DecodeBytes(image, junk, FormatJpc));
  EXPECT_STREQ(image.GetLastError(), "error: cannot load image data");
  Bytes none = {1, 2, 3, 4, 5};
  EXPECT_FALSE(DecodeBytes(image, none, FormatJp2));
  EXPECT_STREQ(image.GetLastError(), "error: cannot load image data");
}

// Grey samples of every precision up to 8 bits, from PNM, PGX and code
// streams, against the values the reference readers (Pillow, ImageMagick)
// give: round(255 x v / (2^bits - 1)).  Samples of 1 and 4 bits stay
// indexes of grey palettes of their own size, whose colours are those
// values; every other precision is brought to 0-255 in a bitmap of 8 bits.
TEST(JasperCodecTest, GreySamplesOfEveryPrecisionShowAtFullScale) {
  auto pgm = [](uint32_t maxValue, const Bytes& samples) {
    // The width is the sample count and the height is 1, with one byte per sample, which holds for
    // every maxval used here.
    std::string head = "P5\n" + std::to_string(samples.size()) + " 1\n" + std::to_string(maxValue) + "\n";
    Bytes file(head.begin(), head.end());
    Append(file, samples);
    return file;
  };
  auto pgx = [](const char* sign, uint32_t depth, const Bytes& samples) {
    // With depths up to 8, each sample is one byte, so the byte order named in the header makes no
    // difference.
    std::string head = "PG ML " + std::string(sign) + " " + std::to_string(depth) + " " +
                       std::to_string(samples.size()) + " 1\n";
    Bytes file(head.begin(), head.end());
    Append(file, samples);
    return file;
  };
  struct Case {
    const char* name;
    Bytes file;
    uint32_t bpp;
    std::vector<int> grey;  // the first row's colours (red = green = blue)
  } cases[] = {
      {"PGM, 1 bit", pgm(1, {0, 1, 1, 0}), 1, {0, 255, 255, 0}},
      {"PGM, 2 bits", pgm(3, {0, 1, 2, 3}), 8, {0, 85, 170, 255}},
      {"PGM, 3 bits", pgm(7, {0, 1, 2, 3, 4, 5, 6, 7}), 8, {0, 36, 73, 109, 146, 182, 219, 255}},
      {"PGM, 4 bits", pgm(15, {0, 1, 8, 15}), 4, {0, 17, 136, 255}},
      {"PGM, 5 bits", pgm(31, {0, 1, 16, 30, 31}), 8, {0, 8, 132, 247, 255}},
      {"PGM, 6 bits", pgm(63, {0, 1, 32, 62, 63}), 8, {0, 4, 130, 251, 255}},
      {"PGM, 7 bits", pgm(127, {0, 1, 64, 126, 127}), 8, {0, 2, 129, 253, 255}},
      {"PGM, 8 bits", pgm(255, {0, 1, 128, 254, 255}), 8, {0, 1, 128, 254, 255}},
      {"PGX, 2 bits", pgx("+", 2, {0, 1, 2, 3}), 8, {0, 85, 170, 255}},
      {"PGX, 3 bits, high bits masked", pgx("+", 3, {0, 3, 7, 0xF9}), 8, {0, 109, 255, 36}},
      {"PGX, 5 bits signed", pgx("-", 5, {0x10, 0x1F, 0x00, 0x0F}), 8, {0, 123, 132, 255}},
      {"PGX, 6 bits", pgx("+", 6, {0, 21, 42, 63}), 8, {0, 85, 170, 255}},
      {"PGX, 7 bits", pgx("+", 7, {0, 1, 100, 127}), 8, {0, 2, 201, 255}},
      {"PGX, 4 bits", pgx("+", 4, {0, 5, 10, 15}), 4, {0, 85, 170, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, c.file, FormatUnknown)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), c.bpp);
    // Only the 8-bit results carry a 256-entry grey palette; the 1- and 4-bit results have smaller
    // grey palettes, so IsGrayScale is false for them.
    EXPECT_EQ(image.IsGrayScale(), c.bpp == 8);  // the palette of 256 whose index is its grey
    ASSERT_EQ(image.GetWidth(), c.grey.size());
    for (size_t x = 0; x < c.grey.size(); ++x)
      ExpectColour(image.GetPixelColor(static_cast<int64_t>(x), 0, false), c.grey[x], c.grey[x], c.grey[x]);
  }
  // Code streams of empty packets: every sample is the level shift
  // 2^(bits - 1) of its precision (0 when signed, moved up by the same).
  const int middle[9] = {0, 255, 170, 146, 136, 132, 130, 129, 128};
  for (uint8_t bits = 1; bits <= 8; ++bits)
    for (bool isSigned : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (isSigned ? " bits signed" : " bits"));
      CRasterImage image(0u);
      ASSERT_TRUE(DecodeBytes(image, EmptyPacketCodeStream(64, 48, 1, bits, isSigned), FormatJpc))
          << image.GetLastError();
      // The bit depths follow the same rule as the PNM and PGX cases: 1 and 4 bits stay palette
      // depths and all others become 8.
      EXPECT_EQ(image.GetBpp(), bits == 1 || bits == 4 ? bits : 8u);
      // The first and last pixels must match, so the level shift covers the whole 64 × 48 picture.
      ExpectColour(image.GetPixelColor(0, 0, false), middle[bits], middle[bits], middle[bits]);
      ExpectColour(image.GetPixelColor(63, 47, false), middle[bits], middle[bits], middle[bits]);
    }
  // Cut short: refused.
  Bytes cut = pgx("+", 5, {1, 2, 3});
  // Dropping the last byte leaves two of the three declared samples.
  cut.pop_back();
  CRasterImage image(0u);
  EXPECT_FALSE(DecodeBytes(image, cut, FormatPgx));
  EXPECT_STREQ(image.GetLastError(), "error: cannot load image data");
}

}  // namespace
