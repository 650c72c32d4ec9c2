/*
 * Tests the view that holds the program's pages and routes commands to them. The view gets a
 * FakeHost, which logs what the view asks of it and can refuse pages, confirm printing or return
 * prompt text, and an optional factory that builds the page for each index. The fixture's factory
 * builds RecordingPage objects, which write their construction, destruction and calls into one
 * shared log, each line prefixed with the page index. The tests check build and destroy order,
 * creation on first show, skipping of refused pages, command forwarding, menu item state,
 * printing, prompts and the web address. The last two tests use the plain page base and then the
 * program's real page factory.
 */
#include "shell/BrantleClientView.h"

#include <gtest/gtest.h>

#include <QAction>
#include "ui/LinkLabel.h"

#include <algorithm>
#include <typeinfo>

#include "ViewTestSupport.h"
#include "app/ViewPages.h"
#include "consolidation/AwbListPage.h"
#include "entry/QuickEntryPage.h"
#include "import/SimpleEntryPage.h"
#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "shipping/DirectoryPage.h"
#include "tests/refdata/RepositoryLanguage.h"

namespace {

using viewtest::FakeHost;
using viewtest::Log;
using viewtest::RecordingPage;

// Each test gets a view built with the fake host and a factory of recording pages, with no
// OnInitialUpdate yet.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory captures this, so every page writes into log_; the view calls it for every index
    // while it is being built, as the first test's log shows.
    view_ = std::make_unique<CBrantleClientView>(&host_, nullptr, [this](int index) {
      return std::make_unique<RecordingPage>(&log_, index);
    });
  }
  // The static_cast holds only because the fixture's factory makes every page a RecordingPage.
  RecordingPage* Page(int index) { return static_cast<RecordingPage*>(view_->Page(index)); }
  std::vector<std::string> LogOf(int index) {
    std::vector<std::string> lines;
    const std::string prefix = std::to_string(index) + " ";
    for (const auto& line : log_) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
  }

  FakeHost host_;
  Log log_;
  std::unique_ptr<CBrantleClientView> view_;
};

TEST_F(ViewTest, PagesAreBuiltInDeclarationOrderAndDestroyedInReverse) {
  // Right after construction the log must hold exactly one construct line per page, in
  // kPageConstructionOrder.
  std::vector<std::string> built(log_.begin(), log_.end());
  std::vector<std::string> expected;
  for (int i : kPageConstructionOrder) expected.push_back("construct " + std::to_string(i));
  EXPECT_EQ(built, expected);
  log_.clear();
  // Destroying the view must destroy the pages in the exact reverse of the build order.
  view_.reset();
  std::vector<std::string> destroyed;
  for (auto it = kPageConstructionOrder.rbegin(); it != kPageConstructionOrder.rend(); ++it) {
    destroyed.push_back("destroy " + std::to_string(*it));
  }
  EXPECT_EQ(log_, destroyed);
}

TEST_F(ViewTest, InitialUpdateGivesIndexesAndShowsPageZero) {
  // No page is current until OnInitialUpdate runs.
  EXPECT_EQ(view_->CurrentIndex(), -1);
  view_->OnInitialUpdate();
  for (int i = 0; i < kViewPageCount; ++i) {
    EXPECT_EQ(Page(i)->index, i);
    EXPECT_EQ(Page(i)->ownerView, view_.get());
    EXPECT_EQ(Page(i)->host, &host_);
    // Every page gets its index, view and host, but only page 0 is created; the others are created
    // on first show.
    EXPECT_EQ(Page(i)->created, i == 0);
  }
  EXPECT_EQ(view_->CurrentIndex(), 0);
  EXPECT_EQ(view_->CurrentPage(), Page(0));
  EXPECT_EQ(Page(0)->parentWidget(), view_.get());
  // The shown page fills the rectangle 0,0,1275,944 inside the view.
  EXPECT_EQ(Page(0)->geometry(), QRect(0, 0, 1275, 944));
  EXPECT_EQ(host_.log, (std::vector<std::string>{"AttachView", "NotifyPageShown 0"}));
  // A page's first show runs its creation step, then puts it in list mode 1.
  EXPECT_EQ(LogOf(0), (std::vector<std::string>{"OnPageCreated", "ShowListMode 1"}));
}

