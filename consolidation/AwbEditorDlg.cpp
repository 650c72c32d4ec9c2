/*
 * Builds and runs the air waybill editing form: a grid of captions and fields, fee rows, note
 * boxes and a template export bar, with bag lists added below. Field values move between the
 * widgets and editor_.header through ReadFields and ShowFields, and most actions run in the same
 * order: read the form, let editor_ change the header, show it again, then refresh the flags and
 * the fee sum. Many blue link captions fill their field with the date, a common prompt, a supplier
 * or a flight's shipper. An event filter on every child widget turns F2/F3/Delete, Ctrl+S/D/G,
 * Ctrl+1..9 and Enter/Up/Down into form commands and focus moves. InitForm must run after
 * construction to load reference data and reset the form.
 */
#include "consolidation/AwbEditorDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/GbkText.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "print/TemplateChoice.h"
#include "refdata/AirlineTable.h"
#include "refdata/SqlRunner.h"
#include "server/ServerLink.h"
#include "ui/LinkLabel.h"
#include "ui/ViewHost.h"
#include "ui/ViewPage.h"

namespace {

// Captions whose ids this form shares with other screens carry ids of its
// own (the airline, the AWB number, the consignee account).
constexpr int32_t kCaptionAirline = 702010;
constexpr int32_t kCaptionAwb = 702011;
constexpr int32_t kCaptionReceiver = 702020;

// maxChars limits the text in UTF-16 units, as QLineEdit counts them, not in bytes.
QLineEdit* NewEdit(QWidget* parent, int maxChars) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(maxChars);
  return edit;
}

QString Q(std::u16string_view text) { return platform::ToQString(text); }
std::u16string U(const QString& text) { return platform::FromQString(text); }

}  // namespace

// Only the widgets are built here; reference data, templates and the first Clear wait for
// InitForm.
CAwbEditorDlg::CAwbEditorDlg(QWidget* parent, awb::EditorServices services)
    : QWidget(parent), editor_(std::move(services)) {
  Build();
}

CAwbEditorDlg::~CAwbEditorDlg() = default;

std::u16string CAwbEditorDlg::Text(int32_t id) const { return AppLanguage().Text(id); }

