/*
 * Shows a non-activating camera dialog that previews frames from a frame source. It saves captures
 * through a capture object built from a server procedure sender, the account and the program
 * folder. The dialog supplies the capture window, the position field and the status line, while
 * the capture object keeps the kind, position, parcel and status text. A capture runs when the
 * WM_CAPTURE_PARCEL private message sets a parcel or when the save button is pressed.
 * MakeCaptureWindowFactory builds such dialogs, each with a fresh frame source.
 */
#include "shell/CaptureDlg.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/FixedField.h"
#include "common/LanguageTable.h"
#include "platform/QtMessages.h"
#include "platform/QtWaitForWork.h"
#include "refdata/RecordStores.h"
#include "server/ServerLink.h"
#include "ui/ViewPage.h"

namespace {

// Converts by length, so the view needs no terminating zero.
QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The capture window's place and rate in the dialog.
constexpr int kPreviewWidth = 320;
constexpr int kPreviewHeight = 240;
constexpr int kCaptureChildId = 100;
constexpr int kFramesPerSecond = 10;
// Frames this wide or wider are asked down to the preview's size.
constexpr int kWideFrame = 640;

}  // namespace

CaptureParcel CaptureParcelOf(const platform::PrivateMessageEvent& message) {
  CaptureParcel parcel;
  // The customer id always comes from WParam. With a record payload, the record id and number come
  // from the record; otherwise the record id is LParam and the number stays empty.
  parcel.customerId = static_cast<int32_t>(message.WParam());
  if (const auto* record = message.Payload<InputWaybillRecord>()) {
    parcel.recordId = record->waybill.irID;
    parcel.number = std::string(FixedText(record->waybill.cNum));
  } else {
    parcel.recordId = static_cast<int32_t>(message.LParam());
  }
  return parcel;
}

CCaptureDlg::CCaptureDlg(std::unique_ptr<IFrameSource> source, serverlink::ProcedureSender send,
                         std::function<std::string()> account, std::string programFolder,
                         QWidget* parent, const QRect& place)
    : QDialog(parent),
      source_(std::move(source)),
      capture_(std::move(send), std::move(account), std::move(programFolder)) {
  setObjectName(QStringLiteral("captureDialog"));
  setWindowTitle(QString::fromStdU16String(AppLanguage().Text(704010)));
  setModal(false);
  // The desk keeps typing in its form while the camera window shows.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setGeometry(place);
  setFixedSize(place.size());

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("captureStatus"));
  // The controls sit below the 320 by 240 preview: the status line at y 242 and the position row
  // at y 264.
  status_->setGeometry(4, kPreviewHeight + 2, place.width() - 8, 18);
  auto* caption = new QLabel(QString::fromStdU16String(AppLanguage().Text(704011)), this);
  caption->setGeometry(4, kPreviewHeight + 24, 66, 20);
  position_ = new QLineEdit(this);
  position_->setObjectName(QStringLiteral("capturePosition"));
  // The position field accepts whole numbers from 0 to 99999.
  position_->setValidator(new QIntValidator(0, 99999, position_));
  position_->setGeometry(72, kPreviewHeight + 24, 50, 20);
  save_ = new QPushButton(QString::fromStdU16String(AppLanguage().Text(704012)), this);
  save_->setObjectName(QStringLiteral("captureSave"));
  save_->setGeometry(place.width() - 84, kPreviewHeight + 22, 80, 24);
  connect(save_, &QPushButton::clicked, this, [this] { Capture(); });
  position_->setText(QString::number(capture_.Position()));

  SetUpCaptureWindow();
}

// The capture window was built on *source_; it is released in the destructor body, which runs
// before any member is destroyed.
CCaptureDlg::~CCaptureDlg() { captureWindow_.reset(); }

void CCaptureDlg::SetUpCaptureWindow() {
  // At most two passes. A frame 640 or more wide, such as 1280, is asked down to 320 by 240 at its
  // own bit count, and the window is built and connected again. A failed Connect leaves no window,
  // and a failed format read drops the window and tries the next pass. A narrow frame or a refused
  // format change keeps the window as it is.
  for (int pass = 0; pass < 2; ++pass) {
    captureWindow_ = std::make_unique<CCaptureWnd>(*source_, 0, 0, kPreviewWidth, kPreviewHeight,
                                                   this, u"", kCaptureChildId, kFramesPerSecond);
    if (captureWindow_->Connect(-1) == 0) {
      captureWindow_.reset();
      return;
    }
    VideoFormat format;
    if (captureWindow_->GetVideoFormat(format) == 0) {
      captureWindow_.reset();
      continue;
    }
    if (format.width < kWideFrame) break;
    if (captureWindow_->SetVideoFormat(kPreviewWidth, kPreviewHeight, format.bitCount) == 0) break;
    // The next pass connects again at the new format.
    captureWindow_.reset();
  }
  // A window whose preview cannot start is dropped, so later captures get a null window.
  if (captureWindow_ && !captureWindow_->StartPreview()) captureWindow_.reset();
}

void CCaptureDlg::StartPreview() {
  if (captureWindow_) captureWindow_->StartPreview();
}

void CCaptureDlg::StopPreview() {
  if (captureWindow_) captureWindow_->StopPreview();
}

void CCaptureDlg::ShowAndStartPreview() {
  show();
  StartPreview();
}

void CCaptureDlg::StopPreviewAndHide() {
  StopPreview();
  hide();
}

void CCaptureDlg::SetCaptureKind(int kind) {
  capture_.SetKind(kind);
  position_->setText(QString::number(capture_.Position()));
  setWindowTitle(Q(capture_.Caption()));
  status_->clear();
}

int CCaptureDlg::Capture() {
  bool number = false;
  // An empty or non-numeric position counts as 0.
  const int position = position_->text().trimmed().toInt(&number);
  capture_.SetPosition(number ? position : 0);
  const int result = capture_.Capture(captureWindow_.get());
  // An empty status text leaves the previous message on the status line.
  if (!capture_.StatusText().empty()) status_->setText(Q(capture_.StatusText()));
  return result;
}

bool CCaptureDlg::event(QEvent* event) {
  if (auto* message = platform::AsPrivateMessage(event);
      message != nullptr && message->Message() == WM_CAPTURE_PARCEL) {
    const CaptureParcel parcel = CaptureParcelOf(*message);
    capture_.SetParcel(parcel.recordId, parcel.customerId, parcel.number);
    Capture();
    return true;
  }
  return QDialog::event(event);
}

CaptureWindowFactory MakeCaptureWindowFactory(
    CServerLink& link, std::string programFolder,
    std::function<std::unique_ptr<IFrameSource>()> sources) {
  // link is captured by reference and must outlive the factory and every dialog it makes; the
  // folder and the source maker are copied in.
  return [&link, programFolder, sources](QWidget* parent,
                                         const QRect& place) -> std::unique_ptr<ICaptureWindow> {
    auto send = [&link](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
      // Each SQL call runs inside WaitForWork, and the reply is written into the caller's buffer.
      return platform::WaitForWork([&] { return link.SqlExecute(sql, types, &reply); });
    };
    // The account is read from the session at each call, so it follows the current login.
    auto account = [&link] { return link.Session().userName; };
    return std::make_unique<CCaptureDlg>(sources(), send, account, programFolder, parent, place);
  };
}
