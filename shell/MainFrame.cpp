/*
 * Builds the main window from built-in menu tables, a fixed list of toolbar ids and a seven-entry
 * indicator list for the status bar. Every menu item, toolbar button and shortcut runs
 * ExecuteCommand, which handles the frame's own commands and emits commandTriggered for the rest.
 * Menus and toolbar share one QAction per command in actions_, so one object carries each
 * command's enable and check state. A one-second timer drives the clock pane and the idle lock.
 * Locking disables and covers the frame, then runs the lock dialog through the replaceable modal
 * runner; unlocking restores the widgets' states and the earlier focus.
 */
#include "shell/MainFrame.h"

#include <cstdio>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include "common/LanguageTable.h"
#include "common/WideText.h"
#include "platform/ProgramEnding.h"
#include "platform/QtMessageBox.h"
#include "shell/PasswordChange.h"
#include "shell/PasswordChangeDlg.h"
#include "shell/ScreenLockDlg.h"

namespace {

// Passes the view's length explicitly, so the text needs no terminating null and may contain
// embedded nulls.
QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The menu as the program's resources define it: top-level captions and the
// captions of their commands before the language table replaces them.
struct MenuCommand {
  int id;
  // An '&' marks the mnemonic letter, and text after a tab is shown as the item's shortcut hint;
  // the real shortcuts are set separately in CreateMenus.
  const char* caption;
};
struct MenuResource {
  const char* caption;
  std::vector<MenuCommand> commands;
};

// A function-local static, built once on first call and shared by every later call.
const std::vector<MenuResource>& MenuResources() {
  static const std::vector<MenuResource> menus = {
      {"系统(&S)",
       {{32772, "保存(&S)\tCtrl+S F2"}, {32783, "删除(&X)"}, {32833, "打印机关联"},
        {57606, "打印设置..."}, {57665, "退出(&X)"}, {32849, "锁定(&L)"}}},
      {"管理(&M)",
       {{32813, "标签模板"}, {32815, "运单模板"}, {32814, "发票模板"},
        {32823, "设置本机电子秤参数"}, {32793, "设置常用提示输入"}, {32851, "修改密码"}}},
      {"操作(&O)",
       {{32837, "快录-快速创建快递运单记录"}, {32780, "补单-业务数据补全录入"},
        {32838, "发送-将快件发送到下家"}, {32778, "核单-已入系统快件记录核查"},
        {32836, "查看-查看业务记录单票信息"}, {32810, "结算-快件结算记录查询"},
        {32789, "名录-收/发件人资料管理"}, {32840, "换单-转单号批量导入"},
        {32841, "运转-快件运转信息批量导入"}, {32843, "收款-客户交款管理"},
        {32850, "简录-精简录入多件票运单记录"}, {32852, "调度-预录取件调度"}}},
      {"总单(&E)",
       {{32844, "装袋-创建及管理袋"}, {32845, "封袋-封口，打印标签"},
        {32846, "配载-将袋配载到总单"}, {32847, "查询-关联业务记录清单"},
        {32848, "审核-总单跟踪审核管理"}}},
      {"打印(&P)",
       {{32817, "打印标签(&L)"}, {32818, "打印面单(&T)"}, {32819, "打印形式发票(&P)"},
        {32820, "输出形式发票到文件(&F)"}}},
      {"信息(&Z)",
       {{32790, "信息查询(&F)\tF4"}, {32832, "报价查询(&P)"}, {32808, "刷新列表数据"},
        {32784, "整体拷贝"}, {32785, "整体粘贴"}, {32821, "打开Excel文件导入"},
        {32792, "报表文件导出"}, {32806, "将列表记录全部选中"}, {32839, "清空当前主列表(&D)"},
        {32842, "截取窗口"}}},
      {"查看(&V)", {{59392, "工具栏(&T)"}, {59393, "状态栏(&S)"}}},
      {"帮助(&H)", {{57664, "关于(&A)..."}, {32822, "打开公司网站"}}},
  };
  return menus;
}

// Toolbar 128: its buttons in order (the captions come from the language
// table by command id).
constexpr int kToolbarResource[] = {32822, 32782, 32790, 32808, 32772, 32783, 32784, 32785,
                                    32837, 32780, 32836, 32778, 32838, 32810, 32789, 32832,
                                    32821, 32792, 32817, 32818, 32819, 32806};

// Indexed by dayOfWeek() % 7, so Sunday sits at index 0.
const char* const kWeekdays[7] = {"Sun.", "Mon.", "Tue.", "Wed.", "Thur.", "Fri.", "Sat."};

}  // namespace