// Lays every widget into an eight-column grid, with captions in even columns and fields in odd
// ones. It then wires the link captions and keys, and installs the event filter on every child
// that exists at the end.
void CAwbEditorDlg::Build() {
  // A caption keeps its whole text however the grid is squeezed.
  auto caption = [this](int32_t id) {
    auto* label = new QLabel(Q(Text(id)), this);
    label->setMinimumWidth(label->sizeHint().width());
    return label;
  };
  // Link captions are blue with a hand cursor and emit clicked; each is wired to its action at the
  // end of Build.
  auto link = [this](int32_t id) {
    auto* label = new CLinkLabel(Q(Text(id)), this);
    label->SetTextColor(QColor(0, 0, 192)).SetLinkCursor(HandCursor());
    return label;
  };
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  int row = 0;
  // Puts a caption in grid column column*2 and its field in column*2+1 of the current row; for
  // example, column 3 uses grid columns 6 and 7.
  auto pair = [&](QWidget* label, QWidget* field, int column, int span = 1) {
    grid->addWidget(label, row, column * 2, Qt::AlignRight);
    grid->addWidget(field, row, column * 2 + 1, 1, span);
  };

  stateLabel = new QLabel(this);
  // The state text spans the first caption and field columns of the top row; ApplyFlags sets its
  // text and colour.
  grid->addWidget(stateLabel, row, 0, 1, 2);
  // A text combo of 15 characters: an airline that is empty or not in the
  // list (a disabled one) shows as stored and a save keeps it.
  airlineCombo = new QComboBox(this);
  airlineCombo->setEditable(true);
  airlineCombo->setInsertPolicy(QComboBox::NoInsert);
  airlineCombo->lineEdit()->setMaxLength(15);
  airlineCombo->setMinimumContentsLength(8);
  pair(caption(kCaptionAirline), airlineCombo, 1);
  prefixLabel = new QLabel(QStringLiteral("888-"), this);
  // The prefix label is sized for a five-character prefix, so a longer prefix from the editor does
  // not shift the number box.
  prefixLabel->setMinimumWidth(prefixLabel->fontMetrics().horizontalAdvance(QStringLiteral("8888-")));
  numberEdit = NewEdit(this, 30);
  auto* numberBox = new QHBoxLayout;
  numberBox->setSpacing(2);
  numberBox->addWidget(prefixLabel);
  numberBox->addWidget(numberEdit, 1);
  // The AWB number is a box layout rather than one widget, so it is placed by hand in columns 4
  // and 5 instead of through pair.
  grid->addWidget(caption(kCaptionAwb), row, 4, Qt::AlignRight);
  grid->addLayout(numberBox, row, 5);
  importRadio = new QRadioButton(Q(Text(410012)), this);
  exportRadio = new QRadioButton(Q(Text(410013)), this);
  auto* types = new QButtonGroup(this);
  // The button ids 0 and 1 match the header's ntype values that ReadFields and ShowFields use (1
  // means export).
  types->addButton(importRadio, 0);
  types->addButton(exportRadio, 1);
  auto* typeBox = new QHBoxLayout;
  typeBox->addWidget(importRadio);
  typeBox->addWidget(exportRadio);
  grid->addLayout(typeBox, row, 6, 1, 2);

  ++row;
  flightEdit = NewEdit(this, 15);
  flightDateCaption = link(410018);
  flightDateEdit = NewEdit(this, 20);
  airportEdit = NewEdit(this, 7);
  receiverEdit = NewEdit(this, 15);
  pair(caption(410017), flightEdit, 0);
  pair(flightDateCaption, flightDateEdit, 1);
  pair(caption(410019), airportEdit, 2);
  pair(caption(kCaptionReceiver), receiverEdit, 3);

  ++row;
  flight2Edit = NewEdit(this, 15);
  // The second flight has its own date link, wired to flightDate2Edit below.
  CLinkLabel* flightDate2Caption = link(410018);
  flightDate2Edit = NewEdit(this, 20);
  airport2Edit = NewEdit(this, 7);
  agentEdit = NewEdit(this, 30);
  pair(caption(410021), flight2Edit, 0);
  pair(flightDate2Caption, flightDate2Edit, 1);
  pair(caption(410019), airport2Edit, 2);
  pair(caption(410022), agentEdit, 3);

  ++row;
  fromEdit = NewEdit(this, 63);
  desEdit = NewEdit(this, 63);
  etdCaption = link(702030);
  etdEdit = NewEdit(this, 20);
  CLinkLabel* etaCaption = link(702031);
  etaEdit = NewEdit(this, 20);
  pair(caption(410023), fromEdit, 0);
  pair(caption(410024), desEdit, 1);
  pair(etdCaption, etdEdit, 2);
  pair(etaCaption, etaEdit, 3);

  ++row;
  weightCaption = link(410025);
  weightEdit = NewEdit(this, 12);
  pieceLabel = new QLabel(QStringLiteral("0"), this);
  // Sized for "/99999", the widest piece count ApplyFlags is expected to write after a load.
  pieceLabel->setMinimumWidth(pieceLabel->fontMetrics().horizontalAdvance(QStringLiteral("/99999")));
  auto* weightBox = new QHBoxLayout;
  weightBox->setSpacing(2);
  weightBox->addWidget(weightEdit, 1);
  weightBox->addWidget(new QLabel(QStringLiteral("kg"), this));
  weightBox->addWidget(pieceLabel);
  grid->addWidget(weightCaption, row, 0, Qt::AlignRight);
  grid->addLayout(weightBox, row, 1);
  grossEdit = NewEdit(this, 12);
  sizeEdit = NewEdit(this, 30);
  CLinkLabel* packingCaption = link(410028);
  packingEdit = NewEdit(this, 30);
  pair(caption(410026), grossEdit, 1);
  pair(caption(410027), sizeEdit, 2);
  pair(packingCaption, packingEdit, 3);

  ++row;
  CLinkLabel* markCaption = link(360025);
  markEdit = NewEdit(this, 15);
  itemsEdit = NewEdit(this, 9);
  sendWayCombo = new QComboBox(this);
  // Four send-way entries; the chosen index is stored as the header's nsendway.
  for (int32_t id = 20530; id <= 20533; ++id) sendWayCombo->addItem(Q(Text(id)));
  quoteKindCombo = new QComboBox(this);
  // Seven quote kinds from 'A' to 'G'; the index is stored as nptype, so 'C' is saved as 2.
  for (char c = 'A'; c <= 'G'; ++c) quoteKindCombo->addItem(QString(QChar(c)));
  pair(markCaption, markEdit, 0);
  pair(caption(410029), itemsEdit, 1);
  pair(caption(410030), sendWayCombo, 2);
  pair(caption(410031), quoteKindCombo, 3);

  ++row;
  CLinkLabel* payWayCaption = link(410032);
  payWayEdit = NewEdit(this, 15);
  CLinkLabel* goodsCodeCaption = link(410040);
  goodsCodeEdit = NewEdit(this, 7);
  phoneEdit = NewEdit(this, 30);
  brokerCaption = link(410043);
  brokerEdit = NewEdit(this, 63);
  pair(payWayCaption, payWayEdit, 0);
  pair(goodsCodeCaption, goodsCodeEdit, 1);
  pair(caption(410042), phoneEdit, 2);
  pair(brokerCaption, brokerEdit, 3);

  ++row;
  goodsCaption = link(410041);
  goodsEdit = NewEdit(this, 255);
  // The goods field spans grid columns 1 to 5, so the payment note at column 3 takes columns 6 and
  // 7 of the same row.
  pair(goodsCaption, goodsEdit, 0, 5);
  CLinkLabel* payNoteCaption = link(410047);
  payNoteEdit = NewEdit(this, 63);
  pair(payNoteCaption, payNoteEdit, 3);

  ++row;
  customsCodeEdit = NewEdit(this, 3);
  transportEdit = NewEdit(this, 15);
  tradeEdit = NewEdit(this, 15);
  CLinkLabel* declDateCaption = link(410049);
  declDateEdit = NewEdit(this, 20);
  pair(caption(410050), customsCodeEdit, 0);
  pair(caption(410051), transportEdit, 1);
  pair(caption(410052), tradeEdit, 2);
  pair(declDateCaption, declDateEdit, 3);

  ++row;
  declNoEdit = NewEdit(this, 30);
  pair(caption(410048), declNoEdit, 0);

  ++row;
  shipperCaption = link(410053);
  shipperNameEdit = NewEdit(this, 63);
  shipperAddrEdit = NewEdit(this, 126);
  shipperPhoneEdit = NewEdit(this, 22);
  shipperPostEdit = NewEdit(this, 15);
  pair(shipperCaption, shipperNameEdit, 0);
  pair(caption(410054), shipperAddrEdit, 1);
  pair(caption(410055), shipperPhoneEdit, 2);
  pair(caption(410056), shipperPostEdit, 3);

  // The fees on the left, the three notes on the right.
  ++row;
  auto* fees = new QGridLayout;
  fees->setVerticalSpacing(3);
  // Column headings above the supplier and amount columns; row 0 of the fee grid holds no caption.
  fees->addWidget(new QLabel(Q(Text(410033)), this), 0, 1);
  fees->addWidget(new QLabel(Q(Text(410034)), this), 0, 2);
  static const int32_t kFeeCaptions[awb::kFeeCount] = {410035, 410036, 410037, 410038, 410039};
  for (int i = 0; i < awb::kFeeCount; ++i) {
    const size_t f = static_cast<size_t>(i);
    feeCaptions[f] = link(kFeeCaptions[i]);
    supplierEdits[f] = NewEdit(this, 63);
    // Supplier names are only shown here; PickSupplier stores the id in the header and
    // ShowSupplierName fills the box.
    supplierEdits[f]->setReadOnly(true);
    supplierEdits[f]->setFocusPolicy(Qt::NoFocus);
    amountEdits[f] = NewEdit(this, 14);
    fees->addWidget(feeCaptions[f], i + 1, 0, Qt::AlignRight);
    fees->addWidget(supplierEdits[f], i + 1, 1);
    fees->addWidget(amountEdits[f], i + 1, 2);
  }
  sumLabel = new QLabel(QStringLiteral("Σ"), this);
  // The sum sits under the amount column, one row below the last fee.
  fees->addWidget(sumLabel, awb::kFeeCount + 1, 2);
  grid->addLayout(fees, row, 0, 1, 4);
  auto* notes = new QGridLayout;
  memoCaption = link(410044);
  memoEdit = new QPlainTextEdit(this);
  CLinkLabel* transNoteCaption = link(410045);
  transNoteEdit = new QPlainTextEdit(this);
  otherChargeEdit = new QPlainTextEdit(this);
  notes->addWidget(memoCaption, 0, 0, Qt::AlignRight | Qt::AlignTop);
  notes->addWidget(memoEdit, 0, 1);
  notes->addWidget(transNoteCaption, 1, 0, Qt::AlignRight | Qt::AlignTop);
  notes->addWidget(transNoteEdit, 1, 1);
  notes->addWidget(new QLabel(Q(Text(410046)), this), 2, 0, Qt::AlignRight | Qt::AlignTop);
  notes->addWidget(otherChargeEdit, 2, 1);
  for (QPlainTextEdit* e : {memoEdit, transNoteEdit, otherChargeEdit}) {
    // Tab leaves the note box instead of inserting a tab, and each box is fixed at about three
    // lines high.
    e->setTabChangesFocus(true);
    e->setFixedHeight(44);
  }
  grid->addLayout(notes, row, 4, 1, 4);

  ++row;
  attachmentsCaption = link(410057);
  // Hidden until ApplyFlags finds a loaded AWB and the attachments right.
  attachmentsCaption->hide();
  templateCombo = new QComboBox(this);
  templateCombo->setEditable(true);
  templateCombo->setMinimumContentsLength(12);
  templateCombo->lineEdit()->setMaxLength(30);
  exportButton = new QPushButton(Q(Text(410014)), this);
  // Without auto-default, Enter in a field does not press the export button; the event filter
  // handles Enter instead.
  exportButton->setAutoDefault(false);
  openFileCheck = new QCheckBox(Q(Text(410015)), this);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(attachmentsCaption);
  bottom->addStretch(1);
  bottom->addWidget(templateCombo);
  bottom->addWidget(exportButton);
  bottom->addWidget(openFileCheck);
  grid->addLayout(bottom, row, 0, 1, 8);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(4, 4, 4, 4);
  auto* heading = new QLabel(Q(Text(410016)), this);
  frame->addWidget(heading);
  frame->addLayout(grid);
  BuildBagLists(frame);
  specialNumberEdit = specialEdit;  // the manifest filters on the bag list's special-control number
  // Only the field columns 1, 3, 5 and 7 stretch, so captions keep their size as the form widens.
  for (int c = 1; c < 8; c += 2) grid->setColumnStretch(c, 1);

  // Actions.
  connect(airlineCombo, &QComboBox::activated, this, &CAwbEditorDlg::OnAirlineChosen);
  connect(flightEdit, &QLineEdit::textEdited, this, [this] { OnFlightEdited(); });
  for (CLinkLabel* l : {flightDateCaption, flightDate2Caption, etdCaption, etaCaption, declDateCaption}) {
    // Maps each date link to its own box; any link not matched earlier falls through to the
    // declaration date box.
    QLineEdit* target = l == flightDateCaption    ? flightDateEdit
                        : l == flightDate2Caption ? flightDate2Edit
                        : l == etdCaption         ? etdEdit
                        : l == etaCaption         ? etaEdit
                                                  : declDateEdit;
    connect(l, &CLinkLabel::clicked, this, [this, target] { PutToday(target); });
  }
  const std::pair<CLinkLabel*, QLineEdit*> prompts[] = {
      {brokerCaption, brokerEdit}, {goodsCodeCaption, goodsCodeEdit}, {markCaption, markEdit},
      {packingCaption, packingEdit}, {payNoteCaption, payNoteEdit}, {payWayCaption, payWayEdit}};
  for (const auto& [l, target] : prompts) {
    // The structured binding is copied into a plain variable, because C++17 lambdas cannot capture
    // a structured binding.
    QLineEdit* t = target;
    connect(l, &CLinkLabel::clicked, this, [this, t] { PutPrompt(t); });
  }
  connect(goodsCaption, &CLinkLabel::clicked, this, [this] { AppendPrompt(goodsEdit); });
  connect(memoCaption, &CLinkLabel::clicked, this, [this] { AppendPromptLine(memoEdit); });
  connect(transNoteCaption, &CLinkLabel::clicked, this, [this] { AppendPromptLine(transNoteEdit); });
  for (int i = 0; i < awb::kFeeCount; ++i) {
    connect(feeCaptions[static_cast<size_t>(i)], &CLinkLabel::clicked, this, [this, i] { PickSupplier(i); });
    // Any change to a fee amount refreshes the sum, except while a load or ShowFields fills the
    // boxes; those callers sum once at the end.
    connect(amountEdits[static_cast<size_t>(i)], &QLineEdit::textChanged, this, [this] {
      if (!editor_.loading && !filling_) SumAmounts();
    });
  }
  connect(shipperCaption, &CLinkLabel::clicked, this, [this] { TakeShipperOfFlight(); });
  connect(weightCaption, &CLinkLabel::clicked, this, [this] { TakeParcelWeight(); });
  connect(attachmentsCaption, &CLinkLabel::clicked, this, [this] { OpenAttachments(); });
  connect(exportButton, &QPushButton::clicked, this, [this] { ExportTemplate(); });
  // A number box the check refuses takes the focus, its text selected.
  editor_.numberRefused = [this](int box) {
    // The box numbers follow this order: 0 weight, 1 gross, 2 items, 3 to 7 the five fee amounts.
    QLineEdit* const boxes[awb::kNumberBoxCount] = {weightEdit,     grossEdit,      itemsEdit,
                                                    amountEdits[0], amountEdits[1], amountEdits[2],
                                                    amountEdits[3], amountEdits[4]};
    if (box < 0 || box >= awb::kNumberBoxCount) return;
    boxes[box]->setFocus();
    boxes[box]->selectAll();
  };

  // Runs last so every widget built above, including the bag lists, gets the filter; widgets
  // created later, such as the flight popup in InitForm, are not filtered.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);
}

