#pragma once
// The weight box of a dialog that reads the scale: when the scale's port
// announces bytes, the reader's newest weight is shown in the box; when its
// line goes away (WM_PORT_ERROR, the port is closed), the box is emptied so
// that no weight of an earlier parcel stays, and the operator is told.

#include <string>

class CScaleReader;
class QEvent;
class QLineEdit;

// True when the event was one of the port's messages: a reading (the box
// then shows the weight, if a whole frame came) or the line gone (the box
// emptied and the operator told, TellScaleGone); false for any other event.
bool ShowScaleReading(QEvent* event, CScaleReader& reader, QLineEdit* weight);

// True when the event is the port's WM_PORT_ERROR.
bool IsScaleGone(QEvent* event);
// What the operator is told when the scale went away.
std::u16string ScaleGoneText();
// Tells the operator that the scale went away: a message box.  The
// window's own fail sound is played by the caller.
void TellScaleGone();