// ---- status bar ----

CStatusPane::CStatusPane(int indicatorId, const QString& resourceText, QWidget* parent)
    : QFrame(parent), indicatorId_(indicatorId), text_(resourceText) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  // Each pane is at least as wide as its resource text plus 8 pixels, so the sample strings in
  // CreateStatusBar fix the pane widths.
  setMinimumWidth(fontMetrics().horizontalAdvance(resourceText) + 8);
  setMinimumHeight(fontMetrics().height() + 4);
}

void CStatusPane::SetText(const QString& text) {
  text_ = text;
  update();
}

void CStatusPane::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  QRect area = contentsRect();
  // Only the colour pane chosen by CColorStatusBar::SetColorPane is owner-drawn: top-aligned in
  // its own colour, where the others are centred vertically in the palette's text colour.
  if (ownerDraw_) {
    painter.setPen(color_);
    painter.drawText(area.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     text_);
  } else {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area.adjusted(2, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
  }
}

CColorStatusBar::CColorStatusBar(QWidget* parent) : QStatusBar(parent) {}

bool CColorStatusBar::SetIndicators(const std::vector<Indicator>& indicators) {
  // Rebuilding deletes the previous panes first, so pointers returned by Pane() before this call
  // no longer point to live panes.
  for (CStatusPane* pane : panes_) {
    removeWidget(pane);
    delete pane;
  }
  panes_.clear();
  // Starts at 1 because entry 0 is QStatusBar's built-in message area, which gets no widget; pane
  // index n therefore lives in panes_[n - 1].
  for (size_t i = 1; i < indicators.size(); ++i) {
    auto* pane = new CStatusPane(indicators[i].id, indicators[i].resourceText, this);
    addPermanentWidget(pane);
    panes_.push_back(pane);
  }
  return true;
}

CStatusPane* CColorStatusBar::Pane(int index) const {
  // Index 0, negative and too-large indices all give null, so callers can pass the -1 of a failed
  // PaneIndexOf without checking it.
  if (index < 1 || index > static_cast<int>(panes_.size())) return nullptr;
  return panes_[static_cast<size_t>(index - 1)];
}

// Returns the 1-based pane index, or -1 when no pane has that id.
int CColorStatusBar::PaneIndexOf(int indicatorId) const {
  for (size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i]->IndicatorId() == indicatorId) return static_cast<int>(i) + 1;
  return -1;
}

QString CColorStatusBar::PaneText(int index) const {
  // Index 0 reads and writes the bar's temporary message rather than a pane.
  if (index == 0) return currentMessage();
  CStatusPane* pane = Pane(index);
  return pane ? pane->Text() : QString();
}

void CColorStatusBar::SetPaneText(int index, const QString& text) {
  if (index == 0) {
    showMessage(text);
  } else if (CStatusPane* pane = Pane(index)) {
    pane->SetText(text);
  }
}

void CColorStatusBar::SetColorPane(int index) {
  // The previous colour pane goes back to normal drawing before the new one is chosen; if the new
  // index is out of range, nothing is drawn in colour but the index is still kept.
  if (CStatusPane* old = Pane(colorPane_)) old->SetOwnerDraw(false);
  colorPane_ = index;
  if (CStatusPane* pane = Pane(colorPane_)) {
    pane->SetOwnerDraw(true);
    pane->SetTextColor(color_);
    pane->SetText(colorText_);
  }
}

// The text and colour are stored even when no colour pane exists, so a later SetColorPane shows
// them.
void CColorStatusBar::SetPaneTextColor(const QString& text, const QColor& color) {
  colorText_ = text;
  color_ = color;
  if (CStatusPane* pane = Pane(colorPane_)) {
    pane->SetTextColor(color_);
    pane->SetText(colorText_);
  }
}

// ---- frame ----