void CAwbEditorDlg::InitForm() {
  CAirlineTable* table = editor_.Services().airlines;
  if (table != nullptr) {
    // Airports and flights are loaded through WaitForWork before the airline list is read from the
    // table.
    platform::WaitForWork([table] {
      table->LoadAirports();
      return table->LoadFlights(false);
    });
    airlineCombo->clear();
    const auto& airlines = table->Airlines();
    for (size_t i = 0; i < airlines.size(); ++i)
      if (i == 0 || airlines[i]->nstate == 0) airlineCombo->addItem(Q(WideFromGbk(airlines[i]->cbrief)));
    // No airline is preselected; Clear and ShowFields put the header's airline in the edit text.
    airlineCombo->setCurrentIndex(-1);
  }
  // The popup is created even without an airline table; it reads the search text through the
  // pointer to flightSearch_.
  flightPopup = new CFlightSuggestPopup(this, table);
  flightPopup->SetSearchText(&flightSearch_);
  // Initial place only; OnFlightEdited moves it under the flight box before each search.
  flightPopup->setGeometry(169, 42, 300, 140);
  flightPopup->hide();
  LoadTemplateList();
  Clear();
  // Loading is cleared only after the first Clear, so the amount handlers stay quiet while it
  // fills the form.
  editor_.loading = false;
}

