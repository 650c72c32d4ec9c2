#pragma once
// The bagging form's services over the application object (page 10).

#include <memory>

#include "consolidation/BaggingServices.h"

class CBaggingDlg;
class CBaggingPage;
class CBrantleClientApp;
class CViewHost;
struct BagLabelSources;
enum class BagLabelOrder;

// Null when the host has no application.
std::unique_ptr<CBaggingServices> MakeBaggingServices(CViewHost* host);

// The form's hooks over the application: the unbagged-record picker
// (created on first use as a child of the form, its picks sent to the
// form) and the bag labels (through the print context's label queue).
void WireBaggingForm(CViewHost* host, CBaggingDlg& form);
// Gives page 10 its services and the form's hooks.
void WireBaggingPage(CBaggingPage& page);

// Prints a bag's labels through the application: the master air
// waybill's data and the airline logo are fetched through the waiting
// helper, so the window keeps working while the network answers.
int PrintBagLabelsOf(CBrantleClientApp& app, const BagLabelSources& sources, BagLabelOrder order,
                     bool bothLabels);