CMainFrame::CMainFrame(CServerLink& link, std::unique_ptr<FrameClock> clock, QWidget* parent)
    : QMainWindow(parent), link_(link), clock_(std::move(clock)) {
  // The frame always has a clock after this line; OnTimer calls it without a null check.
  if (!clock_) clock_ = std::make_unique<SystemFrameClock>();
  // Once the program's loop has ended, a lock still up is not shown again.
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { programEnding_ = true; });
  // The default runner enters a real modal loop; replacing it lets the lock and password dialogs
  // be answered without one.
  modalRunner_ = [](QDialog& dialog) { return dialog.exec(); };
  // Menus come first: CreateToolBar reuses their actions, and CreateStatusBar's RefreshStatusPane
  // needs statusBar_ before it is used.
  CreateMenus();
  CreateToolBar();
  CreateStatusBar();
  lockDialog_ = std::make_unique<CScreenLockDlg>(link_, this);
  // A child of the frame, kept hidden until CoverForLock shows it over the whole window.
  lockCover_ = new QWidget(this);
  lockCover_->setObjectName("lockCover");
  lockCover_->setAutoFillBackground(true);
  QPalette coverPalette = lockCover_->palette();
  coverPalette.setColor(QPalette::Window, QColor(64, 64, 64));
  lockCover_->setPalette(coverPalette);
  lockCover_->hide();
  connect(&timer_, &QTimer::timeout, this, &CMainFrame::OnTimer);
  // Ticks every second even while locked, which is what lets OnTimer bring a closed lock dialog
  // back up.
  timer_.start(1000);
  // The toolbar buttons follow their commands' states while the program is
  // idle.
  connect(&commandUiTimer_, &QTimer::timeout, this, [this] { UpdateCommandUi(); });
  commandUiTimer_.start(250);
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::AddCommand(int commandId, const QString& caption) {
  auto* action = new QAction(caption, this);
  action->setData(commandId);
  // The id is captured by value, so each action runs its own command whichever menu or toolbar
  // triggers it.
  connect(action, &QAction::triggered, this, [this, commandId] { ExecuteCommand(commandId); });
  // A repeated id would replace the map entry, leaving the earlier action in its menu but no
  // longer found by CommandAction.
  actions_[commandId] = action;
  return action;
}

void CMainFrame::CreateMenus() {
  for (const MenuResource& resource : MenuResources()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(resource.caption));
    for (const MenuCommand& command : resource.commands)
      menu->addAction(AddCommand(command.id, QString::fromUtf8(command.caption)));
    // The items take their enable and check states when the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      for (QAction* action : menu->actions()) UpdateCommandUi(action->data().toInt(), action);
    });
  }
  // Both start checked because the toolbar and status bar are visible when the frame is built;
  // ExecuteCommand keeps the check in step on each toggle.
  for (int id : {kCmdViewToolbar, kCmdViewStatusBar}) {
    QAction* action = CommandAction(id);
    action->setCheckable(true);
    action->setChecked(true);
  }
  // Accelerators: save, query, and the print command, which has no menu item.
  CommandAction(32772)->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::Key_F2)});
  // A held key saves once: its repeated presses do not save again.
  CommandAction(32772)->setAutoRepeat(false);
  CommandAction(32790)->setShortcut(QKeySequence(Qt::Key_F4));
  // Added to the window itself so that Ctrl+P works with no menu item or toolbar button to hold
  // the action.
  QAction* print = AddCommand(kCmdFilePrint, QString());
  print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  addAction(print);
}

void CMainFrame::UpdateCommandUi(int commandId, QAction* action) {
  // A refused command is skipped, so the updater can never re-enable the item that RefuseCommand
  // switched off.
  if (!commandUiUpdater_ || action == nullptr || IsCommandRefused(commandId)) return;
  commandUiUpdater_(commandId, action);
}

void CMainFrame::UpdateCommandUi() {
  // Walks every registered command, including those not shown in any menu, such as the print
  // command.
  for (const auto& [commandId, action] : actions_) UpdateCommandUi(commandId, action);
}

void CMainFrame::CreateToolBar() {
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("toolBar");
  toolBar_->setMovable(true);
  toolBar_->setFloatable(true);
  // With a text-only style, each button shows the action's icon text, the shortened caption set
  // below, while the tooltip and status tip keep the full caption.
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolBar_->setIconSize(QSize(16, 15));
  const CLanguageTable& language = AppLanguage();
  for (int32_t id : kToolbarResource) {
    QAction* action = CommandAction(id);
    // Toolbar ids that no menu lists get their own action, so they still reach ExecuteCommand.
    if (!action) action = AddCommand(id, QString());
    std::u16string caption = language.CommandText(id);
    action->setIconText(Q(ToolbarCaption(caption)));
    action->setToolTip(Q(caption));
    action->setStatusTip(Q(caption));
    toolBar_->addAction(action);
  }
  // Equal buttons, wide enough for the widest caption.
  QSize size;
  // Two passes: the first finds the largest size hint across all buttons, the second gives every
  // button exactly that size.
  for (QAction* action : toolBar_->actions())
    if (QWidget* button = toolBar_->widgetForAction(action))
      size = size.expandedTo(button->sizeHint());
  for (QAction* action : toolBar_->actions())
    if (QWidget* button = toolBar_->widgetForAction(action)) button->setFixedSize(size);
  addToolBar(Qt::TopToolBarArea, toolBar_);
}

