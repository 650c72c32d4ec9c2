/*
 * Decodes and encodes the JPEG-2000 family and its small companion formats. DecodeStream sniffs up
 * to 12 bytes and rewinds. It then runs OpenJPEG over the image stream through the callbacks below
 * or passes the stream, with this object as the sample sink, to the PGX, PNM or Sun raster
 * readers. Begin builds the bitmap from the component list and Row fills it piece by piece, row 0
 * from the top going into the bottom-up bitmap's last stored row. Begin's refused_ flag tells
 * DecodeStream not to lay a second error text over Begin's. EncodeStream turns the bitmap into one
 * grey or three colour planes, top row first, for OpenJPEG or the small formats' writers.
 */
#include "image/JasperCodec.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "image/ImageStream.h"
#include "image/SampleFormats.h"

using image::SampleComponent;
using image::SampleFormat;
using image::SampleImage;

namespace {

// Enforced twice: on OpenJPEG's header before decoding and again in Begin for every reader.
constexpr uint32_t kMaxComponents = 64;

// The image stream as OpenJPEG sees it: positions count from where the codec
// started.
struct StreamPlace {
  CImageStream* stream;
  // The stream position when the codec began; OpenJPEG's absolute seeks are added to it, so a code
  // stream need not start at byte 0.
  int64_t base;
};

OPJ_SIZE_T ReadBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* place = static_cast<StreamPlace*>(user);
  size_t got = place->stream->Read(buffer, 1, count);
  // A read of 0 bytes becomes (OPJ_SIZE_T)-1, the value OpenJPEG takes as end of stream.
  return got ? got : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_SIZE_T WriteBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* place = static_cast<StreamPlace*>(user);
  size_t put = place->stream->Write(buffer, 1, count);
  // Any short write is reported as failure, not as a partial count.
  return put == count ? put : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T count, void* user) {
  auto* place = static_cast<StreamPlace*>(user);
  // Skips are relative moves from the current position; success reports the whole count as
  // skipped.
  return place->stream->Seek(count, 1) ? count : -1;
}

OPJ_BOOL SeekTo(OPJ_OFF_T offset, void* user) {
  auto* place = static_cast<StreamPlace*>(user);
  return place->stream->Seek(place->base + offset, 0) ? OPJ_TRUE : OPJ_FALSE;
}

// OpenJPEG's messages go nowhere: the codec reports its own texts.
void Quiet(const char*, void*) {}

struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using OpjStreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using OpjImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// The user data is registered with no free function: `place` must outlive the stream, which both
// callers ensure by declaring it before the stream.
OpjStreamPtr MakeStream(StreamPlace& place, bool input) {
  OpjStreamPtr stream(opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE));
  if (!stream) return stream;
  opj_stream_set_user_data(stream.get(), &place, nullptr);
  if (input) {
    opj_stream_set_read_function(stream.get(), ReadBytes);
    const int64_t size = place.stream->Size();
    // Tells OpenJPEG how many bytes lie from the start onward, e.g. size 5000 with base 1000 gives
    // 4000; an unknown or smaller size leaves the length unset.
    if (size > place.base) opj_stream_set_user_data_length(stream.get(), static_cast<OPJ_UINT64>(size - place.base));
  } else {
    opj_stream_set_write_function(stream.get(), WriteBytes);
  }
  opj_stream_set_skip_function(stream.get(), SkipBytes);
  opj_stream_set_seek_function(stream.get(), SeekTo);
  return stream;
}

void SetQuiet(opj_codec_t* codec) {
  opj_set_info_handler(codec, Quiet, nullptr);
  opj_set_warning_handler(codec, Quiet, nullptr);
  opj_set_error_handler(codec, Quiet, nullptr);
}

