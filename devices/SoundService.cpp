/*
 * Plays sounds through Qt Multimedia and builds the sounds the service asks for.
 * CQtSoundOutput::Play reports each clip's end through a callback queued on the event loop.
 * CSoundService speaks a weight by turning it into text and chaining one digit clip per character:
 * each clip's end callback calls SpeakNext for the same slot. The slot states are how a new weight
 * stops older ones, since a slot only checks for a stop request between digits. Tones are written
 * once as WAV files and then played like any other clip.
 */
#include "devices/SoundService.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdio>

namespace {

// The longest a sound may take to report its end before it counts as ended.
constexpr int kLongestSoundMilliseconds = 10000;

// Indexed by PlayResultSound: 0 success, 1 failure, 2 notice.
const char* const kResultSounds[] = {"ok.wav", "fail.wav", "notify.wav"};

// Queues the call to run after the current event, so a callback never runs inside Play. Without an
// application object there is no event loop, and the call is dropped.
void Later(std::function<void()> call) {
  if (QCoreApplication::instance() == nullptr) return;
  QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
}

}  // namespace

// With no clip source (a spoken sound that failed to load) or no output device, the clip counts as
// played at once, so a spoken weight still moves on to its next digit.
void CQtSoundOutput::Play(const SoundClip& clip, std::function<void()> finished) {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (clip.source.isEmpty() || device.isNull()) {
    Later(std::move(finished));
    return;
  }
  auto* effect = new QSoundEffect(device);
  // Shared with the lambdas below, which outlive this call.
  auto started = std::make_shared<bool>(false);
  auto done = std::make_shared<bool>(false);
  // Three things can end a clip: an error, a stop after playing, or the timeout. The done flag
  // lets only the first of them delete the effect and run `finished`.
  auto finish = [effect, done, finished = std::move(finished)] {
    if (*done) return;
    *done = true;
    effect->deleteLater();
    finished();
  };
  QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect, finish] {
    if (effect->status() == QSoundEffect::Error) finish();
  });
  // A report of "not playing" before playback has started is ignored. Only a stop that follows a
  // start ends the clip.
  QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect, started, finish] {
    if (effect->isPlaying()) {
      *started = true;
    } else if (*started) {
      finish();
    }
  });
  // The timer's context is the effect, so once the effect is deleted the timer no longer fires.
  QTimer::singleShot(kLongestSoundMilliseconds, effect, finish);
  // A resource path ":/x.wav" becomes the URL "qrc:/x.wav". Anything else is a local file.
  effect->setSource(clip.source.startsWith(u':') ? QUrl(QStringLiteral("qrc") + clip.source)
                                                 : QUrl::fromLocalFile(clip.source));
  effect->play();
}

std::string SpokenWeightText(int32_t grams) {
  // Widened to 64 bits first, because negating the lowest int32 value would overflow.
  int64_t g = grams < 0 ? -static_cast<int64_t>(grams) : grams;
  std::string text = std::to_string(g / 1000);
  // Trace for 1250 g: "1", fraction 250, digits "250", trailing zero dropped, giving "1.25". For
  // 10 g: "0", then "010" becomes "01", giving "0.01". For 2000 g the fraction is 0, so no point
  // is added.
  if (int fraction = static_cast<int>(g % 1000); fraction != 0) {
    char digits[4];
    // The buffer holds three digits and the terminator. A fraction is always 0 to 999.
    std::snprintf(digits, sizeof digits, "%03d", fraction);
    std::string decimals(digits);
    while (decimals.back() == '0') decimals.pop_back();
    text += "." + decimals;
  }
  return text;
}

// The spoken sounds live in this library; a program that links it takes
// them in only when they are asked for by name.
static void InitSpokenSounds() { Q_INIT_RESOURCE(spoken); }

CSoundService::CSoundService() = default;
CSoundService::~CSoundService() = default;

void CSoundService::LoadSoundResources(const std::string& programFolder) {
  folder_ = programFolder;
  InitSpokenSounds();
  // Slots 0 to 9 hold the digit sounds and slot 10 the point. A missing or empty file leaves an
  // empty source, which Play finishes at once.
  for (int i = 0; i < kSpokenSounds; ++i) {
    const QString path = i < 10 ? QStringLiteral(":/devices/spoken/%1.wav").arg(i)
                                : QStringLiteral(":/devices/spoken/point.wav");
    QFile file(path);
    spoken_[i] = file.exists() && file.size() > 0 ? path : QString();
  }
}

bool CSoundService::SpokenSoundLoaded(int index) const {
  return index >= 0 && index < kSpokenSounds && !spoken_[index].isEmpty();
}

CSoundOutput& CSoundService::Output() {
  // Made on first use unless SetOutput has already put a test output in place.
  if (!output_) output_ = std::make_shared<CQtSoundOutput>();
  return *output_;
}

