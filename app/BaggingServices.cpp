/*
 * Adapts the client application to the bagging forms' service interface and wires the bagging page
 * and form hooks. MakeBaggingServices wraps the host's application in an adapter that forwards
 * calls to it. WireBaggingForm stores two lambdas in the form, both holding the application
 * pointer: one opens the unbagged-record picker, the other prints labels. The picker is built on
 * first open, kept in form.picker and refreshed with the form's per-waybill items on every open.
 * Label printing goes through PrintBagLabelsOf, which runs the waybill load and the file download
 * through platform::WaitForWork.
 */
#include "app/BaggingServices.h"

#include "common/LanguageTable.h"
#include "consolidation/BagLabels.h"
#include "consolidation/BaggingForm.h"
#include "consolidation/BaggingPage.h"
#include "consolidation/UnbaggedPickDlg.h"
#include "platform/MessageBox.h"
#include "platform/QtWaitForWork.h"
#include "refdata/ServiceKinds.h"
#include "shell/BrantleClientApp.h"
#include "ui/ListPickDlg.h"
#include "ui/ViewHost.h"

namespace {

// Holds the application by reference, so the application must outlive the adapter; AreaText is the
// only member with logic of its own.
class AppBaggingServices : public CBaggingServices {
 public:
  explicit AppBaggingServices(CBrantleClientApp& app) : app_(app) {}
  CServerLink& Link() override { return app_.Link(); }
  std::string DictionaryText(int n) const override { return app_.dictionaries.Text(n); }
  int ReadSysFile(std::string_view fileName, int32_t grade, std::string_view kind, std::string& buffer,
                  size_t capacity) override {
    return app_.ReadSysFile(fileName, grade, kind, buffer, capacity);
  }
  const std::string& ProgramFolder() const override { return app_.ProgramFolder(); }
  std::u16string NormalizeNumber(std::u16string_view text) override { return app_.NormalizeNumber(text); }
  int ShowRecordPrompts(std::u16string_view number, int context, int32_t customerId, bool confirm) override {
    return app_.ShowRecordPrompts(number, context, customerId, confirm);
  }
  int CheckRecordCode(int32_t recordId, std::u16string_view number, int numberField) override {
    return app_.CheckRecordCode(recordId, number, numberField);
  }
  int ImportNumberList(std::vector<std::u16string>& target, std::u16string* path, int numberKind) override {
    return app_.ImportNumberList(target, path, numberKind);
  }
  void PlayResultSound(int index) override { app_.PlayResultSound(index); }
  void SpeakWeight(int32_t grams) override { app_.SpeakWeight(grams); }
  int ChooseCommonPrompt(std::u16string& output) override { return app_.ChooseCommonPrompt(output); }
  char ParseDimensions(std::string_view text, int32_t& length, int32_t& width, int32_t& height) const override {
    return CBrantleClientApp::ParseDimensions(text, length, width, height);
  }
  int32_t VolumetricWeight(int32_t length, int32_t width, int32_t height, char classLetter) const override {
    return app_.VolumetricWeight(length, width, height, classLetter);
  }
  // An unknown kind or destination gives an empty string; otherwise the area's narea comes back as
  // decimal digits.
  std::u16string AreaText(std::string_view kind, std::string_view destination) override {
    CServiceKind* service = app_.FindServiceKind(kind);
    if (service == nullptr) return {};
    const ServiceArea* area = service->FindArea(destination);
    if (area == nullptr) return {};
    const std::string text = std::to_string(area->narea);
    // Each char is widened as it is, which holds for the ASCII output of std::to_string: narea 12
    // gives "12", then u"12".
    return std::u16string(text.begin(), text.end());
  }

 private:
  CBrantleClientApp& app_;
};

}  // namespace

std::unique_ptr<CBaggingServices> MakeBaggingServices(CViewHost* host) {
  CBrantleClientApp* app = host != nullptr ? host->Application() : nullptr;
  if (app == nullptr) return nullptr;
  return std::make_unique<AppBaggingServices>(*app);
}

namespace {

// The volumetric lambda captures app by reference, so the rules must not outlive app.
PieceWeightRules PickerWeightRules(CBrantleClientApp& app) {
  PieceWeightRules rules;
  rules.parseDimensions = [](std::string_view text, int32_t& l, int32_t& w, int32_t& h) {
    return CBrantleClientApp::ParseDimensions(text, l, w, h);
  };
  rules.volumetricWeight = [&app](int32_t l, int32_t w, int32_t h, char letter) {
    return app.VolumetricWeight(l, w, h, letter);
  };
  return rules;
}

void OpenUnbaggedPicker(CBrantleClientApp& app, CBaggingDlg& form) {
  // The picker is built once per form; later calls reuse form.picker, so the hooks set below stay
  // those of the first call.
  if (form.picker == nullptr) {
    auto* picker = new CUnbaggedPickDlg(app.Link(), PickerWeightRules(app), &form);
    picker->setGeometry(250, 100, 762, 428);
    // The picker stays hidden while it is wired; it is shown at the end of this function.
    picker->hide();
    picker->SetTarget(&form);
    picker->chooseServiceKind = [&app](QWidget* parent, std::u16string& choice) {
      CListPickDlg dlg(parent);
      dlg.SetList(&app.serviceKindCodes, AppLanguage().Text(170010));
      // Any result but OK returns 0 and leaves choice untouched; OK copies the pick and returns 1.
      if (dlg.DoModal() != platform::kIdOk) return 0;
      choice = dlg.result;
      return 1;
    };
    picker->choosePrompt = [&app](std::u16string& choice) { return app.ChooseCommonPrompt(choice); };
    picker->importNumbers = [&app](std::vector<std::u16string>& numbers, bool waybillNumbers) {
      // No path is passed; waybill numbers map to number kind 0 and all others to 1.
      return app.ImportNumberList(numbers, nullptr, waybillNumbers ? 0 : 1);
    };
    picker->SetDestinations(&app.Destinations());
    form.picker = picker;
  }
  // This runs on every open, so the picker sees the form's current items.
  form.picker->SetPerWaybillItems(form.PerWaybillItems());
  form.picker->show();
  form.picker->raise();
}

int PrintFormLabels(CBrantleClientApp& app, CBaggingDlg& form) {
  return PrintBagLabelsOf(app, form.LabelSources(), BagLabelOrder::kBaggingForm, form.SecondLabelWanted());
}

}  // namespace

int PrintBagLabelsOf(CBrantleClientApp& app, const BagLabelSources& sources, BagLabelOrder order,
                     bool bothLabels) {
  // Each fetch's result comes back from WaitForWork, so the inner lambdas can take info and
  // request by reference.
  return PrintBagLabels(
      app.MakePrintContext(), sources, order, bothLabels,
      [&app](AwbPackInfo& info) { return platform::WaitForWork([&] { return app.LoadAwbPackInfo(info); }); },
      [&app](const FileRequest& request) {
        return platform::WaitForWork([&] { return app.DownloadFileLength(request); });
      });
}

void WireBaggingForm(CViewHost* host, CBaggingDlg& form) {
  CBrantleClientApp* app = host != nullptr ? host->Application() : nullptr;
  if (app == nullptr) return;
  // With no application the form keeps the hooks it already had.
  form.pickUnbagged = [app](CBaggingDlg& f) { OpenUnbaggedPicker(*app, f); };
  form.printLabels = [app](CBaggingDlg& f) { return PrintFormLabels(*app, f); };
}

void WireBaggingPage(CBaggingPage& page) {
  page.makeServices = MakeBaggingServices;
  page.wireForm = WireBaggingForm;
}