TEST_F(ViewTest, OpensOnTheFirstPageTheUserMayUseAndShowsNoOther) {
  // With pages 0, 1, 2 and 5 refused, the first page the user may use is 3, so the view opens on
  // it.
  host_.refusedPages = {0, 1, 2, 5};
  view_->OnInitialUpdate();
  EXPECT_EQ(view_->CurrentIndex(), 3);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"AttachView", "NotifyPageShown 3"}));
  // Neither a command nor a direct call shows a refused page.
  for (int index : {0, 1, 2, 5}) {
    // The page command and ShowPage both check the host's refusal, so neither route creates or
    // shows a refused page.
    view_->OnCommand(kPageCommands[static_cast<size_t>(index)]);
    view_->ShowPage(index);
    EXPECT_EQ(view_->CurrentIndex(), 3) << index;
    EXPECT_FALSE(Page(index)->created) << index;
    EXPECT_TRUE(LogOf(index).empty()) << index;
  }
  // Forwarded commands still go to page 3, and 32789 moves to page 4, which is not refused.
  view_->OnCommand(32772);
  EXPECT_EQ(Page(3)->Calls().back(), "OnSave");
  view_->OnCommand(32789);
  EXPECT_EQ(view_->CurrentIndex(), 4);
}

TEST_F(ViewTest, WithNoPageAllowedNoPageIsShownAndPageItemsAreOff) {
  for (int index = 0; index < kViewPageCount; ++index) host_.refusedPages.insert(index);
  view_->OnInitialUpdate();
  EXPECT_EQ(view_->CurrentPage(), nullptr);
  EXPECT_EQ(view_->CurrentIndex(), -1);
  EXPECT_EQ(host_.log, std::vector<std::string>{"AttachView"});
  // With no page shown, every route in the table still reports the command handled.
  for (const ViewCommandRoute& route : ViewCommandTable()) {
    EXPECT_TRUE(view_->OnCommand(route.command)) << route.command;
    if (route.kind != ViewCommandKind::kPageOperation) continue;
    QAction item;
    item.setEnabled(true);
    view_->UpdateCommandUi(route.command, &item);
    // Each page operation item is turned off, except 32806, the command forwarded as OnSelectAll,
    // which stays on.
    EXPECT_EQ(item.isEnabled(), route.command == 32806) << route.command;
  }
  EXPECT_EQ(view_->CurrentPage(), nullptr);
  for (int index = 0; index < kViewPageCount; ++index) {
    EXPECT_FALSE(Page(index)->created) << index;
    EXPECT_TRUE(LogOf(index).empty()) << index;
  }
}

TEST_F(ViewTest, PageIsCreatedOnceThenOnlyShownAndHidden) {
  view_->OnInitialUpdate();
  // show() is needed so that isHidden reflects what the view does to the pages.
  view_->show();
  ASSERT_TRUE(view_->OnCommand(32778));  // page 2
  EXPECT_EQ(view_->CurrentIndex(), 2);
  EXPECT_TRUE(Page(0)->isHidden());
  EXPECT_FALSE(Page(2)->isHidden());
  CListGrid* grid = Page(2)->grid;
  // A row added here shows whether the grid keeps its rows while the page is hidden.
  grid->InsertRow(grid->RowCount());

  view_->ShowPage(0);
  EXPECT_TRUE(Page(2)->isHidden());
  EXPECT_FALSE(Page(0)->isHidden());
  view_->ShowPage(2);
  EXPECT_EQ(Page(2)->grid, grid);
  EXPECT_EQ(grid->RowCount(), 1);  // the list kept its rows while hidden
  // Both pages were created only once, however often they were shown.
  EXPECT_EQ(LogOf(2), (std::vector<std::string>{"OnPageCreated", "ShowListMode 1"}));
  EXPECT_EQ(LogOf(0), (std::vector<std::string>{"OnPageCreated", "ShowListMode 1"}));
  // Each show still tells the host, so showing page 2 twice gives two notices.
  EXPECT_EQ(std::count(host_.log.begin(), host_.log.end(), "NotifyPageShown 2"), 2);

  // Indexes past the last page or below zero are ignored, and the current page stays.
  view_->ShowPage(17);
  view_->ShowPage(-1);
  EXPECT_EQ(view_->CurrentIndex(), 2);
}

