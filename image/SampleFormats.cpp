#include "image/SampleFormats.h"

#include <algorithm>
#include <cstring>

#include "image/ImageStream.h"
#include "image/RasterImage.h"

namespace image {

namespace {

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                         static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}
void PutText(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A decimal number of the text headers after any white space (and, in PNM,
// comments); false when there is none or it exceeds `limit`.  In PNM a
// comment may follow a number at once: it ends the number as white space
// does, and `after` is the line end that closes it.
bool ReadNumber(CImageStream* stream, uint32_t limit, uint32_t& value, bool comments, int* after = nullptr) {
  int c = stream->GetC();
  while (IsSpace(c) || (comments && c == '#')) {
    if (c == '#')
      while (c >= 0 && c != '\n' && c != '\r') c = stream->GetC();
    c = stream->GetC();
  }
  if (c < '0' || c > '9') return false;
  uint64_t v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + static_cast<uint32_t>(c - '0');
    if (v > limit) return false;
    c = stream->GetC();
  }
  if (comments && c == '#')
    while (c >= 0 && c != '\n' && c != '\r') c = stream->GetC();
  value = static_cast<uint32_t>(v);
  if (after) *after = c;
  return true;
}

uint32_t BitsFor(uint32_t maxValue) {
  uint32_t bits = 1;
  while (bits < 16 && (1u << bits) - 1 < maxValue) ++bits;
  return bits;
}

// One piece of a row (up to kSamplePiece pixels) of every component.
class SamplePiece {
 public:
  explicit SamplePiece(uint32_t count) : samples_(static_cast<size_t>(count) * kSamplePiece), starts_(count) {
    for (uint32_t i = 0; i < count; ++i) starts_[i] = samples_.data() + static_cast<size_t>(i) * kSamplePiece;
  }
  // Sample x of the piece.
  int32_t& At(uint32_t component, uint32_t x) { return samples_[static_cast<size_t>(component) * kSamplePiece + x]; }
  void Deliver(SampleSink& sink, uint32_t y, uint32_t x, uint32_t count) const {
    sink.Row(y, x, count, starts_.data());
  }

 private:
  std::vector<int32_t> samples_;
  std::vector<const int32_t*> starts_;
};

// Calls piece(x, count) for the pieces of a row `width` wide from the left
// (each starts at a multiple of kSamplePiece, so of 8); false as soon as a
// piece gives false.
template <typename Piece>
bool EachPiece(uint32_t width, Piece piece) {
  for (uint32_t x = 0; x < width; x += kSamplePiece)
    if (!piece(x, std::min(kSamplePiece, width - x))) return false;
  return true;
}

// Hands the sink `count` components of one size; false (with `tooLarge`)
// when their bitmap would be beyond the memory limit, false when the rest
// of the stream is shorter than the least number of bytes data of this size
// takes (`leastBytes`, called once the sizes are known to be within the
// limit, so its products cannot overflow): a short file never makes a
// bitmap for data it does not hold; and false when the sink refuses.
template <typename LeastBytes>
bool Begin(SampleSink& sink, CImageStream* stream, LeastBytes leastBytes, uint32_t count, uint32_t width,
           uint32_t height, uint32_t precision, bool isSigned, bool& tooLarge) {
  if (width == 0 || height == 0) return false;
  std::vector<SampleComponent> components(count);
  for (auto& c : components) {
    c.width = width;
    c.height = height;
    c.precision = precision;
    c.isSigned = isSigned;
  }
  if (!CRasterImage::FitsMemoryLimit(width, height, BitmapBits(components, 0))) {
    tooLarge = true;
    return false;
  }
  const int64_t size = stream->Size();
  const int64_t at = stream->Tell();
  if (size >= 0 && at >= 0 && (size < at || static_cast<uint64_t>(size - at) < leastBytes())) return false;
  return sink.Begin(components);
}

}  // namespace

SampleFormat SniffSampleFormat(const uint8_t* head, size_t size) {
  static const uint8_t kJp2[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  if (size >= 12 && std::memcmp(head, kJp2, 12) == 0) return SampleFormat::Jp2;
  if (size >= 4 && head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51) return SampleFormat::J2k;
  if (size >= 4 && Be32(head) == 0x59A66A95) return SampleFormat::Ras;
  if (size >= 3 && head[0] == 'P' && head[1] == 'G' && IsSpace(head[2])) return SampleFormat::Pgx;
  if (size >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && IsSpace(head[2])) return SampleFormat::Pnm;
  return SampleFormat::None;
}

bool SamplesFitMemory(uint64_t components, uint64_t width, uint64_t height, uint64_t bytesPerSample) {
  if (components == 0 || width == 0 || height == 0) return true;
  if (width > UINT32_MAX || height > UINT32_MAX || components > 64 || bytesPerSample == 0) return false;
  const uint64_t perComponent = RASTER_IMAGE_MAX_MEMORY / bytesPerSample / components;
  return width <= perComponent && height <= perComponent / width;
}

bool IsColourPicture(const std::vector<SampleComponent>& components) {
  if (components.size() != 3) return false;
  const SampleComponent& first = components[0];
  for (const SampleComponent& c : components)
    if (c.width != first.width || c.height != first.height || c.precision != first.precision) return false;
  return true;
}

uint32_t BitmapBits(const std::vector<SampleComponent>& components, size_t frame) {
  if (IsColourPicture(components)) return 24;
  if (frame >= components.size()) return 8;
  const uint32_t precision = components[frame].precision;
  return precision == 1 || precision == 4 ? precision : 8;
}

// --- PNM ---

bool ReadPnm(CImageStream* stream, SampleSink& sink, bool& tooLarge) {
  uint8_t magic[2];
  if (stream->Read(magic, 1, 2) != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') return false;
  const int kind = magic[1] - '0';
  const bool bitmap = kind == 1 || kind == 4;
  const bool ascii = kind <= 3;
  const uint32_t count = (kind == 3 || kind == 6) ? 3 : 1;
  uint32_t width = 0, height = 0, maxValue = 1;
  int after = ' ';
  if (!ReadNumber(stream, 0x7FFFFFFF, width, true) || !ReadNumber(stream, 0x7FFFFFFF, height, true, &after))
    return false;
  if (!bitmap && !ReadNumber(stream, 65535, maxValue, true, &after)) return false;
  if (maxValue == 0 || !IsSpace(after)) return false;
  // Samples on a scale other than 2^n - 1 are brought to 8 bits.
  const uint32_t bits = BitsFor(maxValue);
  const bool rescale = maxValue != (1u << bits) - 1;
  // Binary rows hold their samples in whole bytes (P4 a bit a pixel, each
  // row padded to a byte); text needs a digit a sample and a space between
  // two.
  auto least = [&] {
    const uint64_t samples = static_cast<uint64_t>(width) * height * count;
    if (kind == 4) return (width + 7) / 8 * static_cast<uint64_t>(height);
    if (ascii) return bitmap ? samples : 2 * samples - 1;
    return maxValue > 255 ? 2 * samples : samples;
  };
  if (!Begin(sink, stream, least, count, width, height, rescale ? 8 : bits, false, tooLarge)) return false;
  SamplePiece samples(count);
  if (bitmap && !ascii) {
    std::vector<uint8_t> raw(kSamplePiece / 8);
    for (uint32_t y = 0; y < height; ++y) {
      const bool whole = EachPiece(width, [&](uint32_t x, uint32_t n) {
        const size_t bytes = (n + 7) / 8;
        if (stream->Read(raw.data(), 1, bytes) != bytes) return false;
        for (uint32_t i = 0; i < n; ++i)  // 1 is black
          samples.At(0, i) = (raw[i / 8] & (0x80 >> (i & 7))) ? 0 : 1;
        samples.Deliver(sink, y, x, n);
        return true;
      });
      if (!whole) return false;
    }
    return true;
  }
  const uint32_t bytes = maxValue > 255 ? 2 : 1;
  std::vector<uint8_t> raw(ascii ? 0 : static_cast<size_t>(kSamplePiece) * count * bytes);
  for (uint32_t y = 0; y < height; ++y) {
    const bool whole = EachPiece(width, [&](uint32_t x, uint32_t n) {
      const size_t pieceBytes = static_cast<size_t>(n) * count * bytes;
      if (!ascii && stream->Read(raw.data(), 1, pieceBytes) != pieceBytes) return false;
      for (uint32_t at = 0; at < n; ++at)
        for (uint32_t i = 0; i < count; ++i) {
          uint32_t v = 0;
          if (ascii) {
            if (bitmap) {
              int c = stream->GetC();
              while (IsSpace(c)) c = stream->GetC();
              if (c != '0' && c != '1') return false;
              v = c == '0' ? 1 : 0;
            } else if (!ReadNumber(stream, 65535, v, true)) {
              return false;
            }
          } else {
            const uint8_t* p = &raw[(static_cast<size_t>(at) * count + i) * bytes];
            v = bytes == 2 ? (p[0] << 8 | p[1]) : p[0];
          }
          if (v > maxValue) v = maxValue;
          if (rescale) v = (v * 255 + maxValue / 2) / maxValue;
          samples.At(i, at) = static_cast<int32_t>(v);
        }
      samples.Deliver(sink, y, x, n);
      return true;
    });
    if (!whole) return false;
  }
  return true;
}

std::vector<uint8_t> WritePnm(const SampleImage& image) {
  std::vector<uint8_t> out;
  const auto& first = image.components[0];
  const size_t count = image.components.size();
  PutText(out, std::string(count == 3 ? "P6" : "P5") + "\n" + std::to_string(first.width) + " " +
                   std::to_string(first.height) + "\n255\n");
  const size_t pixels = static_cast<size_t>(first.width) * first.height;
  for (size_t p = 0; p < pixels; ++p)
    for (size_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(image.components[i].samples[p]));
  return out;
}

// --- PGX ---

bool ReadPgx(CImageStream* stream, SampleSink& sink, bool& tooLarge) {
  // "PG", the byte order "ML" (big-endian) or "LM", an optional sign (with
  // or without a space after it), the depth, the width and the height.
  char head[5] = {};
  if (stream->Read(head, 1, 5) != 5 || head[0] != 'P' || head[1] != 'G' || !IsSpace(head[2])) return false;
  bool bigEndian;
  if (head[3] == 'M' && head[4] == 'L')
    bigEndian = true;
  else if (head[3] == 'L' && head[4] == 'M')
    bigEndian = false;
  else
    return false;
  int c = stream->GetC();
  while (IsSpace(c)) c = stream->GetC();
  bool isSigned = false;
  if (c == '+' || c == '-') {
    isSigned = c == '-';
  } else {
    if (c < 0) return false;
    stream->Seek(-1, 1);
  }
  uint32_t depth = 0, width = 0, height = 0;
  int after = ' ';
  if (!ReadNumber(stream, 16, depth, false) || depth == 0 || !ReadNumber(stream, 0x7FFFFFFF, width, false) ||
      !ReadNumber(stream, 0x7FFFFFFF, height, false, &after) || (after != '\n' && after != '\r'))
    return false;
  if (after == '\r' && stream->GetC() != '\n') stream->Seek(-1, 1);
  const uint32_t bytes = depth > 8 ? 2 : 1;
  auto least = [&] { return static_cast<uint64_t>(width) * height * bytes; };
  if (!Begin(sink, stream, least, 1, width, height, depth, isSigned, tooLarge)) return false;
  SamplePiece samples(1);
  std::vector<uint8_t> raw(static_cast<size_t>(kSamplePiece) * bytes);
  for (uint32_t y = 0; y < height; ++y) {
    const bool whole = EachPiece(width, [&](uint32_t x, uint32_t n) {
      const size_t pieceBytes = static_cast<size_t>(n) * bytes;
      if (stream->Read(raw.data(), 1, pieceBytes) != pieceBytes) return false;
      for (uint32_t at = 0; at < n; ++at) {
        const uint8_t* p = &raw[static_cast<size_t>(at) * bytes];
        uint32_t v = bytes == 1 ? p[0] : bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        v &= (1u << depth) - 1;
        int32_t sample = static_cast<int32_t>(v);
        if (isSigned && (v >> (depth - 1))) sample -= static_cast<int32_t>(1u << depth);
        samples.At(0, at) = sample;
      }
      samples.Deliver(sink, y, x, n);
      return true;
    });
    if (!whole) return false;
  }
  return true;
}

std::vector<uint8_t> WritePgx(const SampleImage& image) {
  std::vector<uint8_t> out;
  const auto& grey = image.components[0];
  PutText(out, "PG ML + 8 " + std::to_string(grey.width) + " " + std::to_string(grey.height) + "\n");
  for (int32_t v : grey.samples) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// --- Sun raster ---

namespace {

enum : uint32_t { kRasOld = 0, kRasStandard = 1, kRasByteEncoded = 2, kRasRgb = 3 };
enum : uint32_t { kRasNoMap = 0, kRasRgbMap = 1 };

// The byte-encoded data, read a piece at a time: 0x80 0 is one 0x80, 0x80 n
// v is n + 1 times v, and a run may go on into the next piece or row.
class RunBytes {
 public:
  explicit RunBytes(CImageStream* stream) : stream_(stream) {}

  // Fills `size` bytes; false when the data end first.
  bool Fill(uint8_t* row, size_t size) {
    size_t filled = 0;
    while (filled < size) {
      if (left_ > 0) {
        const size_t count = left_ < size - filled ? left_ : size - filled;
        std::memset(row + filled, value_, count);
        filled += count;
        left_ -= count;
        continue;
      }
      const int c = stream_->GetC();
      if (c < 0) return false;
      if (c != 0x80) {
        row[filled++] = static_cast<uint8_t>(c);
        continue;
      }
      const int n = stream_->GetC();
      if (n < 0) return false;
      if (n == 0) {
        row[filled++] = 0x80;
        continue;
      }
      const int v = stream_->GetC();
      if (v < 0) return false;
      value_ = static_cast<uint8_t>(v);
      left_ = static_cast<size_t>(n) + 1;
    }
    return true;
  }

 private:
  CImageStream* stream_;
  uint8_t value_ = 0;
  size_t left_ = 0;  // of the run begun in an earlier piece
};

}  // namespace

bool ReadRas(CImageStream* stream, SampleSink& sink, bool& tooLarge) {
  uint8_t head[32];
  if (stream->Read(head, 1, 32) != 32 || Be32(head) != 0x59A66A95) return false;
  const uint32_t width = Be32(head + 4), height = Be32(head + 8), depth = Be32(head + 12);
  const uint32_t type = Be32(head + 20), mapType = Be32(head + 24), mapLength = Be32(head + 28);
  if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return false;
  if (type > kRasRgb || mapLength > 768) return false;
  std::vector<uint8_t> map(mapLength);
  if (mapLength && stream->Read(map.data(), 1, mapLength) != mapLength) return false;
  const bool mapped = depth <= 8 && mapType == kRasRgbMap && mapLength >= 3;
  const uint32_t mapEntries = mapLength / 3;
  const uint32_t count = (depth >= 24 || mapped) ? 3 : 1;
  // Rows padded to 16 bits; byte-encoded data gives at most 256 bytes for
  // every three it takes.
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * depth + 15) / 16 * 2;
  auto least = [&] {
    const uint64_t total = rowBytes * height;
    return type == kRasByteEncoded ? (total + 255) / 256 * 3 : total;
  };
  if (!Begin(sink, stream, least, count, width, height, depth == 1 && !mapped ? 1 : 8, false, tooLarge)) return false;
  SamplePiece samples(count);
  const uint32_t bytes = depth / 8;
  // A piece's bytes; a row's pixels end one pad byte before its end at most.
  auto piecesBytes = [&](uint64_t n) { return depth == 1 ? (n + 7) / 8 : n * bytes; };
  const size_t pad = static_cast<size_t>(rowBytes - piecesBytes(width));
  std::vector<uint8_t> raw(static_cast<size_t>(piecesBytes(kSamplePiece)));
  RunBytes runs(stream);
  auto fill = [&](size_t size) {
    return type == kRasByteEncoded ? runs.Fill(raw.data(), size) : stream->Read(raw.data(), 1, size) == size;
  };
  const bool rgb = type == kRasRgb;
  for (uint32_t y = 0; y < height; ++y) {
    const bool whole = EachPiece(width, [&](uint32_t x, uint32_t n) {
      if (!fill(static_cast<size_t>(piecesBytes(n)))) return false;
      for (uint32_t at = 0; at < n; ++at) {
        if (depth <= 8) {
          // 1 bit: a set bit is black.
          const uint32_t index = depth == 8 ? raw[at] : (raw[at / 8] >> (7 - (at & 7))) & 1;
          if (!mapped) {
            samples.At(0, at) = static_cast<int32_t>(depth == 1 ? index ^ 1 : index);
            continue;
          }
          for (uint32_t i = 0; i < 3; ++i) samples.At(i, at) = index < mapEntries ? map[i * mapEntries + index] : 0;
          continue;
        }
        // 24 bits blue, green, red (red first in the RGB type); 32 bits with
        // a pad byte in front.
        const uint8_t* p = &raw[static_cast<size_t>(at) * bytes + (depth == 32 ? 1 : 0)];
        samples.At(0, at) = rgb ? p[0] : p[2];
        samples.At(1, at) = p[1];
        samples.At(2, at) = rgb ? p[2] : p[0];
      }
      samples.Deliver(sink, y, x, n);
      return true;
    });
    if (!whole || (pad && !fill(pad))) return false;
  }
  return true;
}

std::vector<uint8_t> WriteRas(const SampleImage& image) {
  std::vector<uint8_t> out;
  const auto& first = image.components[0];
  const bool colour = image.components.size() == 3;
  const uint32_t depth = colour ? 24 : 8;
  const uint32_t rowBytes = (first.width * depth + 15) / 16 * 2;
  PutBe32(out, 0x59A66A95);
  PutBe32(out, first.width);
  PutBe32(out, first.height);
  PutBe32(out, depth);
  PutBe32(out, rowBytes * first.height);
  PutBe32(out, kRasStandard);
  PutBe32(out, kRasNoMap);
  PutBe32(out, 0);
  for (uint32_t y = 0; y < first.height; ++y) {
    const size_t start = out.size();
    for (uint32_t x = 0; x < first.width; ++x) {
      const size_t at = static_cast<size_t>(y) * first.width + x;
      if (colour) {
        for (int i = 2; i >= 0; --i) out.push_back(static_cast<uint8_t>(image.components[i].samples[at]));
      } else {
        out.push_back(static_cast<uint8_t>(first.samples[at]));
      }
    }
    out.resize(start + rowBytes, 0);
  }
  return out;
}

}  // namespace image
