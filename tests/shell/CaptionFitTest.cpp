// Every page of the main window and every dialog, in Chinese and in English,
// shows the whole text of each label, button, check box, list box item and
// column caption, and its whole title: the captions are measured with their
// fonts against their widgets, and every one that does not fit is named.  The main window is built as start-up builds it,
// logged in at the local stand-in server, with the program's own pages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ViewPages.h"
#include "common/LanguageTable.h"
#include "consolidation/BagListDlg.h"
#include "consolidation/UnbaggedPickDlg.h"
#include "devices/Attachments.h"
#include "devices/ScaleFrames.h"
#include "devices/ScaleReader.h"
#include "entry/GoodsListDlg.h"
#include "entry/PieceWeightDlg.h"
#include "entry/QuickEntrySettingsDlg.h"
#include "entry/WaybillSubDlg.h"
#include "platform/MessageBox.h"
#include "print/PrinterAssignRows.h"
#include "print/TemplatePrinterList.h"
#include "server/ServerLink.h"
#include "shell/AboutDlg.h"
#include "shell/AppWindowHooks.h"
#include "shell/BrantleClientApp.h"
#include "shell/BrantleClientView.h"
#include "shell/CaptureDlg.h"
#include "shell/LoginDlg.h"
#include "shell/MainFrame.h"
#include "shell/PasswordChangeDlg.h"
#include "shell/ScaleSettingsDlg.h"
#include "shell/ScreenLockDlg.h"
#include "shipping/CourierMessageDlg.h"
#include "shipping/HandOverDialogs.h"
#include "shipping/FileUpdateDlg.h"
#include "shipping/RecordViewDlg.h"
#include "shipping/RecordViewPage.h"
#include "shipping/TrackingEditorDlg.h"
#include "tests/devices/FakeFrameSource.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/StandInSuite.h"
#include "tests/ui/CaptionFit.h"
#include "tests/ui/ScreenLanguage.h"
#include "ui/AttachmentDlg.h"
#include "ui/AwbQueryDlg.h"
#include "ui/BagQueryDlg.h"
#include "ui/CommonPhrasesDlg.h"
#include "ui/CustomerQueryDlg.h"
#include "ui/CustomerWaybillQueryDlg.h"
#include "ui/JapanAddressDlg.h"
#include "ui/ListPickDlg.h"
#include "ui/MultiSelectDlg.h"
#include "ui/PrintConfirmDlg.h"
#include "ui/PrinterAssignDlg.h"
#include "ui/QuickScanPrintDlg.h"
#include "ui/TemplateChoiceDlg.h"
#include "ui/WaybillQueryDlg.h"
#include "ui/WorldCityDlg.h"