// Copies every widget into editor_.header as text, except the AWB number, which goes to
// editor_.numberEdit. Callers run it before any editor_ step so that step sees what the user
// typed.
void CAwbEditorDlg::ReadFields() {
  awb::AwbHeader& h = editor_.header;
  h.cairline = U(airlineCombo->currentText());
  editor_.numberEdit = U(numberEdit->text());
  h.ntype = exportRadio->isChecked() ? 1 : 0;
  h.cflightno = U(flightEdit->text());
  h.dfdate = U(flightDateEdit->text());
  h.cairport = U(airportEdit->text());
  h.creceiver = U(receiverEdit->text());
  h.cflightno2 = U(flight2Edit->text());
  h.dfdate2 = U(flightDate2Edit->text());
  h.cairport2 = U(airport2Edit->text());
  h.cagent = U(agentEdit->text());
  h.cfrom = U(fromEdit->text());
  h.cdes = U(desEdit->text());
  h.detd = U(etdEdit->text());
  h.deta = U(etaEdit->text());
  h.weight = U(weightEdit->text());
  h.gross = U(grossEdit->text());
  h.csize = U(sizeEdit->text());
  h.cpacking = U(packingEdit->text());
  h.cmark = U(markEdit->text());
  h.iitemi = U(itemsEdit->text());
  // A combo with no selection reports -1, which is stored as 0.
  h.nsendway = std::max(0, sendWayCombo->currentIndex());
  h.nptype = std::max(0, quoteKindCombo->currentIndex());
  h.cpayway = U(payWayEdit->text());
  h.cgtype = U(goodsCodeEdit->text());
  h.cphone = U(phoneEdit->text());
  h.cbroker = U(brokerEdit->text());
  h.cgoods = U(goodsEdit->text());
  h.cpaynote = U(payNoteEdit->text());
  h.cccode = U(customsCodeEdit->text());
  h.ctranstype = U(transportEdit->text());
  h.ctradetype = U(tradeEdit->text());
  h.dcdate = U(declDateEdit->text());
  h.ccno = U(declNoEdit->text());
  h.csname = U(shipperNameEdit->text());
  h.csaddr = U(shipperAddrEdit->text());
  h.csphone = U(shipperPhoneEdit->text());
  h.cspostcode = U(shipperPostEdit->text());
  for (size_t i = 0; i < awb::kFeeCount; ++i) h.amounts[i] = U(amountEdits[i]->text());
  // The boxes end their lines with "\n"; the texts keep the line ends they
  // were loaded with ("\r\n" for a new text and a picked prompt).
  h.cmemo = awb::WithLineEnds(U(memoEdit->toPlainText()), h.cmemo);
  h.ctransnote = awb::WithLineEnds(U(transNoteEdit->toPlainText()), h.ctransnote);
  h.cothercharge = awb::WithLineEnds(U(otherChargeEdit->toPlainText()), h.cothercharge);
}