TEST_F(ViewTest, ChoosingTheShownPageAgainOnlyRepeatsThePageCommand) {
  view_->OnInitialUpdate();
  // Each command first shows its page; choosing it again calls OnPageCommand on pages 0, 1 and 3,
  // calls nothing on pages 2 and 14, and never shows the page again.
  for (int index : {0, 1, 3, 2, 14}) {
    const int command = kPageCommands[static_cast<size_t>(index)];
    view_->OnCommand(command);
    Page(index)->ClearCalls();
    host_.log.clear();
    view_->OnCommand(command);
    const bool repeats = index == 0 || index == 1 || index == 3;
    EXPECT_EQ(Page(index)->Calls(),
              repeats ? std::vector<std::string>{"OnPageCommand"} : std::vector<std::string>{})
        << index;
    EXPECT_TRUE(host_.log.empty()) << index;  // nothing shown again
  }
  // The first choice of page 3 shows it and then runs its page command.
  Page(3)->ClearCalls();
  view_->OnCommand(32837);
  Page(3)->ClearCalls();
  // 32837 is the command the menu test checks as page zero's item; after it, 32838 switches to
  // page 3 and, with the calls cleared, leaves only OnPageCommand.
  view_->OnCommand(32838);
  EXPECT_EQ(Page(3)->Calls(), std::vector<std::string>{"OnPageCommand"});
  EXPECT_EQ(view_->CurrentIndex(), 3);
}

TEST_F(ViewTest, EveryForwardedCommandReachesTheCurrentPage) {
  // Each command paired with the calls it must cause on the current page, in order; 32782 switches
  // the page to form mode before the new record, and 32839 and 32776 record no page call.
  const std::pair<int, std::vector<std::string>> cases[] = {
      {32772, {"OnSave"}},
      {32783, {"OnDelete"}},
      {32784, {"OnCopyAll"}},
      {32785, {"OnPasteAll"}},
      {32782, {"ShowListMode 0", "OnNewRecord listOnly=0"}},
      {32790, {"OnQuery"}},
      {32792, {"OnExportReport"}},
      {32806, {"OnSelectAll"}},
      {32808, {"OnRefresh"}},
      {32821, {"OnImportExcel"}},
      {32817, {"OnPrintLabel"}},
      {32818, {"OnPrintWaybill"}},
      {32819, {"OnPrintInvoice 0"}},
      {32820, {"OnPrintInvoice 1"}},
      {32839, {}},
      {32776, {}},
  };
  view_->OnInitialUpdate();
  view_->ShowPage(5);
  for (const auto& [command, calls] : cases) {
    Page(5)->ClearCalls();
    host_.log.clear();
    EXPECT_TRUE(view_->OnCommand(command));
    EXPECT_EQ(Page(5)->Calls(), calls) << command;
    // Commands 32817 to 32820 are the print commands in the table, and each one first has the host
    // flush its record files.
    const bool print = command >= 32817 && command <= 32820;
    EXPECT_EQ(host_.log, print ? std::vector<std::string>{"FlushRecordFiles"}
                               : std::vector<std::string>{})
        << command;
    // Puts the page back in list mode, since 32782 switched it to form mode, so every case starts
    // from the same state.
    Page(5)->ShowListMode(1);
  }
  EXPECT_FALSE(view_->OnCommand(32849));  // the frame's lock command
}

TEST_F(ViewTest, ClearListCommandEmptiesTheCurrentGrid) {
  view_->OnInitialUpdate();
  Page(0)->grid->InsertRow(Page(0)->grid->RowCount());
  // 32839 removes every row of the current page's grid.
  view_->OnCommand(32839);
  EXPECT_EQ(Page(0)->grid->RowCount(), 0);
}