void CMainFrame::CreateStatusBar() {
  statusBar_ = new CColorStatusBar(this);
  statusBar_->setObjectName("statusBar");
  statusBar_->SetIndicators({
      {0, QString()},
      {kIndicatorOperation,
       QStringLiteral("当前操作：-----系统用户验证登入 (28)................................")},
      {kIndicatorClock, QStringLiteral("0000.00.00 00:00:00-00000")},
      {57638, QStringLiteral("100%")},
      // The lock-key indicators: the state of these keys is not known here,
      // so they show as off (empty).
      {59137, QStringLiteral("大写")},
      {59138, QStringLiteral("数字")},
      {59139, QStringLiteral("滚动")},
  });
  // Panes 4 to 6 are the three key indicators; only their sample text sized them, and they are
  // then shown empty.
  for (int index : {4, 5, 6}) statusBar_->SetPaneText(index, QString());
  // Pane 1 is the current-operation pane, drawn in operationColor_ by RefreshStatusPane.
  statusBar_->SetColorPane(1);
  setStatusBar(statusBar_);
  RefreshStatusPane();
}

QAction* CMainFrame::CommandAction(int commandId) const {
  auto it = actions_.find(commandId);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* CMainFrame::TopMenu(int position) const {
  QList<QAction*> tops = menuBar()->actions();
  if (position < 0 || position >= tops.size()) return nullptr;
  // Positions follow the menu bar's current actions, so they shift if top-level menus are added or
  // removed.
  return tops[position]->menu();
}

void CMainFrame::RefuseCommand(int commandId) {
  refused_.insert(commandId);
  // The id stays refused even without an action, so an action created later is still blocked by
  // ExecuteCommand.
  if (QAction* action = CommandAction(commandId)) action->setEnabled(false);
}

void CMainFrame::ExecuteCommand(int commandId) {
  // While locked only the unlock box is served.
  if (IsCommandRefused(commandId) || locked_) return;
  switch (commandId) {
    case kCmdCaptureWindow:
      OnToggleCapture();
      break;
    case kCmdLock:
      OnLock();
      break;
    case kCmdChangePassword:
      OnChangePassword();
      break;
    case kCmdViewToolbar:
      // Toggles from the current visibility and then reads it back, so the check mark follows what
      // is actually shown.
      toolBar_->setVisible(!toolBar_->isVisible());
      CommandAction(kCmdViewToolbar)->setChecked(toolBar_->isVisible());
      break;
    case kCmdViewStatusBar:
      statusBar_->setVisible(!statusBar_->isVisible());
      CommandAction(kCmdViewStatusBar)->setChecked(statusBar_->isVisible());
      break;
    case kCmdAppExit:
      // Exit only asks the window to close; whether the program then ends is left to the close
      // handling and the application.
      close();
      break;
    default:
      emit commandTriggered(commandId);
      break;
  }
}

QString CMainFrame::ClockText(const QDateTime& time) {
  QDate date = time.date();
  QTime clock = time.time();
  char text[64];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d %s", date.year(), date.month(),
                date.day(), clock.hour(), clock.minute(), clock.second(),
                kWeekdays[date.dayOfWeek() % 7]);
  return QString::fromLatin1(text);
}

std::u16string CMainFrame::ToolbarCaption(std::u16string_view text) {
  // Cut by UTF-16 code units, not by measured width: a caption measuring more than 6 keeps only
  // its first 4 code units.
  if (MeasureDisplayWidthW(text) > 6) return std::u16string(text.substr(0, 4));
  return std::u16string(text);
}