// Writes editor_.header back into the widgets. filling_ stays set throughout, so the amount boxes'
// textChanged handlers do not sum on each box.
void CAwbEditorDlg::ShowFields() {
  filling_ = true;
  const awb::AwbHeader& h = editor_.header;
  // The matching list entry is selected when the airline is listed; the edit text is set in every
  // case, so an unlisted or empty airline still shows as stored.
  const int airline = airlineCombo->findText(Q(h.cairline));
  if (airline >= 0) airlineCombo->setCurrentIndex(airline);
  airlineCombo->setEditText(Q(h.cairline));
  prefixLabel->setText(Q(editor_.prefix));
  numberEdit->setText(Q(editor_.numberEdit));
  (h.ntype == 1 ? exportRadio : importRadio)->setChecked(true);
  const std::pair<QLineEdit*, const std::u16string*> texts[] = {
      {flightEdit, &h.cflightno},      {flightDateEdit, &h.dfdate},   {airportEdit, &h.cairport},
      {receiverEdit, &h.creceiver},    {flight2Edit, &h.cflightno2},  {flightDate2Edit, &h.dfdate2},
      {airport2Edit, &h.cairport2},    {agentEdit, &h.cagent},        {fromEdit, &h.cfrom},
      {desEdit, &h.cdes},              {etdEdit, &h.detd},            {etaEdit, &h.deta},
      {weightEdit, &h.weight},         {grossEdit, &h.gross},         {sizeEdit, &h.csize},
      {packingEdit, &h.cpacking},      {markEdit, &h.cmark},          {itemsEdit, &h.iitemi},
      {payWayEdit, &h.cpayway},        {goodsCodeEdit, &h.cgtype},    {phoneEdit, &h.cphone},
      {brokerEdit, &h.cbroker},        {goodsEdit, &h.cgoods},        {payNoteEdit, &h.cpaynote},
      {customsCodeEdit, &h.cccode},    {transportEdit, &h.ctranstype}, {tradeEdit, &h.ctradetype},
      {declDateEdit, &h.dcdate},       {declNoEdit, &h.ccno},         {shipperNameEdit, &h.csname},
      {shipperAddrEdit, &h.csaddr},    {shipperPhoneEdit, &h.csphone}, {shipperPostEdit, &h.cspostcode}};
  for (const auto& [edit, value] : texts) edit->setText(Q(*value));
  // An out-of-range index falls back to the first entry; for example, nsendway 7 with four entries
  // shows entry 0.
  sendWayCombo->setCurrentIndex(h.nsendway >= 0 && h.nsendway < sendWayCombo->count() ? h.nsendway : 0);
  quoteKindCombo->setCurrentIndex(h.nptype >= 0 && h.nptype < quoteKindCombo->count() ? h.nptype : 0);
  for (size_t i = 0; i < awb::kFeeCount; ++i) {
    amountEdits[i]->setText(Q(h.amounts[i]));
    ShowSupplierName(static_cast<int>(i));
  }
  memoEdit->setPlainText(Q(h.cmemo));
  transNoteEdit->setPlainText(Q(h.ctransnote));
  otherChargeEdit->setPlainText(Q(h.cothercharge));
  filling_ = false;
}

// Shows the stored supplier's name for one fee row; an id of 0 or less, or no host, leaves the box
// empty.
void CAwbEditorDlg::ShowSupplierName(int fee) {
  const int32_t id = editor_.header.suppliers[static_cast<size_t>(fee)];
  std::u16string name;
  if (id > 0 && host != nullptr) name = host->SupplierName(id);
  supplierEdits[static_cast<size_t>(fee)]->setText(Q(name));
}

// Sets what depends on whether an AWB is loaded (a non-empty loadedNumber) and on the user's
// rights: a locked red number box, enabled fee boxes, the state caption and colour, the
// attachments link and the piece count.
void CAwbEditorDlg::ApplyFlags() {
  const bool loaded = !editor_.loadedNumber.empty();
  numberEdit->setReadOnly(loaded);
  numberEdit->setStyleSheet(loaded ? QStringLiteral("QLineEdit{color:rgb(255,0,0);background:rgb(240,255,240);}")
                                   : QString());
  const awb::AwbRights& rights = editor_.Services().rights;
  // The per-fee enabled flags come from the header's marks and the rights; PickSupplier checks the
  // same enabled state.
  amountsEnabled_ = awb::AmountsEnabled(editor_.header.marks, rights);
  for (size_t i = 0; i < awb::kFeeCount; ++i) amountEdits[i]->setEnabled(amountsEnabled_[i]);
  if (loaded) {
    const uint32_t rgb = editor_.stateLabel.rgb;
    stateLabel->setText(Q(Text(editor_.stateLabel.textId)));
    // The colour is packed as 0xRRGGBB; for example, 0xC08000 gives rgb(192,128,0).
    stateLabel->setStyleSheet(QStringLiteral("color:rgb(%1,%2,%3);")
                                  .arg((rgb >> 16) & 0xFF)
                                  .arg((rgb >> 8) & 0xFF)
                                  .arg(rgb & 0xFF));
  } else {
    stateLabel->setText(Q(Text(410000)));
    stateLabel->setStyleSheet(QString());
  }
  attachmentsCaption->setVisible(loaded && rights.attachments);
  pieceLabel->setText(loaded ? QStringLiteral("/%1").arg(editor_.header.ipcs) : QStringLiteral("0"));
}