// sYCC to RGB (OpenJPEG leaves it to the caller): the chroma planes may be
// subsampled; the result has three planes of the luma plane's size.  Red
// takes the luma plane's place; green and blue take the chroma planes'
// places when those are of full size, else they get planes of their own.
void SyccToRgb(SampleImage& image) {
  if (image.components.size() < 3) return;
  SampleComponent& luma = image.components[0];
  SampleComponent& cb = image.components[1];
  SampleComponent& cr = image.components[2];
  // Nothing to sample from when a chroma plane is empty; the picture is left as decoded.
  if (cb.width == 0 || cb.height == 0 || cr.width == 0 || cr.height == 0) return;
  // Example: 8-bit luma gives offset 128 and top 255; precision is capped at 16 so the shifts stay
  // in range.
  const uint32_t precision = std::min<uint32_t>(luma.precision, 16);
  const double offset = static_cast<double>(1u << (precision - 1));
  const double top = static_cast<double>((1u << precision) - 1);
  const size_t pixels = static_cast<size_t>(luma.width) * luma.height;
  const bool fullSize = cb.width == luma.width && cb.height == luma.height && cr.width == luma.width &&
                        cr.height == luma.height;
  std::vector<int32_t> green, blue;
  if (!fullSize) {
    green.resize(pixels);
    blue.resize(pixels);
  }
  int32_t* red = luma.Data();
  int32_t* greenOut = fullSize ? cb.Data() : green.data();
  int32_t* blueOut = fullSize ? cr.Data() : blue.data();
  for (uint32_t y = 0; y < luma.height; ++y)
    for (uint32_t x = 0; x < luma.width; ++x) {
      const size_t at = static_cast<size_t>(y) * luma.width + x;
      auto chroma = [&](const SampleComponent& c) {
        // The chroma sample lies under the luma pixel by scaling: luma width 640 with chroma width
        // 320 maps x = 5 to column 2.
        uint32_t cx = static_cast<uint32_t>(static_cast<uint64_t>(x) * c.width / luma.width);
        uint32_t cy = static_cast<uint32_t>(static_cast<uint64_t>(y) * c.height / luma.height);
        // Unsigned chroma is centred on 0 by subtracting half the range; signed chroma already is.
        return static_cast<double>(c.Data()[static_cast<size_t>(cy) * c.width + cx]) - (c.isSigned ? 0 : offset);
      };
      const double l = red[at] + (luma.isSigned ? offset : 0);
      // Both chroma values are read before any write, so writing green and blue over full-size cb
      // and cr at the same index loses nothing. Subsampled planes instead get separate buffers,
      // because one chroma sample serves several luma pixels.
      const double b = chroma(cb), r = chroma(cr);
      // Each result is clamped to 0 to top and rounded, e.g. 300.4 at 8 bits stores 255.
      auto clamp = [&](double v) { return static_cast<int32_t>(std::lround(std::clamp(v, 0.0, top))); };
      red[at] = clamp(l + 1.402 * r);
      greenOut[at] = clamp(l - 0.344136 * b - 0.714136 * r);
      blueOut[at] = clamp(l + 1.772 * b);
    }
  if (!fullSize) {
    // The new green and blue buffers replace the borrowed OpenJPEG planes for cb and cr.
    cb.borrowed = nullptr;
    cb.samples = std::move(green);
    cr.borrowed = nullptr;
    cr.samples = std::move(blue);
  }
  // All three planes now describe the luma plane's size, unsigned samples and the capped
  // precision.
  for (SampleComponent* c : {&luma, &cb, &cr}) {
    c->width = luma.width;
    c->height = luma.height;
    c->precision = precision;
    c->isSigned = false;
  }
}

// The number of wavelet levels a picture of this size takes (at most 6).
int Resolutions(uint32_t width, uint32_t height) {
  int levels = 6;
  const uint32_t smaller = std::min(width, height);
  while (levels > 1 && (smaller >> (levels - 1)) == 0) --levels;
  return levels;
}

}  // namespace

std::string CJasperCodec::RateOption(uint8_t quality) {
  char text[32];
  // Quality 75 gives "rate=0.750"; 100 and above give 1.000 or more.
  std::snprintf(text, sizeof text, "rate=%.3f", quality * 0.01);
  return text;
}

uint8_t CJasperCodec::Sample8(int32_t value, uint32_t precision, bool isSigned) {
  if (precision == 0) return 0;
  if (precision > 31) precision = 31;
  int64_t v = value;
  // Example: a signed 8-bit -128 becomes 0 and 127 becomes 255.
  if (isSigned) v += int64_t{1} << (precision - 1);
  const int64_t top = (int64_t{1} << precision) - 1;
  v = std::clamp<int64_t>(v, 0, top);
  // Wider samples keep their top 8 bits: 12-bit 4095 becomes 255.
  if (precision > 8) return static_cast<uint8_t>(v >> (precision - 8));
  // Narrower samples scale with rounding: 4-bit 7 gives (1785 + 7) / 15 = 119, and 1-bit 1 gives
  // 255.
  if (precision < 8) return static_cast<uint8_t>((v * 255 + top / 2) / top);
  return static_cast<uint8_t>(v);
}