TEST_F(ViewTest, WithoutAPageForwardedCommandsDoNothing) {
  // Without OnInitialUpdate no page is current, so each command is still reported handled but
  // reaches no page and no host.
  for (int command : {32772, 32817, 32820, 32782, 32839, 32806}) {
    EXPECT_TRUE(view_->OnCommand(command));
  }
  view_->OnPrint();
  // The log holds only the kViewPageCount construction lines, so no page got a call.
  EXPECT_EQ(log_.size(), static_cast<size_t>(kViewPageCount));  // only the constructions
  EXPECT_TRUE(host_.log.empty());
  QAction label;
  label.setEnabled(true);
  // With no current page, even an item that was enabled before is turned off.
  view_->UpdateCommandUi(32817, &label);
  EXPECT_FALSE(label.isEnabled());
}

TEST_F(ViewTest, MenuItemsFollowTheCurrentPage) {
  view_->OnInitialUpdate();
  view_->ShowPage(1);
  QAction save, toFile, pageOne, pageZero;
  // The save item follows the current page's own flag.
  Page(1)->saveEnabled = true;
  view_->UpdateCommandUi(32772, &save);
  view_->UpdateCommandUi(32820, &toFile);
  view_->UpdateCommandUi(32780, &pageOne);
  view_->UpdateCommandUi(32837, &pageZero);
  EXPECT_TRUE(save.isEnabled());
  EXPECT_TRUE(toFile.isEnabled());
  // Only the command of the shown page, 32780 for page 1 here, gets a check mark.
  EXPECT_TRUE(pageOne.isChecked());
  EXPECT_FALSE(pageZero.isChecked());
  view_->ShowPage(0);
  view_->UpdateCommandUi(32772, &save);
  view_->UpdateCommandUi(32820, &toFile);
  // On page 0 both save and invoice to file are off, because that page's flags are off.
  EXPECT_FALSE(save.isEnabled());
  EXPECT_FALSE(toFile.isEnabled());

  Page(0)->exportEnabled = true;
  // Export needs both the page's flag and at least one grid row: with the flag alone it stays off,
  // and one added row turns it on.
  EXPECT_EQ(view_->CommandUi(32792).enabled, false);
  Page(0)->grid->InsertRow(Page(0)->grid->RowCount());
  EXPECT_EQ(view_->CommandUi(32792).enabled, true);
}

TEST_F(ViewTest, PrintCommandPrintsThroughThePageOncePerConfirmedDialog) {
  view_->OnInitialUpdate();
  Page(0)->ClearCalls();
  // Without the host's confirmation the print command does not reach the page.
  view_->OnCommand(57607);
  EXPECT_TRUE(Page(0)->Calls().empty());
  host_.printConfirmed = true;
  view_->OnCommand(57607);
  EXPECT_EQ(Page(0)->Calls(), std::vector<std::string>{"OnFilePrint"});
}

// On a page without a print of its own the print command opens no print
// dialog: it tells the Print menu's commands the page enables, or that the
// page prints nothing.  Pages 0, 2 and 15 keep their print.
TEST_F(ViewTest, PrintCommandOnAPageWithoutItsOwnPrintTellsWhereItPrints) {
  // Loads language 01 so that the message texts below can be compared with their English wording.
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01"));
  platform::RecordingMessageBoxService boxes;
  platform::ScopedMessageBoxService scoped(&boxes);
  view_->OnInitialUpdate();
  struct Case {
    bool label, waybill, invoice;
    std::u16string text;
  };
  // Which print items the page enables, and the message that must follow: the enabled commands in
  // the order label, waybill, invoice, or a single line when none is enabled.
  const Case cases[] = {
      {false, false, true, u"This page prints through these menu commands:\r\nPrint \u25B8 Print invoice"},
      {true, true, true,
       u"This page prints through these menu commands:\r\nPrint \u25B8 Print label\r\n"
       u"Print \u25B8 Print waybill\r\nPrint \u25B8 Print invoice"},
      {false, false, false, u"This page prints nothing."},
  };
  // Page 5 (settlement) has no print of its own.
  view_->ShowPage(5);
  RecordingPage* page = Page(5);
  host_.printConfirmed = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<bool>{c.label, c.waybill, c.invoice}));
    page->labelEnabled = c.label;
    page->waybillEnabled = c.waybill;
    page->invoiceEnabled = c.invoice;
    page->ClearCalls();
    host_.log.clear();
    boxes.Clear();
    view_->OnCommand(57607);
    // On page 5 the print command runs no dialog and calls nothing on the page; its only effect is
    // one message box.
    EXPECT_TRUE(host_.log.empty());
    EXPECT_TRUE(page->Calls().empty());
    ASSERT_EQ(1u, boxes.Count());
    EXPECT_EQ(c.text, boxes.LastText());
  }
  // After switching to language 00, the same command gives that language's text without the page
  // being shown again.
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
  page->invoiceEnabled = true;
  boxes.Clear();
  view_->OnCommand(57607);
  EXPECT_EQ(u"本页用菜单中的这些命令打印：\r\n打印 \u25B8 打印发票", boxes.LastText());
  // Pages 0, 2 and 15 run the host's print dialog, then the page's OnFilePrint, and show no
  // message.
  for (int index : {0, 2, 15}) {
    SCOPED_TRACE(index);
    view_->ShowPage(index);
    Page(index)->ClearCalls();
    host_.log.clear();
    boxes.Clear();
    view_->OnCommand(57607);
    EXPECT_EQ(host_.log, std::vector<std::string>{"RunPrintDialog"});
    EXPECT_EQ(Page(index)->Calls(), std::vector<std::string>{"OnFilePrint"});
    EXPECT_EQ(0u, boxes.Count());
  }
}