// Reads the form first, so any field that editor_.Clear leaves in place keeps what the user typed.
// It then resets the header and redraws the whole form with its flags, sum and empty bag lists.
void CAwbEditorDlg::Clear() {
  ReadFields();
  editor_.Clear();
  // The first template is selected when there is one; otherwise the combo has no selection.
  templateCombo->setCurrentIndex(templateCombo->count() > 0 ? 0 : -1);
  openFileCheck->setChecked(false);
  ShowFields();
  ApplyFlags();
  SumAmounts();
  ClearBagLists();
  if (flightPopup != nullptr) flightPopup->hide();
  numberEdit->setFocus();
}

// Returns false and leaves the form untouched when editor_.Load fails. On success it shows the
// loaded AWB, its bags and the edit and delete flags.
bool CAwbEditorDlg::LoadAwb(std::u16string_view text) {
  editor_.loading = true;
  const bool loaded = editor_.Load(text);
  // Loading stays set while ShowFields and ApplyFlags run, so the amount boxes do not sum on each
  // change.
  editor_.loading = true;
  if (loaded) {
    ShowFields();
    ApplyFlags();
  }
  editor_.loading = false;
  if (!loaded) return false;
  SumAmounts();
  ClearBagLists();
  LoadBags();
  if (notifyWindow != nullptr) {
    // Sends the command flags to the frame window: wparam 0 carries editable and 1 carries
    // deletable, with lparam 1 for on.
    platform::SendPrivateMessage(notifyWindow, kWmSetCommandFlag, 0, editor_.flags.editable ? 1 : 0);
    platform::SendPrivateMessage(notifyWindow, kWmSetCommandFlag, 1, editor_.flags.deletable ? 1 : 0);
  }
  return true;
}

// Returns 0 without saving when the AWB is not editable; otherwise it returns editor_.Save's
// result, where 1 means saved.
int CAwbEditorDlg::SaveAwb() {
  if (!editor_.flags.editable) return 0;
  ReadFields();
  std::vector<int32_t> bagIds;
  // The bag ids go to Save in the bag list's row order.
  for (int r = 0; r < bagList->RowCount(); ++r) bagIds.push_back(bagList->GetRowId(r));
  const int saved = editor_.Save(bagIds);
  if (saved == 1) {
    ShowFields();
    ApplyFlags();
    SumAmounts();
    ClearBagLists();
    numberEdit->setFocus();
  } else {
    // The save may have normalised fields (upper-case route, freight).
    ShowFields();
  }
  return saved;
}

// Returns 0 unless an AWB is loaded and deletable; 1 from editor_.Delete means deleted and the
// form is redrawn.
int CAwbEditorDlg::DeleteAwb() {
  if (!editor_.flags.deletable || editor_.loadedNumber.empty()) return 0;
  ReadFields();
  const int deleted = editor_.Delete();
  if (deleted == 1) {
    ShowFields();
    ApplyFlags();
    SumAmounts();
    ClearBagLists();
    numberEdit->setFocus();
  }
  return deleted;
}

// A negative index (no entry) is ignored. The chosen name is put in the header before
// ChooseAirline, so the editor works from it.
void CAwbEditorDlg::OnAirlineChosen(int index) {
  if (index < 0) return;
  const std::u16string name = U(airlineCombo->itemText(index));
  ReadFields();
  editor_.header.cairline = name;
  editor_.ChooseAirline(name);
  ShowFields();
  ApplyFlags();
  SumAmounts();
  ClearBagLists();
  numberEdit->setFocus();
}

// Runs only for edits the user types while the flight box has focus and nothing is loading. It
// builds the search text and asks the popup to search.
void CAwbEditorDlg::OnFlightEdited() {
  if (flightPopup == nullptr || editor_.loading || !flightEdit->hasFocus()) return;
  std::u16string text = U(flightEdit->text());
  if (text.size() > 15) text.resize(15);
  // The text is cut to 15 UTF-16 units, then converted to GBK and copied with at most 31 bytes
  // into flightSearch_, which the popup reads.
  flightSearch_ = GbkCopyN(GbkFromWide(text), 31);
  if (flightSearch_.empty()) {
    flightPopup->hide();
    return;
  }
  flightPopup->PlaceUnder(flightEdit);
  platform::SendPrivateMessage(flightPopup, kWmFlightSuggest);
}