bool CJasperCodec::DecodeOpenJpeg(CImageStream* stream, bool jp2, SampleImage& samples) {
  // `place` is declared before the stream, so it is destroyed after it.
  StreamPlace place{stream, stream->Tell()};
  CodecPtr codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  OpjStreamPtr input = MakeStream(place, true);
  if (!codec || !input) {
    SetError("error: cannot open standard input");
    return false;
  }
  SetQuiet(codec.get());
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* raw = nullptr;
  if (!opj_setup_decoder(codec.get(), &parameters) || !opj_read_header(input.get(), codec.get(), &raw)) {
    opj_image_destroy(raw);
    SetError("error: cannot load image data");
    return false;
  }
  // From here the header owns the image and frees it on every early return.
  OpjImagePtr header(raw);
  // The sizes come from the header: a picture beyond the limits is refused
  // before anything is decoded.
  if (header->numcomps > kMaxComponents) {
    SetError("error: too much components");
    return false;
  }
  for (uint32_t i = 0; i < header->numcomps; ++i) {
    const opj_image_comp_t& c = header->comps[i];
    // The memory limit is checked per component on the header's sizes, before opj_decode allocates
    // the planes.
    if (!image::SamplesFitMemory(header->numcomps, c.w, c.h, 4)) {
      SetError("RASTER_IMAGE_MAX_MEMORY exceeded");
      return false;
    }
  }
  if (!opj_decode(codec.get(), input.get(), header.get()) || !opj_end_decompress(codec.get(), input.get())) {
    SetError("error: cannot load image data");
    return false;
  }
  // The bitmap is made from OpenJPEG's own planes, which the sample image
  // keeps: no second copy of the picture.
  samples.components.clear();
  for (uint32_t i = 0; i < header->numcomps; ++i) {
    const opj_image_comp_t& c = header->comps[i];
    if (!c.data || c.w == 0 || c.h == 0) {
      SetError("error: cannot load image data");
      return false;
    }
    SampleComponent component;
    component.width = c.w;
    component.height = c.h;
    // A precision of 0 is read as 8.
    component.precision = c.prec ? c.prec : 8;
    component.isSigned = c.sgnd != 0;
    // The component points into OpenJPEG's plane rather than copying it.
    component.borrowed = c.data;
    samples.components.push_back(std::move(component));
  }
  // The colour space is read before release() leaves `header` empty.
  const bool sycc = header->color_space == OPJ_CLRSPC_SYCC;
  // The shared holder keeps OpenJPEG's image, and so every borrowed plane, alive as long as the
  // samples.
  samples.holder = std::shared_ptr<opj_image_t>(header.release(), ImageDeleter());
  if (sycc) SyccToRgb(samples);
  return true;
}

bool CJasperCodec::DecodeStream(CImageStream* stream) {
  if (!stream) return false;
  const int64_t start = stream->Tell();
  uint8_t head[12] = {};
  const size_t got = stream->Read(head, 1, sizeof head);
  // Every decoder below starts from the beginning, not after the sniffed bytes.
  stream->Seek(start, 0);
  refused_ = false;
  bool tooLarge = false;
  bool ok = false;
  const SampleFormat format = image::SniffSampleFormat(head, got);
  switch (format) {
    case SampleFormat::Jp2:
    case SampleFormat::J2k: {
      SampleImage samples;
      if (!DecodeOpenJpeg(stream, format == SampleFormat::Jp2, samples) || !Begin(samples.components)) return false;
      const auto& components = samples.components;
      std::vector<const int32_t*> rows(components.size());
      for (uint32_t y = 0; y < GetHeight(); ++y) {
        for (size_t i = 0; i < components.size(); ++i) {
          const SampleComponent& c = components[i];
          // A component with fewer rows than the bitmap gets a null row pointer for this row.
          rows[i] = y < c.height ? c.Data() + static_cast<size_t>(y) * c.width : nullptr;
        }
        Row(y, 0, GetWidth(), rows.data());
      }
      return true;
    }
    case SampleFormat::Pnm:
      ok = image::ReadPnm(stream, *this, tooLarge);
      break;
    case SampleFormat::Pgx:
      ok = image::ReadPgx(stream, *this, tooLarge);
      break;
    case SampleFormat::Ras:
      ok = image::ReadRas(stream, *this, tooLarge);
      break;
    case SampleFormat::None:
      break;
  }
  // After Begin refuses, its own text stands; otherwise a reader's failure gets the memory text
  // when it flagged tooLarge, or the generic one.
  if (!ok && !refused_)
    SetError(tooLarge ? "RASTER_IMAGE_MAX_MEMORY exceeded" : "error: cannot load image data");
  return ok;
}