void CMainFrame::OnTimer() {
  ++tickCount_;
  if (locked_) {
    // A lock whose close answer did not end the program comes up again.
    if (!lockShown_ && !programEnding_) RunLockDialog();
    return;
  }
  const uint64_t lastInput = clock_->LastInputTick();
  // Once the idle time reaches autoLockMs_ (900000 ms, 15 minutes, by default), the clock pane is
  // not updated on that tick.
  if (IdleMilliseconds(clock_->TickCount(), lastInput) >= autoLockMs_) {
    OnLock();
    return;
  }
  int pane = statusBar_->PaneIndexOf(kIndicatorClock);
  statusBar_->SetPaneText(pane, ClockText(clock_->Now()));
  // repaint() draws the pane at once instead of waiting for a later paint event as update() would.
  if (CStatusPane* clockPane = statusBar_->Pane(pane)) clockPane->repaint();
}

void CMainFrame::OnLock() {
  if (locked_) return;
  locked_ = true;
  // Read before covering, because disabling and hiding the widgets moves the focus away and clears
  // the selection.
  focusBeforeLock_ = QApplication::focusWidget();
  // A scan box keeps its number selected, so that the next scan replaces
  // it; covering the page takes the selection away with the focus.
  auto* box = qobject_cast<QLineEdit*>(focusBeforeLock_.data());
  selectionBeforeLock_ = box != nullptr ? box->selectionStart() : -1;
  // Stores the selection length; RestoreFocusAfterLock reselects that many characters from the
  // stored start.
  selectedBeforeLock_ = box != nullptr ? static_cast<int>(box->selectedText().size()) : 0;
  CoverForLock(true);
  RunLockDialog();
}

void CMainFrame::RunLockDialog() {
  // Set for the whole time the modal runner is inside its loop; OnTimer reads it to avoid starting
  // the dialog again.
  lockShown_ = true;
  const int result = modalRunner_(*lockDialog_);
  lockShown_ = false;
  // Any other answer leaves the frame covered and locked, and the next timer tick runs the dialog
  // again.
  if (result == kLockUnlocked) {
    CoverForLock(false);
    locked_ = false;
    RestoreFocusAfterLock();
    return;
  }
  // Only the password uncovers the program.  The close answer ends it
  // wherever it waits: the windows it waits in (a question, the scan
  // station) end first, as cancelled, then the program quits.  Should it
  // still run at the next tick, the lock comes up again.
  if (result == kLockCloseProgram) {
    // From here on the interrupted work stores nothing more: its questions
    // get their safe answers and its loops stop at their next item.
    platform::SetProgramEnding(true);
    EndModalLoops();
    emit quitRequested();
  }
}

void CMainFrame::EndModalLoops() {
  // Collected first, and held by QPointer, because answering one dialog may close or delete others
  // while the list is walked.
  QList<QPointer<QDialog>> open;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog != nullptr && dialog != lockDialog_.get() && dialog->isVisible() &&
        dialog->isModal())
      open.append(dialog);
  }
  for (const QPointer<QDialog>& dialog : open) {
    if (dialog.isNull()) continue;
    // A question is answered with the button that agrees to nothing:
    // Cancel, else No (a Yes/No box ignores its close), else Abort.
    if (auto* box = qobject_cast<QMessageBox*>(dialog.data())) {
      if (QAbstractButton* refuse = platform::RefusingButton(*box)) {
        refuse->click();
        continue;
      }
    }
    // QDialog's own done(): a window whose cancel does nothing (the scan
    // station) ends all the same.
    if (dialog->isVisible()) dialog->QDialog::done(QDialog::Rejected);
  }
}

void CMainFrame::RestoreFocusAfterLock() {
  QWidget* const kept = focusBeforeLock_.data();
  QWidget* target = kept;
  // Cleared at once, so a second restore finds no stored field and falls back to the page's first
  // field.
  focusBeforeLock_.clear();
  if (target == nullptr || !target->isVisible() || !target->isEnabled()) {
    // The field that had the focus is gone: the page's first field.
    target = nullptr;
    if (QWidget* central = centralWidget()) {
      // Follows the focus chain from the central widget until it comes back round to it, taking
      // the first visible, enabled descendant that accepts Tab focus.
      for (QWidget* w = central->nextInFocusChain(); w != central; w = w->nextInFocusChain()) {
        if (central->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) != 0) {
          target = w;
          break;
        }
      }
    }
  }
  if (target == nullptr) return;
  target->setFocus(Qt::OtherFocusReason);
  auto* box = qobject_cast<QLineEdit*>(target);
  // The selection is restored only on the same text box that had it; a fallback field keeps its
  // own.
  if (box != nullptr && target == kept && selectionBeforeLock_ >= 0)
    box->setSelection(selectionBeforeLock_, selectedBeforeLock_);
}