// hit is the popup row: Ctrl+1..9 gives 0..8 and Enter gives 0. Without a visible popup or a valid
// hit, the typed number is looked up in the table. Returns 1 when a flight was taken, otherwise 0.
int CAwbEditorDlg::PickFlight(int hit) {
  CAirlineTable* table = editor_.Services().airlines;
  if (table == nullptr) return 0;
  const FlightEntry* flight = nullptr;
  if (flightPopup != nullptr && flightPopup->isVisible()) flight = flightPopup->Source().GetHit(hit);
  if (flight == nullptr) {
    const std::string number = GbkCopyN(GbkFromWide(U(flightEdit->text())), 30);
    flight = table->FindFlight(number);
  }
  if (flight == nullptr) return 0;
  ReadFields();
  // The flight number is set from the chosen flight before TakeFlight fills the rest of the header
  // from it.
  editor_.header.cflightno = WideFromGbk(flight->cftno);
  editor_.TakeFlight(*flight);
  ShowFields();
  SumAmounts();
  if (flightPopup != nullptr) flightPopup->hide();
  return 1;
}

// The sum is computed by AmountSumText from the box texts as they stand, not from the header.
void CAwbEditorDlg::SumAmounts() {
  std::array<std::u16string, awb::kFeeCount> amounts;
  for (size_t i = 0; i < awb::kFeeCount; ++i) amounts[i] = U(amountEdits[i]->text());
  sumLabel->setText(Q(awb::AmountSumText(amounts)));
}

// Appends the template names to the combo without clearing it, and returns how many were added; 0
// without a query service.
int CAwbEditorDlg::LoadTemplateList() {
  const auto& query = editor_.Services().query;
  if (!query) return 0;
  int added = 0;
  for (const std::u16string& name : ReadTemplateNames(query, awb::TemplateListSql())) {
    templateCombo->addItem(Q(name));
    ++added;
  }
  // Selects the first template only when the edit text is empty, so a name already typed or chosen
  // is kept.
  if (templateCombo->currentText().isEmpty() && templateCombo->count() > 0) templateCombo->setCurrentIndex(0);
  return added;
}

// The viewport also carries the event filter, so events on it count as the note box itself.
bool CAwbEditorDlg::IsMultiLine(QObject* w) const {
  for (QPlainTextEdit* e : {memoEdit, transNoteEdit, otherChargeEdit})
    if (w == e || (e != nullptr && w == e->viewport())) return true;
  return false;
}

// Returning true stops an event. Focus loss on the flight box hides the suggestion popup; other
// events that are not key events pass to the base filter.
bool CAwbEditorDlg::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::FocusOut && watched == flightEdit && flightPopup != nullptr) flightPopup->hide();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
    return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const int k = key->key();
  const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
  const bool multiLine = IsMultiLine(watched);
  const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
  // The form's keys: function keys, Delete, Ctrl+S/D/G, Ctrl+1..9, and Enter, Up and Down.
  const bool ours = k == Qt::Key_F2 || k == Qt::Key_F3 || k == Qt::Key_Escape || k == Qt::Key_Delete ||
                    (ctrl && (k == Qt::Key_S || k == Qt::Key_D || k == Qt::Key_G ||
                              (k >= Qt::Key_1 && k <= Qt::Key_9))) ||
                    enter || k == Qt::Key_Up || k == Qt::Key_Down;
  if (type == QEvent::ShortcutOverride) {
    // The form's own keys win over the frame's shortcuts: F2 saves here
    // even while the frame's save command follows a read-only load, and
    // the frame does not save a second time.
    if (ours) {
      // Accepting the override makes Qt deliver the key as a normal press to the focused widget,
      // whose filter handles it below.
      event->accept();
      return true;
    }
    return false;
  }
  // One press does its work once (the press reaches the filter of the
  // focused field and is taken there); releases do nothing.
  if (type == QEvent::KeyRelease) return false;
  // The presses a held key repeats do nothing.
  if (ours && k != Qt::Key_Up && k != Qt::Key_Down && !(enter && multiLine) && platform::IsHeldRepeat(*key))
    return true;
  auto next = [this] { focusNextChild(); };
  if (k == Qt::Key_F2) {
    SaveAwb();
    return true;
  }
  if (k == Qt::Key_F3) {
    Clear();
    return true;
  }
  if (k == Qt::Key_Delete || (ctrl && k == Qt::Key_G)) {
    DeleteAwb();
    return true;
  }
  if (ctrl && k == Qt::Key_D) {
    Clear();
    return true;
  }
  if (ctrl && k == Qt::Key_S) {
    SaveAwb();
    return true;
  }
  // Escape is swallowed, so it does nothing in the form.
  if (k == Qt::Key_Escape) return true;
  // Ctrl+1..9 in the flight box picks suggestion rows 0..8 and moves on only when a flight was
  // taken.
  if (watched == flightEdit && ctrl && k >= Qt::Key_1 && k <= Qt::Key_9) {
    if (PickFlight(k - Qt::Key_1) == 1) next();
    return true;
  }
  if (enter) {
    // Enter in a note box goes through as a new line.
    if (multiLine) return false;
    if (watched == bagNumberEdit) {
      OnGo();
      return true;
    }
    if (watched == parcelNoEdit) {
      SearchParcel();
      return true;
    }
    if (watched == flightEdit) {
      if (PickFlight(0) == 1) next();
      return true;
    }
    // With no widget target or no focused widget, Enter is swallowed without moving the focus.
    if (qobject_cast<QWidget*>(watched) == nullptr || QApplication::focusWidget() == nullptr) return true;
    next();
    return true;
  }
  // In a note box, Up and Down move the cursor; in other fields they move the focus.
  if (!multiLine && k == Qt::Key_Up) {
    focusPreviousChild();
    return true;
  }
  if (!multiLine && k == Qt::Key_Down) {
    next();
    return true;
  }
  return false;
}