bool CJasperCodec::Begin(const std::vector<SampleComponent>& components) {
  // Set first so every refusal below marks its own error text; cleared only on success.
  refused_ = true;
  if (components.empty()) {
    SetError("error: cannot load image data");
    return false;
  }
  if (components.size() > kMaxComponents) {
    SetError("error: too much components");
    return false;
  }
  depths_.clear();
  // Row reads the precision and sign of each component from here.
  for (const SampleComponent& c : components) depths_.push_back(Depth{c.precision, c.isSigned});
  const SampleComponent& first = components[0];
  if (image::IsColourPicture(components)) {
    if (!Create(first.width, first.height, 24, requestedType_)) {
      SetError("Can't allocate memory");
      return false;
    }
    // frame_ -1 tells Row to write three colour samples per pixel.
    frame_ = -1;
    refused_ = false;
    return true;
  }
  // Each component a frame of its own.
  info.frameCount = static_cast<int32_t>(components.size());
  // The frame index must name one of the components, so it ranges from 0 to the component count
  // minus 1.
  if (info.frameIndex < 0 || info.frameIndex >= info.frameCount) {
    SetError("wrong frame!");
    return false;
  }
  const SampleComponent& frame = components[static_cast<size_t>(info.frameIndex)];
  // Samples of 1 and 4 bits are indexes into a grey palette of their own
  // size; samples of any other precision are brought to 0-255 as the colour
  // samples are (8 bits as they stand), into a grey palette of 256.
  if (!Create(frame.width, frame.height, image::BitmapBits(components, static_cast<size_t>(info.frameIndex)),
              requestedType_)) {
    SetError("Can't allocate memory");
    return false;
  }
  SetGrayPalette();
  frame_ = info.frameIndex;
  refused_ = false;
  return true;
}

void CJasperCodec::Row(uint32_t y, uint32_t x, uint32_t count, const int32_t* const* samples) {
  // Row y counts from the top, and the bitmap's stored rows from the bottom.
  uint8_t* out = GetBits(GetHeight() - 1 - y);
  if (frame_ < 0) {
    for (uint32_t i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c)
        out[3 * (x + i) + 2 - c] = Sample8(samples[c][i], depths_[c].precision, depths_[c].isSigned);
    return;
  }
  const Depth& depth = depths_[static_cast<size_t>(frame_)];
  const int32_t* frame = samples[frame_];
  const uint32_t bits = GetBpp();
  if (bits == 8) {
    for (uint32_t i = 0; i < count; ++i) out[x + i] = Sample8(frame[i], depth.precision, depth.isSigned);
    return;
  }
  // Indexes of 1 and 4 bits, kept within the palette.
  const int32_t top = (1 << bits) - 1;
  for (uint32_t i = 0; i < count; ++i) {
    // Signed indexes move up by half their range and are then clamped to the palette: a 4-bit
    // bitmap keeps 0 to 15, so 20 stores 15.
    const int32_t shifted = depth.isSigned ? frame[i] + (1 << (depth.precision - 1)) : frame[i];
    SetPixelIndex(x + i, GetHeight() - 1 - y, static_cast<uint8_t>(std::clamp(shifted, 0, top)));
  }
}