TEST_F(ViewTest, CommonPromptsAreSavedAndSetOnOkOnly) {
  platform::RecordingMessageBoxService boxes;
  platform::ScopedMessageBoxService scoped(&boxes);
  view_->OnInitialUpdate();
  host_.log.clear();
  // When the prompts dialog is not confirmed, nothing is saved or set and no message appears.
  view_->OnCommand(32793);
  EXPECT_EQ(host_.log, std::vector<std::string>{"RunCommonPrompts"});
  EXPECT_EQ(boxes.Count(), 0u);

  host_.log.clear();
  // When it is confirmed, the text is saved, then set for this run, then a success box with only
  // an OK button appears.
  host_.promptsOk = true;
  host_.promptsText = u"line one\r\nline two";
  view_->OnCommand(32793);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"RunCommonPrompts",
                                                 "SavePrompts line one\r\nline two",
                                                 "SetPrompts line one\r\nline two"}));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Messages()[0].text, u"提示输入信息设置成功。");
  EXPECT_EQ(boxes.Messages()[0].caption, u"提示");
  EXPECT_EQ(boxes.Messages()[0].flags, platform::kMbOk);

  // A prompt file that could not be written is reported, not taken for saved;
  // the prompts still serve this run.
  host_.log.clear();
  boxes.Clear();
  // A failed save is reported with an error icon, but the text is still set, as the log shows.
  host_.promptsSaved = false;
  view_->OnCommand(32793);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"RunCommonPrompts",
                                                 "SavePrompts line one\r\nline two",
                                                 "SetPrompts line one\r\nline two"}));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Messages()[0].text, AppLanguage().Text(kPromptsNotSavedTextId));
  EXPECT_EQ(boxes.Messages()[0].flags, platform::kMbOk | platform::kMbIconError);
}

TEST_F(ViewTest, CompanyWebAddressAndOwnCommands) {
  view_->OnInitialUpdate();
  host_.log.clear();
  // Only three host calls result: the empty address and the file address open nothing, a bare host
  // name is opened with http prepended, and an https address is opened as given; of 32823 and
  // 32832, just one reaches the host, as RunScaleSettings.
  view_->OnCommand(32822);  // empty settings text
  host_.webAddress = "www.example.com";
  view_->OnCommand(32822);
  host_.webAddress = "https://example.com/x";
  view_->OnCommand(32822);
  host_.webAddress = "file:///etc/passwd";
  view_->OnCommand(32822);
  view_->OnCommand(32823);
  view_->OnCommand(32832);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"OpenUrl http://www.example.com",
                                                 "OpenUrl https://example.com/x",
                                                 "RunScaleSettings"}));
  // Page 0 filters on ddate and page 2 on dsenddate, while page 3 has no date column and gives an
  // empty name.
  EXPECT_EQ(view_->DateColumnName(0), u"ddate");
  EXPECT_EQ(view_->DateColumnName(2), u"dsenddate");
  EXPECT_EQ(view_->DateColumnName(3), u"");
}

