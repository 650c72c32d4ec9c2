#pragma once
// The small formats of the JPEG-2000 family codec: PNM (P1 to P6), PGX and
// Sun raster, read a row of samples at a time into a sink and written from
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

// Takes a picture from a reader a row at a time, from the top.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // The components' sizes and depths (no samples), once the header is read
  // and the stream is long enough for data of that size; false stops the
  // read.
  virtual bool Begin(const std::vector<SampleComponent>& components) = 0;
  // Row y of every component: rows[i] holds component i's samples.
  virtual void Row(uint32_t y, const int32_t* const* rows) = 0;
};

// Each reader starts at the stream's position and holds one row of samples
// at a time.  `tooLarge` is set when the header declares a picture beyond
// the memory limit (a byte a sample).
bool ReadPnm(CImageStream* stream, SampleSink& sink, bool& tooLarge);
bool ReadPgx(CImageStream* stream, SampleSink& sink, bool& tooLarge);
bool ReadRas(CImageStream* stream, SampleSink& sink, bool& tooLarge);

// One grey or three colour components of 8 bits, of equal sizes.
std::vector<uint8_t> WritePnm(const SampleImage& image);
std::vector<uint8_t> WritePgx(const SampleImage& image);
std::vector<uint8_t> WriteRas(const SampleImage& image);

}  // namespace image
