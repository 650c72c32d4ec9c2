/*
 * Implements the program's frame source on Qt Multimedia cameras. Drivers numbers the video
 * inputs, and ConnectDriver creates a QCamera for one of them, attaches it to the capture session
 * and waits for the first frame. Frames reach the sink, possibly on the media back end's thread,
 * and TakeFrame converts each one into newest_ under frameMutex_. GrabSingleFrame copies newest_
 * into grabbed_. The atomics taking_ and frameArrived_ let the window thread and the frame thread
 * agree on whether frames are converted and whether one has arrived.
 */
#include "devices/QtFrameSource.h"

#include <QCamera>
#include <QMediaDevices>
#include <QVideoFrame>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/QtWaitForWork.h"

namespace {

// Limits both the listed drivers and the indexes ConnectDriver accepts, so index 10 and above is
// refused even when more inputs exist.
constexpr int kMaxDrivers = 10;
// How long a connection waits for the first frame.
constexpr auto kFirstFrameWait = std::chrono::seconds(3);

// QString::size() counts UTF-16 code units, so surrogate pairs are copied whole.
std::u16string U(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

}  // namespace

CQtFrameSource::CQtFrameSource() {
  // The sink stays attached for the object's whole life; only the camera in the session is
  // swapped.
  session_.setVideoSink(&sink_);
  // Frames may arrive on the media back end's thread: they are only stored.
  QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &sink_,
                   [this](const QVideoFrame& frame) { TakeFrame(frame); }, Qt::DirectConnection);
}

CQtFrameSource::~CQtFrameSource() { DisconnectDriver(); }

std::vector<CaptureDriver> CQtFrameSource::Drivers() {
  std::vector<CaptureDriver> drivers;
  const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
  // The driver number is the input's index, and ConnectDriver reads the input list again, so a
  // number is only meaningful while the device list stays the same.
  for (int i = 0; i < inputs.size() && i < kMaxDrivers; ++i)
    drivers.push_back({i, U(inputs[i].description()), U(QString::fromUtf8(inputs[i].id()))});
  return drivers;
}

void CQtFrameSource::TakeFrame(const QVideoFrame& frame) {
  // With the preview off, a frame is dropped before the costly conversion; converted_ also counts
  // conversions that give a null image.
  if (!taking_) return;
  ++converted_;
  QImage image = frame.toImage();
  if (image.isNull()) return;
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    // Only the latest frame is kept; the older one is dropped.
    newest_ = std::move(image);
  }
  // Set only after the image is stored, so the waiter in ConnectDriver never sees the flag before
  // a readable frame exists.
  frameArrived_ = true;
}

bool CQtFrameSource::ConnectDriver(int index) {
  DisconnectDriver();
  const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
  if (index < 0 || index >= inputs.size() || index >= kMaxDrivers) return false;
  // A format chosen for another device is forgotten; reconnecting the same device keeps the
  // SetVideoFormat choice.
  if (device_ != inputs[index]) chosenFormat_ = QCameraFormat();
  device_ = inputs[index];
  camera_ = std::make_unique<QCamera>(device_);
  if (!chosenFormat_.isNull()) camera_->setCameraFormat(chosenFormat_);
  QObject::connect(camera_.get(), &QCamera::activeChanged, camera_.get(), [this](bool active) {
    if (onStatus) onStatus(active ? 300 : 0, active ? U(device_.description()) : std::u16string());
  });
  QObject::connect(camera_.get(), &QCamera::errorOccurred, camera_.get(),
                   [this](QCamera::Error error, const QString& text) {
                     if (onError) onError(static_cast<int>(error), U(text));
                   });
  frameArrived_ = false;
  // Forced on, so the first frame is converted even if the preview was turned off earlier.
  taking_ = true;
  session_.setCamera(camera_.get());
  camera_->start();
  // The first frame, or give up: a camera that cannot start stays inactive
  // without any signal.
  const bool arrived = platform::WaitForWork([this] {
    const auto until = std::chrono::steady_clock::now() + kFirstFrameWait;
    while (!frameArrived_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return frameArrived_.load();
  });
  // On a timeout the camera is released, so the caller sees false and no camera stays open.
  if (!arrived) DisconnectDriver();
  return arrived;
}

void CQtFrameSource::DisconnectDriver() {
  if (!camera_) return;
  // The camera is stopped and detached from the session before it is destroyed.
  camera_->stop();
  session_.setCamera(nullptr);
  camera_.reset();
  frameArrived_ = false;
  // Both images are cleared, so a grab made from the previous camera cannot be returned.
  std::lock_guard<std::mutex> lock(frameMutex_);
  newest_ = QImage();
  grabbed_ = QImage();
}

bool CQtFrameSource::GetVideoFormat(VideoFormat& format) {
  if (!camera_) return false;
  // An unset camera format has an invalid resolution; the size of the newest frame is used
  // instead, and the bit count is always reported as 24.
  QSize size = camera_->cameraFormat().resolution();
  if (!size.isValid()) {
    std::lock_guard<std::mutex> lock(frameMutex_);
    size = newest_.size();
  }
  if (!size.isValid() || size.isEmpty()) return false;
  format = {size.width(), size.height(), 24};
  return true;
}

bool CQtFrameSource::SetVideoFormat(int width, int height, int) {
  // Only remembers the choice; it is applied at the next ConnectDriver. The width and height must
  // match an offered resolution exactly, and the bit count is ignored.
  for (const QCameraFormat& offered : device_.videoFormats()) {
    if (offered.resolution() == QSize(width, height)) {
      chosenFormat_ = offered;
      return true;
    }
  }
  return false;
}

bool CQtFrameSource::SetPreview(bool on, int) {
  // The flag changes even without a camera; turning it off also drops the stored frame, so a stale
  // preview is not shown again.
  taking_ = on;
  if (!on) {
    std::lock_guard<std::mutex> lock(frameMutex_);
    newest_ = QImage();
  }
  if (!camera_) return false;
  if (on)
    camera_->start();
  else
    camera_->stop();
  return true;
}

// Opening succeeds only while a camera is active; closing has nothing to release.
bool CQtFrameSource::OpenSingleFrame() { return camera_ != nullptr && camera_->isActive(); }

bool CQtFrameSource::GrabSingleFrame() {
  std::lock_guard<std::mutex> lock(frameMutex_);
  if (newest_.isNull()) return false;
  // A deep copy, so the grabbed frame stays as it was when newest_ is later replaced.
  grabbed_ = newest_.copy();
  return true;
}

bool CQtFrameSource::CloseSingleFrame() { return true; }

QImage CQtFrameSource::NewestFrame() const {
  std::lock_guard<std::mutex> lock(frameMutex_);
  return newest_;
}

QImage CQtFrameSource::GrabbedFrame() const {
  std::lock_guard<std::mutex> lock(frameMutex_);
  return grabbed_;
}