TEST(ViewWithItsPages, WithoutAFactoryThePagesArePlainPageBases) {
  FakeHost host;
  // Without a factory the view fills every index with a plain CViewPage; typeid on the
  // dereferenced page gives its dynamic type.
  CBrantleClientView view(&host);
  view.OnInitialUpdate();
  for (int i = 0; i < kViewPageCount; ++i) {
    ASSERT_NE(view.Page(i), nullptr) << i;
    EXPECT_EQ(typeid(*view.Page(i)), typeid(CViewPage)) << i;
  }
  EXPECT_EQ(view.CurrentIndex(), 0);
}

TEST(ViewWithItsPages, EachPageClassIsCreatedOnFirstUseAndShowsItsGrid) {
  FakeHost host;
  // CreateViewPage is the program's real factory, and show() lets isVisible reflect what the pages
  // show.
  CBrantleClientView view(&host, nullptr, CreateViewPage);
  view.OnInitialUpdate();
  view.show();
  EXPECT_NE(dynamic_cast<CQuickEntryPage*>(view.Page(0)), nullptr);
  EXPECT_NE(dynamic_cast<CDirectoryPage*>(view.Page(4)), nullptr);
  EXPECT_NE(dynamic_cast<CAwbListPage*>(view.Page(14)), nullptr);
  EXPECT_NE(dynamic_cast<CSimpleEntryPage*>(view.Page(15)), nullptr);
  std::vector<const std::type_info*> types;
  for (int i = 0; i < kViewPageCount; ++i) {
    CViewPage* page = view.Page(i);
    ASSERT_NE(page, nullptr) << i;
    types.push_back(&typeid(*page));
    EXPECT_EQ(page->created, i == 0) << i;
    // Each page's command makes it current and creates it on first use, so it has a grid after the
    // command.
    view.OnCommand(kPageCommands[static_cast<size_t>(i)]);
    EXPECT_EQ(view.CurrentPage(), page);
    ASSERT_NE(page->grid, nullptr) << i;
    // A page whose own window takes the grid's place shows that window.
    if (page->replacementChild != nullptr) {
      EXPECT_TRUE(page->replacementChild->isVisible()) << i;
    } else {
      EXPECT_TRUE(page->grid->isVisible()) << i;
      EXPECT_TRUE(page->countLabel->isVisible()) << i;
    }
    EXPECT_FALSE(page->countLabel->text().isEmpty()) << i;
    // The pages with a record list or a form on the left show it beside
    // their grid (page 0: the quick entry form, page 1: the full waybill form,
    // page 2: the record check form, page 3: the hand-over form, page 4: the
    // directory record form, pages 6 and 7: the import panels, page 14: the
    // master air waybill status panel, page 15: the streamlined entry form).
    const bool listBeside = i == 0 || i == 1 || i == 2 || i == 3 || i == 4 || i == 5 || i == 6 || i == 7 || i == 8 ||
                            i == 9 || i == 10 || i == 11 || i == 12 || i == 14 || i == 15 || i == 16;
    EXPECT_EQ(page->listOnly, listBeside ? 0 : 1) << i;
  }
  // Checks every pair, so that no two indexes get the same page class.
  for (int i = 0; i < kViewPageCount; ++i) {
    for (int j = i + 1; j < kViewPageCount; ++j) EXPECT_NE(*types[i], *types[j]) << i << " " << j;
  }
  // Shown again: the same window and grid, with what it held.
  CListGrid* grid = view.Page(6)->grid;
  grid->InsertRow(grid->RowCount());
  // Showing page 6 again must keep the same grid and the row added to it.
  view.ShowPage(6);
  EXPECT_EQ(view.Page(6)->grid, grid);
  EXPECT_EQ(grid->RowCount(), 1);
  // Page 16 was the last one shown in the loop, so moving to page 6 hides it.
  EXPECT_TRUE(view.Page(16)->isHidden());
}

}  // namespace
