#pragma once
// Page 12 opened as the desktop opens it, on a host whose server link is
// logged in; F4 asks `queryDlg`.

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "consolidation/AwbEditorDlg.h"
#include "consolidation/AwbLoadingPage.h"
#include "ui/AwbQueryDlg.h"
#include "ui/ViewHost.h"

namespace testsupport {

// Fails the test when the page or its form does not come up.
inline void OpenAwbLoadingPage(CViewHost& host, CAwbQueryDlg& queryDlg, std::unique_ptr<CAwbLoadingPage>& page) {
  host.SetQueryDialogs(nullptr, nullptr, &queryDlg);
  page = std::make_unique<CAwbLoadingPage>();
  page->host = &host;
  page->index = 12;
  page->CreatePageWindow(nullptr, QSize(1270, 700));
  page->OnPageCreated();
  page->resize(1270, 700);
  page->show();
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  ASSERT_NE(page->form, nullptr);
}

}  // namespace testsupport