namespace {

using shelltest::TempFolder;

// Runs once per language code given as the parameter; SetUp builds the main window the way the
// program's start-up builds it: config, link, language, screen size, window hooks, page factory,
// login, dictionaries, service kinds, column catalogue, then window creation, menu localising and
// show.
class CaptionFitTest : public shelltest::StandInSuite,
                       public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    StandInSuite::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream(folder_.Path() / "ZizTolvane.ini", std::ios::binary)
        << testsupport::StandInConfigText(server_->Port(), GetParam(), "PC-CAPTIONS");
    app_.SetProgramFolder(folder_.Folder());
    ASSERT_EQ(1, app_.Link().Init(folder_.Folder()));
    shelltest::LoadProgramLanguage(GetParam());
    // A fixed 1024 by 768 screen makes the layout the same whatever screen the tests run on.
    app_.screenWidth = 1024;
    app_.screenHeight = 768;
    InstallWindowHooks(app_);
    app_.pageFactory = CreateViewPage;
    ASSERT_GT(app_.Link().Login(u"admin", u"admin123", 0), 0);
    ASSERT_TRUE(app_.LoadDictionaries());
    ASSERT_TRUE(app_.LoadServiceKinds());
    app_.BuildColumnCatalog();
    // createMainWindow must succeed before the menu can be localised and the window shown.
    ASSERT_TRUE(app_.hooks.createMainWindow(app_));
    app_.LocalizeMenu();
    app_.hooks.showMainWindow(app_);
    // The dynamic_cast checks that the created main window really is a CMainFrame.
    frame_ = dynamic_cast<CMainFrame*>(app_.mainWindow);
    ASSERT_NE(nullptr, frame_);
    // The frame gets the full screen width and 740 of its 768 pixels of height.
    frame_->resize(1024, 740);
  }
  void TearDown() override {
    // The window is deleted and the pointer cleared before logout, so app_ holds no pointer to a
    // deleted window.
    delete app_.mainWindow;
    app_.mainWindow = nullptr;
    app_.Link().Logout();
  }

  CBrantleClientView* View() const {
    // The view is the frame's central widget; null means the frame did not install one.
    return dynamic_cast<CBrantleClientView*>(frame_->centralWidget());
  }
  QString Where(const char* what) const {
    // Gives names such as login_01, used both in the report lines and in the screenshot file
    // names.
    return QString::fromLatin1(what) + QLatin1Char('_') + QString::fromLatin1(GetParam());
  }

  // Shows the dialog as it opens (its start-up step first), measures its
  // captions and saves a picture of it.
  template <typename Dialog>
  void Measure(Dialog& dialog, const char* name) {
    // The requires-expression calls InitDialog only on dialogs that declare it; the others are
    // shown as built.
    if constexpr (requires { dialog.InitDialog(); }) dialog.InitDialog();
    dialog.show();
    // Processing events lets the dialog lay out and paint before its captions are measured.
    QApplication::processEvents();
    Collect(dialog, name);
    dialog.close();
  }
  // Gathers the clipped captions, the clipped column headers and the lines from both leak checks,
  // the second of these over every message box recorded since the last clear.
  void Collect(QWidget& window, const char* name) {
    for (std::string& line : testsupport::ClippedCaptions(&window, Where(name)))
      clipped_.push_back(std::move(line));
    for (std::string& line : testsupport::ClippedHeaders(&window, Where(name)))
      clipped_.push_back(std::move(line));
    for (std::string& line : testsupport::LanguageLeaks(&window, Where(name), GetParam()))
      clipped_.push_back(std::move(line));
    for (std::string& line : testsupport::MessageLeaks(boxes_.Messages(), Where(name), GetParam()))
      clipped_.push_back(std::move(line));
    // Clearing the recorded boxes keeps one window's messages out of the next window's findings.
    boxes_.Clear();
    // mkpath runs on every call and does nothing when the folder already exists.
    QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots/captions");
    window.grab().save(QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/captions/") + Where(name) +
                       ".png");
  }
  // Joins the findings one per line for the failure message.
  std::string Report() const {
    std::string all;
    for (const std::string& line : clipped_) all += line + "\n";
    return all;
  }

  TempFolder folder_;
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
  CBrantleClientApp app_;
  CMainFrame* frame_ = nullptr;
  std::vector<std::string> clipped_;
};

TEST_P(CaptionFitTest, EveryPageShowsItsWholeCaptions) {
  CBrantleClientView* view = View();
  ASSERT_NE(nullptr, view);
  // Shows pages 0 to 16 in turn; the assertion stops the test if any page is refused for this
  // user.
  for (int index = 0; index < 17; ++index) {
    view->ShowPage(index);
    QApplication::processEvents();
    ASSERT_EQ(index, view->CurrentIndex());
    const std::string name = "page" + std::to_string(index);
    // The whole frame is measured, so the menu and the frame's own widgets are checked along with
    // the page.
    Collect(*frame_, name.c_str());
  }
  EXPECT_TRUE(clipped_.empty()) << Report();
}

