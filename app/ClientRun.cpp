/*
 * Runs the Qt client on the global theApp. It installs the message boxes, the link dispatcher, the
 * window hooks and the page factory, lets the caller adjust the app, runs the event loop, then
 * tears everything down.
 */
#include "app/ClientRun.h"

#include <QApplication>

#include "app/ViewPages.h"
#include "platform/MessageBox.h"
#include "platform/NumericLocale.h"
#include "platform/QtDispatcher.h"
#include "platform/QtMessageBox.h"
#include "server/ServerLink.h"
#include "shell/AppWindowHooks.h"
#include "shell/BrantleClientApp.h"

int RunClient(int argc, char** argv, const std::function<void(CBrantleClientApp&)>& adjust) {
  QApplication application(argc, argv);
  platform::KeepCNumericLocale();
  QApplication::setApplicationName(QStringLiteral("Brantle"));
  platform::QtMessageBoxService boxes;
  platform::ScopedMessageBoxService boxScope(&boxes);
  // The link's messages are shown on the UI thread; a worker only queues them.
  SetServerLinkUiDispatcher(platform::RunOrPostToUiThread);
  InstallWindowHooks(theApp, &boxes);
  theApp.pageFactory = CreateViewPage;
  if (adjust) adjust(theApp);

  int code = 0;
  // When InitInstance fails the loop never runs, but ExitInstance and the cleanup still do.
  if (theApp.InitInstance(argc, argv)) code = application.exec();
  int exitCode = theApp.ExitInstance();
  delete theApp.mainWindow;
  theApp.mainWindow = nullptr;
  SetServerLinkUiDispatcher(nullptr);
  // A nonzero loop code wins; if exec gives 0 and ExitInstance gives 3, the result is 3.
  return code != 0 ? code : exitCode;
}