void CMainFrame::CoverForLock(bool on) {
  if (on) {
    // Only the last lock's states are kept; they are cleared again once restored.
    covered_.clear();
    for (QWidget* widget : {static_cast<QWidget*>(menuBar()), static_cast<QWidget*>(toolBar_),
                            centralWidget(), static_cast<QWidget*>(statusBar_)}) {
      if (widget == nullptr) continue;
      // Records the state before any change, so unlocking restores widgets that were already
      // hidden or disabled exactly as they were.
      covered_.push_back({widget, widget->isHidden(), widget->isEnabled()});
      widget->setEnabled(false);
    }
    // The pages hold the customer data: they are not drawn at all.
    if (QWidget* central = centralWidget()) central->hide();
    // Sized to the whole frame and raised above its siblings; resizeEvent keeps the size in step
    // while locked.
    lockCover_->setGeometry(rect());
    lockCover_->raise();
    lockCover_->show();
    return;
  }
  lockCover_->hide();
  for (const CoveredWidget& entry : covered_) {
    if (entry.widget.isNull()) continue;
    entry.widget->setEnabled(entry.wasEnabled);
    // QPointer entries whose widget was deleted during the lock are skipped above.
    entry.widget->setHidden(entry.wasHidden);
  }
  covered_.clear();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Runs even while unlocked, so the hidden cover already has the right size when it is next
  // shown.
  lockCover_->setGeometry(rect());
}

void CMainFrame::OnChangePassword() {
  CPasswordChangeDlg dialog(strongPasswords_, this);
  // Any result other than Accepted, including a closed dialog, leaves the password unchanged.
  if (modalRunner_(dialog) != QDialog::Accepted) return;
  ChangePasswordOnServer(link_, dialog.NewPassword());
}

// Pages 0, 1 and 3 map to kinds 3, 4 and 5; page 2 and any other index give -1.
int CMainFrame::CaptureKindForPage(int pageIndex) {
  switch (pageIndex) {
    case 0:
      return 3;
    case 1:
      return 4;
    case 3:
      return 5;
    default:
      return -1;
  }
}

void CMainFrame::NotifyPageShown(int pageIndex) {
  if (captureWindow_) captureWindow_->SetCaptureKind(CaptureKindForPage(pageIndex));
}

QWidget* CMainFrame::VisibleCaptureWindow() const {
  if (!captureWindow_ || !captureWindow_->IsShown()) return nullptr;
  // dynamic_cast gives null when the camera object is not also a QWidget.
  return dynamic_cast<QWidget*>(captureWindow_.get());
}

void CMainFrame::OnToggleCapture() {
  if (!captureWindow_) {
    if (!captureFactory_) return;
    QRect screen(0, 0, 1024, 768);
    if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->geometry();
    // Placed 10 pixels in from the right edge (330 wide at width - 340) and near the vertical
    // middle; on the 1024x768 fallback screen it lands at x 684, y 244.
    QRect place(screen.x() + screen.width() - 340, screen.y() + screen.height() / 2 - 140, 330,
                288);
    captureWindow_ = captureFactory_(this, place);
    if (!captureWindow_) return;
  }
  if (!captureWindow_->HasCaptureWindow()) {
    // A factory result without a camera is thrown away, so the next toggle asks the factory again.
    captureWindow_.reset();
    return;
  }
  if (captureWindow_->IsShown()) {
    captureWindow_->StopPreviewAndHide();
  } else {
    // Sets the camera kind for the current page before showing, so the preview starts in the right
    // kind; with no page source it gets -1.
    NotifyPageShown(currentPage_ ? currentPage_() : -1);
    captureWindow_->ShowAndStartPreview();
  }
}

void CMainFrame::SetCurrentOperation(std::u16string_view text, const QColor& color) {
  operationText_ = Q(text);
  operationColor_ = color;
  RefreshStatusPane();
}

void CMainFrame::RefreshStatusPane() {
  // The operation text always goes to the colour pane, whichever index SetColorPane last chose.
  statusBar_->SetPaneTextColor(operationText_, operationColor_);
  statusBar_->update();
}

// The window argument is not used; the text goes to the application's clipboard.
bool CMainFrame::SetClipboardText(QWidget* /*window*/, std::u16string_view text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(Q(text));
  return true;
}