bool CJasperCodec::EncodeOpenJpeg(CImageStream* stream, bool jp2, const SampleImage& samples) {
  const SampleComponent& first = samples.components[0];
  const uint32_t count = static_cast<uint32_t>(samples.components.size());
  // Room for three components, the most EncodeStream makes; each is full-size, 8-bit and unsigned.
  opj_image_cmptparm_t parameters[3] = {};
  for (uint32_t i = 0; i < count; ++i) {
    parameters[i].dx = 1;
    parameters[i].dy = 1;
    parameters[i].w = first.width;
    parameters[i].h = first.height;
    parameters[i].prec = 8;
    parameters[i].sgnd = 0;
  }
  // One component is written as greyscale, three as sRGB.
  OpjImagePtr picture(opj_image_create(count, parameters, count == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!picture) {
    SetError("error : jas_image_create");
    return false;
  }
  picture->x0 = 0;
  picture->y0 = 0;
  picture->x1 = first.width;
  picture->y1 = first.height;
  for (uint32_t i = 0; i < count; ++i)
    std::copy(samples.components[i].samples.begin(), samples.components[i].samples.end(), picture->comps[i].data);

  // The rate r is OpenJPEG's compression ratio 1 / r; from 1 on the picture
  // is kept losslessly.
  float rate = 0;
  // The rate passes through the options text, so it carries three decimals: quality 33 gives
  // 0.330.
  std::sscanf(RateOption(info.jpegQuality).c_str(), "rate=%f", &rate);
  opj_cparameters_t setup;
  opj_set_default_encoder_parameters(&setup);
  setup.tcp_numlayers = 1;
  setup.cp_disto_alloc = 1;
  if (rate >= 1.0f) {
    setup.tcp_rates[0] = 0;
  } else {
    // Example: quality 75 gives rate 0.75 and a ratio of about 1.33 with the irreversible wavelet;
    // quality 0 is held at 0.001, a ratio of 1000.
    setup.tcp_rates[0] = 1.0f / std::max(rate, 0.001f);
    setup.irreversible = 1;
  }
  setup.numresolution = Resolutions(first.width, first.height);
  // Three components get OpenJPEG's multiple-component colour transform.
  setup.tcp_mct = count == 3 ? 1 : 0;

  StreamPlace place{stream, stream->Tell()};
  CodecPtr codec(opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  OpjStreamPtr output = MakeStream(place, false);
  if (!codec || !output) {
    SetError("error: cannot open standard output");
    return false;
  }
  SetQuiet(codec.get());
  if (!opj_setup_encoder(codec.get(), &setup, picture.get()) ||
      !opj_start_compress(codec.get(), picture.get(), output.get()) || !opj_encode(codec.get(), output.get()) ||
      !opj_end_compress(codec.get(), output.get())) {
    SetError("error: cannot encode image\n");
    return false;
  }
  return true;
}

bool CJasperCodec::EncodeStream(CImageStream* stream) {
  if (CheckEncodable(stream)) return false;
  // Any palette means a grey picture and must pass IsGrayScale; a picture without one is written
  // as colour.
  const bool grey = GetPalette() != nullptr;
  if (grey && !IsGrayScale()) {
    SetError("JasPer can save only RGB or GrayScale images");
    return false;
  }
  const uint32_t type = requestedType_;
  if (type == FormatPgx && !grey) {
    SetError("PGX can save only GrayScale images");
    return false;
  }
  const uint32_t width = GetWidth(), height = GetHeight();
  SampleImage samples;
  samples.components.assign(grey ? 1 : 3, SampleComponent{});
  for (auto& c : samples.components) {
    c.width = width;
    c.height = height;
    c.samples.resize(static_cast<size_t>(width) * height);
  }
  for (uint32_t y = 0; y < height; ++y) {
    // The bitmap's pixel row y counts from the bottom; the planes are filled top row first, so it
    // lands in row height - 1 - y.
    const size_t at = static_cast<size_t>(height - 1 - y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      if (grey) {
        // Grey pictures store the palette index itself as the sample.
        samples.components[0].samples[at + x] = GetPixelIndexUnchecked(x, y);
        continue;
      }
      RGBQUAD c = GetPixelColorUnchecked(x, y);
      samples.components[0].samples[at + x] = c.rgbRed;
      samples.components[1].samples[at + x] = c.rgbGreen;
      samples.components[2].samples[at + x] = c.rgbBlue;
    }
  }
  std::vector<uint8_t> bytes;
  switch (type) {
    case FormatJp2:
    case FormatJpc:
      if (!EncodeOpenJpeg(stream, type == FormatJp2, samples)) return false;
      stream->Flush();
      return true;
    case FormatPgx:
      bytes = image::WritePgx(samples);
      break;
    case FormatPnm:
      bytes = image::WritePnm(samples);
      break;
    // Any other requested type is written as Sun raster.
    default:
      bytes = image::WriteRas(samples);
      break;
  }
  // The small formats are built whole in memory and written in one call; a short write fails the
  // encode.
  if (stream->Write(bytes.data(), 1, bytes.size()) != bytes.size()) {
    SetError("error: cannot encode image\n");
    return false;
  }
  stream->Flush();
  return true;
}