// Formats today as a zero-padded year.month.day string and puts DateAtHalfPastTwelve's text for it
// into the box; the header is read first.
void CAwbEditorDlg::PutToday(QLineEdit* edit) {
  ReadFields();
  const QDate d = QDate::currentDate();
  edit->setText(Q(awb::DateAtHalfPastTwelve(
      QString::asprintf("%04d.%02d.%02d", d.year(), d.month(), d.day()).toStdU16String())));
}

void CAwbEditorDlg::PutPrompt(QLineEdit* edit) {
  std::u16string prompt;
  if (host == nullptr || !host->ChooseCommonPrompt(prompt)) return;
  edit->setText(Q(prompt));
}

// A prompt already in the text is not added twice; otherwise it is joined with a comma, so "A"
// plus "B" gives "A,B".
void CAwbEditorDlg::AppendPrompt(QLineEdit* edit) {
  std::u16string prompt;
  if (host == nullptr || !host->ChooseCommonPrompt(prompt)) return;
  const QString now = edit->text();
  if (now.contains(Q(prompt))) return;
  edit->setText(now.isEmpty() ? Q(prompt) : now + QStringLiteral(",") + Q(prompt));
}

void CAwbEditorDlg::AppendPromptLine(QPlainTextEdit* edit) {
  std::u16string prompt;
  if (host == nullptr || !host->ChooseCommonPrompt(prompt)) return;
  const QString now = edit->toPlainText();
  if (now.contains(Q(prompt))) return;
  // The prompt is added directly after the current text and ends with a new line, so "x\n" plus
  // "y" gives "x\ny\n".
  edit->setPlainText(now + Q(prompt) + QStringLiteral("\n"));
}

void CAwbEditorDlg::PickSupplier(int fee) {
  const size_t f = static_cast<size_t>(fee);
  // A supplier is chosen only for an enabled fee row, with the AWB edit right and a chooser set;
  // an id of 0 or less means nothing was chosen.
  if (!amountEdits[f]->isEnabled() || !editor_.Services().rights.awbEdit || !chooseSupplier) return;
  const int32_t id = chooseSupplier();
  if (id <= 0) return;
  editor_.header.suppliers[f] = id;
  ShowSupplierName(fee);
}

void CAwbEditorDlg::TakeShipperOfFlight() {
  CAirlineTable* table = editor_.Services().airlines;
  if (table == nullptr) return;
  ReadFields();
  // Looks up the flight number in the header, read just before, as GBK of at most 30 bytes; no
  // match changes nothing.
  const std::string number = GbkCopyN(GbkFromWide(editor_.header.cflightno), 30);
  const FlightEntry* flight = table->FindFlight(number);
  if (flight == nullptr) return;
  awb::ApplyFlightShipper(*flight, editor_.header);
  ShowFields();
}

void CAwbEditorDlg::TakeParcelWeight() {
  // The parcel list's chargeable weight sum; nothing before a load.
  if (!editor_.parcelListLoaded) return;
  // Grams become kilograms with three decimals; for example, 12345 gives "12.345".
  weightEdit->setText(QString::number(editor_.chargeableGrams / 1000.0, 'f', 3));
}

void CAwbEditorDlg::OpenAttachments() {
  if (editor_.loadedNumber.empty() || !openAttachments) return;
  std::u16string number = editor_.loadedNumber;
  // The number passed on is cut to 30 UTF-16 units.
  if (number.size() > 30) number.resize(30);
  openAttachments(this, number);
}

// ---- The manifest export ----

manifest::ManifestForm CAwbEditorDlg::ManifestFormValues() {
  // Reads the form first, so the manifest uses the fields as they are on screen with the chosen
  // template, special number, open-file choice and bag count.
  ReadFields();
  return manifest::FormFromHeader(editor_.header, editor_.loadedNumber,
                                  U(templateCombo->currentText()), U(specialNumberEdit->text()),
                                  openFileCheck->isChecked(), bagList->RowCount());
}

bool CAwbEditorDlg::ReadManifestForm(manifest::ManifestForm& form) {
  // lastExport is emptied first, so a refused check leaves no result from an earlier export.
  lastExport = {};
  ReadFields();
  // The number and bag checks run only for a loaded AWB; a new one goes straight to the form
  // values.
  if (!editor_.loadedNumber.empty() && !editor_.CheckNumbers()) return false;
  // The manifest counts the AWB's bags from the bag list: not from one that
  // stopped short.
  if (!editor_.loadedNumber.empty() && !BagListWhole()) return false;
  form = ManifestFormValues();
  return true;
}

void CAwbEditorDlg::ExportTemplate() {
  manifest::ManifestForm form;
  // lastExport holds the export's result only when the form passed its checks.
  if (ReadManifestForm(form)) lastExport = manifest::RunManifestExport(form, manifestServices);
}

void CAwbEditorDlg::ExportGoodsAcross(const CTemplateModel& model, int filter) {
  manifest::ManifestForm form;
  // Filter 1 means the filtered export; any other value means unfiltered.
  if (ReadManifestForm(form)) lastExport = manifest::RunGoodsAcross(form, model, filter == 1, manifestServices);
}

void CAwbEditorDlg::ExportGoodsInRows(const CTemplateModel& model, int filter) {
  manifest::ManifestForm form;
  if (ReadManifestForm(form)) lastExport = manifest::RunGoodsInRows(form, model, filter == 1, manifestServices);
}