TEST_P(CaptionFitTest, EveryDialogShowsItsWholeCaptions) {
  CBrantleClientView* view = View();
  ASSERT_NE(nullptr, view);
  {
    CLoginDlg dialog(1, app_.Link(), folder_.Folder());
    Measure(dialog, "login");
  }
  {
    CAboutDlg dialog;
    Measure(dialog, "about");
  }
  {
    CPasswordChangeDlg dialog(false);
    Measure(dialog, "password");
  }
  {
    CScreenLockDlg dialog(app_.Link());
    Measure(dialog, "screenlock");
  }
  {
    CScaleReader reader;
    CScaleSettingsDlg dialog(reader, [] { return 0; });
    Measure(dialog, "scale");
  }
  {
    std::vector<std::u16string> prompts = {u"易碎"};
    CCommonPhrasesDlg dialog(prompts);
    Measure(dialog, "phrases");
  }
  // This dialog is a member of the view and is measured in place, not built and destroyed here.
  Measure(view->waybillQueryDlg, "waybillquery");
  {
    CListPickDlg dialog;
    Measure(dialog, "listpick");
  }
  {
    CMultiSelectDlg dialog;
    Measure(dialog, "multiselect");
  }
  // Each of the three kinds of print confirmation builds its own layout, so each is measured under
  // its own name.
  for (int kind : {0, 1, 2}) {
    CPrintConfirmDlg dialog(kind);
    Measure(dialog, ("printconfirm" + std::to_string(kind)).c_str());
  }
  {
    CTemplatePrinterList list;
    // The printer list offers a single name, with nothing assigned yet.
    CPrinterAssignDlg dialog({u"PDF"}, {}, list);
    Measure(dialog, "printerassign");
  }
  {
    CTemplateChoiceDlg dialog;
    Measure(dialog, "templatechoice");
  }
  {
    QObject owner;
    CWorldCityDlg dialog(app_.AddressLibrary(), &app_.Destinations(), &owner);
    Measure(dialog, "worldcity");
  }
  {
    CJapanAddressDlg dialog(nullptr);
    Measure(dialog, "japanaddress");
  }
  {
    CAwbQueryDlg dialog;
    Measure(dialog, "awbquery");
  }
  {
    CBagQueryDlg dialog;
    Measure(dialog, "bagquery");
  }
  {
    CCustomerQueryDlg dialog;
    Measure(dialog, "customerquery");
  }
  {
    CCustomerWaybillQueryDlg dialog(1, u"深圳华南贸易有限公司");
    Measure(dialog, "customerwaybillquery");
  }
  {
    CGoodsListDlg dialog;
    Measure(dialog, "goodslist");
  }
  {
    CQuickEntrySettingsDlg dialog;
    Measure(dialog, "quickentrysettings");
  }
  {
    CExtraNumbersDlg dialog;
    Measure(dialog, "extranumbers");
  }
  {
    CSpareFieldsDlg dialog;
    Measure(dialog, "sparefields");
  }
  {
    CCodFreightDlg dialog;
    Measure(dialog, "codfreight");
  }
  {
    std::vector<std::u16string> list;
    CSendMasterPickDlg dialog(&app_, list);
    Measure(dialog, "sendmasterpick");
  }
  for (int flag : {0, 1}) {
    CSendRecordQueryDlg dialog(&app_, flag);
    Measure(dialog, ("sendrecordquery" + std::to_string(flag)).c_str());
  }
  {
    CFileUpdateDlg dialog;
    Measure(dialog, "fileupdate");
  }
  {
    CWeChatSendDlg dialog(1, u"oBR2customer0000000000000002", u"C002", u"Amy");
    Measure(dialog, "wechatsend");
  }
  {
    CUnbaggedPickDlg dialog(app_.Link(), {});
    Measure(dialog, "unbaggedpick");
  }
  // The bag list dialog is measured in both of its modes, open bags and sealed bags.
  for (int mode : {kBagListOpenBags, kBagListSealedBags}) {
    CBagListDlg dialog(mode, app_.Link());
    Measure(dialog, ("baglist" + std::to_string(mode)).c_str());
  }
  {
    std::vector<std::unique_ptr<PieceLine>> pieces;
    CPieceWeightDlg dialog(2, &pieces, 2.5, 1, 'A', 0);
    Measure(dialog, "pieceweights");
  }
  {
    // The attachment link works through the logged-in link, and keyId is set before the dialog is
    // shown.
    const std::unique_ptr<attachment::AttachmentLink> link =
        attachment::MakeServerAttachmentLink(app_.Link());
    DesktopAttachmentOpener opener(nullptr);
    CAttachmentDlg dialog(*link, opener, attachment::AttachmentSession::EnvironmentOf(app_.Link(), 0));
    dialog.keyId = 1;
    Measure(dialog, "attachments");
  }
  {
    CQuickScanPrintDlg dialog(nullptr);
    Measure(dialog, "quickscanprint");
  }
  {
    // The camera dialog gets a fake frame source, a callback that returns 0, a fixed user name and
    // the program folder.
    CCaptureDlg dialog(
        std::make_unique<cameratest::FakeFrameSource>(),
        [](std::string_view, std::span<const uint32_t>, std::string&) { return 0; },
        [] { return std::string("admin"); }, folder_.Folder(), nullptr, QRect(0, 0, 330, 288));
    Measure(dialog, "camera");
  }
  {
    // The track editor lives inside page 8's record view, so page 8 must be shown before the
    // editor can be reached.
    view->ShowPage(8);
    auto* page = dynamic_cast<CRecordViewPage*>(view->Page(8));
    ASSERT_NE(nullptr, page);
    ASSERT_NE(nullptr, page->view);
    CTrackEditDlg* editor = page->view->trackEditor;
    ASSERT_NE(nullptr, editor);
    // Open shows the editor itself with record 5, so the editor is collected directly instead of
    // going through Measure.
    editor->Open(5, u"2024-03-06", u"BR10000005");
    QApplication::processEvents();
    Collect(*editor, "trackeditor");
    editor->close();
  }
  EXPECT_TRUE(clipped_.empty()) << Report();
}

// Every test runs twice: once with language 00 and once with 01.
INSTANTIATE_TEST_SUITE_P(Languages, CaptionFitTest, ::testing::Values("00", "01"));

}  // namespace
