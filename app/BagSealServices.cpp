/*
 * Gives the bag seal page the bagging services and a hook that prints seal-form labels through the
 * host's application, returning 0 when there is none.
 */
#include "app/BagSealServices.h"

#include "app/BaggingServices.h"
#include "consolidation/BagLabels.h"
#include "consolidation/BagSealPage.h"
#include "shell/BrantleClientApp.h"
#include "ui/ViewHost.h"

void WireBagSealPage(CBagSealPage& page) {
  page.makeServices = MakeBaggingServices;
  page.printLabels = [](CViewHost* host, const BagLabelSources& sources, bool bothLabels) {
    CBrantleClientApp* app = host != nullptr ? host->Application() : nullptr;
    if (app == nullptr) return 0;
    return PrintBagLabelsOf(*app, sources, BagLabelOrder::kSealForm, bothLabels);
  };
}
