#pragma once
// The small formats of the JPEG-2000 family codec: PNM (P1 to P6), PGX and
// Sun raster, read into a sink a piece of a row at a time and written from
// planes of samples.  The format is known by its signature.  No error text
// here: a reader returns false, and the codec reports it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CImageStream;

namespace image {

// One plane of samples, rows from the top.
struct SampleComponent {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t precision = 8;  // bits per sample, 1 to 16 (up to 31 from OpenJPEG)
  bool isSigned = false;
  std::vector<int32_t> samples;
  // Samples a decoder library holds in its own plane, used where they stand
  // instead of `samples` when set; the image's `holder` keeps them alive.
  int32_t* borrowed = nullptr;

  int32_t* Data() { return borrowed ? borrowed : samples.data(); }
  const int32_t* Data() const { return borrowed ? borrowed : samples.data(); }
};

struct SampleImage {
  std::vector<SampleComponent> components;
  // Owns the planes borrowed components point into.
  std::shared_ptr<void> holder;
};

enum class SampleFormat { None, Jp2, J2k, Pgx, Pnm, Ras };

// The format the first bytes announce.
SampleFormat SniffSampleFormat(const uint8_t* head, size_t size);

// Whether `components` planes of these sizes, `bytesPerSample` bytes a
// sample, stay within the image library's memory limit; checked before
// anything is allocated.
bool SamplesFitMemory(uint64_t components, uint64_t width, uint64_t height, uint64_t bytesPerSample);

// Whether the components make a colour picture: three of one size and
// precision.
bool IsColourPicture(const std::vector<SampleComponent>& components);

// The bits a pixel takes in the bitmap made of the components: 24 for a
// colour picture; else, for the frame `frame`, its precision when that is 1
// or 4 (indexes of a grey palette of that size), 8 for any other.
uint32_t BitmapBits(const std::vector<SampleComponent>& components, size_t frame);

// Takes a picture from a reader row by row from the top, each row in
// pieces from the left.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // The components' sizes and depths (no samples), once the header is read
  // and the stream is long enough for data of that size; false stops the
  // read.
  virtual bool Begin(const std::vector<SampleComponent>& components) = 0;
  // Columns x to x + count - 1 of row y of every component: samples[i]
  // holds component i's `count` samples.
  virtual void Row(uint32_t y, uint32_t x, uint32_t count, const int32_t* const* samples) = 0;
};

// The most pixels a reader hands over at once: what a decode holds beside
// its bitmap does not grow with the picture's width.
inline constexpr uint32_t kSamplePiece = 4096;

// Each reader starts at the stream's position and holds one piece of a row
// at a time, as samples and as the bytes they were read from.  `tooLarge`
// is set when the header declares a picture whose bitmap would be beyond
// the memory limit.
bool ReadPnm(CImageStream* stream, SampleSink& sink, bool& tooLarge);
bool ReadPgx(CImageStream* stream, SampleSink& sink, bool& tooLarge);
bool ReadRas(CImageStream* stream, SampleSink& sink, bool& tooLarge);

// One grey or three colour components of 8 bits, of equal sizes.
std::vector<uint8_t> WritePnm(const SampleImage& image);
std::vector<uint8_t> WritePgx(const SampleImage& image);
std::vector<uint8_t> WriteRas(const SampleImage& image);

}  // namespace image