void CSoundService::SpeakWeight(int32_t grams) {
  if (grams < 10) return;
  int free = -1;
  // Every busy slot is asked to stop. It frees itself only when its current digit ends and
  // SpeakNext runs for it. The first free slot takes the new weight.
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i].state != kFree) {
      slots_[i].state = kStopAsked;
    } else if (free < 0) {
      free = i;
    }
  }
  if (free < 0) return;
  Slot& slot = slots_[free];
  slot.state = kSpeaking;
  slot.weight = grams;
  slot.text = SpokenWeightText(grams);
  slot.next = 0;
  SpeakNext(free);
}

void CSoundService::SpeakNext(int index) {
  Slot& slot = slots_[index];
  // A slot is freed either between digits, when a stop has been asked, or after its last
  // character.
  if (slot.state == kStopAsked || slot.next >= slot.text.size()) {
    slot.state = kFree;
    return;
  }
  const char c = slot.text[slot.next++];
  // '.' maps to sound 10. A digit maps to its own value, for example '7' to 7.
  const int sound = c == '.' ? 10 : c - '0';
  SoundClip clip{std::string(1, c), spoken_[sound]};
  if (observer_) observer_(clip.name);
  // If the service is destroyed before the clip ends, lock() fails and the callback touches
  // nothing.
  std::weak_ptr<const bool> alive = alive_;
  Output().Play(clip, [this, alive, index] {
    if (alive.lock()) SpeakNext(index);
  });
}

namespace {

// A sine tone as a 16-bit mono WAV file of `folder` (the user's own, never
// a shared temporary name another account could plant), written once per
// pitch and length; empty when it cannot be written.
QString ToneFile(const QString& folder, int hertz, int milliseconds) {
  // The name is keyed by pitch and length, so each tone file is generated once and reused
  // afterwards.
  if (!QDir().mkpath(folder)) return {};
  const QString path =
      QDir(folder).filePath(QStringLiteral("tone-%1-%2.wav").arg(hertz).arg(milliseconds));
  if (QFileInfo(path).isFile()) return path;
  constexpr int kRate = 8000;
  // 8000 samples per second, so 1000 Hz for 200 ms gives 1600 samples, 3200 data bytes and a RIFF
  // size of 3236.
  const uint32_t samples = static_cast<uint32_t>(kRate) * static_cast<uint32_t>(milliseconds) / 1000;
  QByteArray wav;
  auto put32 = [&wav](uint32_t v) { for (int i = 0; i < 4; ++i) wav.append(static_cast<char>(v >> (8 * i))); };
  auto put16 = [&wav](uint16_t v) { for (int i = 0; i < 2; ++i) wav.append(static_cast<char>(v >> (8 * i))); };
  wav.append("RIFF");
  put32(36 + samples * 2);
  wav.append("WAVEfmt ");
  put32(16);
  // The format chunk: PCM (1), one channel, 8000 Hz, 16000 bytes per second, two-byte blocks, 16
  // bits. All values are written little-endian by put16 and put32.
  put16(1);
  put16(1);
  put32(kRate);
  put32(kRate * 2);
  put16(2);
  put16(16);
  wav.append("data");
  put32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) {
    // An amplitude of 12000 stays below the int16 limit, so samples never wrap.
    const double v = std::sin(2.0 * 3.141592653589793 * hertz * i / kRate) * 12000.0;
    put16(static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  // QSaveFile writes to a temporary file and renames it on commit. A failed write never leaves a
  // partial file under the name that the check above reuses.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size() || !file.commit()) return {};
  return path;
}

}  // namespace

QString CSoundService::ToneFolder() const {
  // folder_ is expected to end in '/', as LoadSoundResources takes it.
  if (!folder_.empty()) return QString::fromStdString(folder_ + "DATA/TONES");
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tones");
}

void CSoundService::PlayTone(int hertz, int milliseconds) {
  const std::string name = "tone " + std::to_string(hertz) + " " + std::to_string(milliseconds);
  // The observer hears the tone even when its pitch or length is refused.
  if (observer_) observer_(name);
  if (hertz <= 0 || milliseconds <= 0) return;
  const QString path = ToneFile(ToneFolder(), hertz, milliseconds);
  if (path.isEmpty()) return;
  Output().Play({name, path}, [] {});
}

void CSoundService::PlayResultSound(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kResultSounds))) return;
  const std::string name = kResultSounds[index];
  // The observer is told before the file check, so a missing file is still reported but not
  // played.
  if (observer_) observer_(name);
  const QString path = QString::fromStdString(folder_ + name);
  if (!QFileInfo(path).isFile()) return;
  Output().Play({name, path}, [] {});
}
