/*
 * Tests the Qt message box layer: how style flags choose a built box's buttons, icon, default
 * button, text and title; which language the standard buttons are labelled in; what a box answers
 * when it ends without a button; and that a box asked for from a worker is run on the
 * user-interface thread. Boxes are answered either by a replaced box runner or, for real modal
 * boxes, by polling timers that act once the box is visible. ShowFromWorker keeps this thread's
 * event loop going while a worker blocks in Show, so the worker's call to the user-interface
 * thread can be served.
 */
#include "platform/QtMessageBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/QtTestSupport.h"

using namespace platform;

namespace {

// Gives the standard-button value of each button the box holds; callers compare it as a set
// through Has, so order does not matter.
std::vector<QMessageBox::StandardButton> ButtonsOfBox(QMessageBox& box) {
  std::vector<QMessageBox::StandardButton> result;
  for (QAbstractButton* b : box.buttons()) result.push_back(box.standardButton(b));
  return result;
}

bool Has(const std::vector<QMessageBox::StandardButton>& v, QMessageBox::StandardButton b) {
  return std::find(v.begin(), v.end(), b) != v.end();
}

// Shows the box from a worker thread while this thread runs its event loop.
int ShowFromWorker(MessageBoxService& service, std::u16string text, unsigned flags) {
  // done is atomic because the worker sets it while this thread polls it; answer is only read
  // after join, which orders it after the worker's write.
  std::atomic<bool> done{false};
  int answer = 0;
  std::thread worker([&] {
    answer = service.Show(text, u"Brantle", flags);
    done = true;
  });
  // If the 10000 limit passes, the failure is recorded below, but join still waits for the worker.
  bool finished = testsupport::WaitUntil([&] { return done.load(); }, 10000);
  worker.join();
  EXPECT_TRUE(finished);
  return answer;
}

}  // namespace

TEST(QtMessageBox, FlagsChooseButtonsIconAndDefault) {
  struct Case {
    unsigned flags;
    std::vector<QMessageBox::StandardButton> buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton defaultButton;
  };
  // Without a kMbDefButton flag the first button is the default (Yes for YesNoCancel); the
  // RetryCancel case asks for the third button and expects Cancel, the box's last.
  const Case cases[] = {
      {kMbOk, {QMessageBox::Ok}, QMessageBox::NoIcon, QMessageBox::Ok},
      {kMbOkCancel | kMbIconQuestion | kMbDefButton2, {QMessageBox::Ok, QMessageBox::Cancel},
       QMessageBox::Question, QMessageBox::Cancel},
      {kMbAbortRetryIgnore | kMbIconError | kMbDefButton3,
       {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}, QMessageBox::Critical,
       QMessageBox::Ignore},
      {kMbYesNoCancel | kMbIconWarning, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
       QMessageBox::Warning, QMessageBox::Yes},
      {kMbYesNo | kMbIconInformation | kMbDefButton2, {QMessageBox::Yes, QMessageBox::No},
       QMessageBox::Information, QMessageBox::No},
      {kMbRetryCancel | kMbDefButton3, {QMessageBox::Retry, QMessageBox::Cancel},
       QMessageBox::NoIcon, QMessageBox::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The text uses CRLF; the box is expected to show it with a plain newline.
    auto box = CreateMessageBox(u"line 1\r\nline 2", u"caption", c.flags);
    auto buttons = ButtonsOfBox(*box);
    // A size check plus a Has check for each expected button proves the shown set equals the
    // expected one.
    EXPECT_EQ(buttons.size(), c.buttons.size());
    for (auto b : c.buttons) EXPECT_TRUE(Has(buttons, b)) << b;
    EXPECT_EQ(box->icon(), c.icon);
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
    EXPECT_EQ(box->text(), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("caption"));
    // The default button agrees with the answer given when nobody answers.
    EXPECT_EQ(AnswerOfButton(c.defaultButton), DefaultAnswer(c.flags));
  }
}

// The standard buttons speak the screen's language: Qt's Chinese texts on a
// Chinese screen, its English on any other.
TEST(QtMessageBox, ButtonsSpeakTheScreensLanguage) {
  struct Case {
    bool chinese;
    std::vector<std::pair<QMessageBox::StandardButton, QString>> texts;
  };
  const Case cases[] = {
      {true,
       {{QMessageBox::Yes, QString::fromUtf16(u"是(&Y)")},
        {QMessageBox::No, QString::fromUtf16(u"否(&N)")},
        {QMessageBox::Ok, QString::fromUtf16(u"确定")},
        {QMessageBox::Cancel, QString::fromUtf16(u"取消")},
        {QMessageBox::Abort, QString::fromUtf16(u"中止")},
        {QMessageBox::Retry, QString::fromUtf16(u"重试")},
        {QMessageBox::Ignore, QString::fromUtf16(u"忽略")}}},
      {false,
       {{QMessageBox::Yes, QStringLiteral("&Yes")},
        {QMessageBox::No, QStringLiteral("&No")},
        {QMessageBox::Ok, QStringLiteral("OK")},
        {QMessageBox::Cancel, QStringLiteral("Cancel")},
        {QMessageBox::Abort, QStringLiteral("Abort")},
        {QMessageBox::Retry, QStringLiteral("Retry")},
        {QMessageBox::Ignore, QStringLiteral("Ignore")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chinese);
    // Switches the texts the standard buttons get; a failed switch stops this case before any box
    // is built.
    ASSERT_TRUE(UseQtTexts(c.chinese));
    std::vector<std::unique_ptr<QMessageBox>> boxes;
    // Together these three boxes hold all seven standard buttons checked below.
    for (unsigned flags : {kMbYesNoCancel, kMbOk, kMbAbortRetryIgnore})
      boxes.push_back(CreateMessageBox(u"text", u"caption", flags));
    for (const auto& [button, text] : c.texts) {
      QAbstractButton* shown = nullptr;
      for (auto& box : boxes)
        if (box->button(button) != nullptr) shown = box->button(button);
      ASSERT_NE(nullptr, shown) << button;
      EXPECT_EQ(text, shown->text()) << button;
    }
    if (c.chinese) {
      // The box is shown before grab() so it has its size and layout; the image goes into a
      // screenshots folder created under BRANTLE_BINARY_DIR.
      boxes[0]->show();
      QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
      EXPECT_TRUE(boxes[0]->grab().save(
          QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/message_box_buttons_zh.png")));
    }
  }
}

TEST(QtMessageBox, AnswersWithoutAButton) {
  EXPECT_EQ(AnswerWithoutButton(kMbOk), kIdOk);
  EXPECT_EQ(AnswerWithoutButton(kMbOkCancel), kIdCancel);
  EXPECT_EQ(AnswerWithoutButton(kMbYesNoCancel), kIdCancel);
  EXPECT_EQ(AnswerWithoutButton(kMbRetryCancel), kIdCancel);
  EXPECT_EQ(AnswerWithoutButton(kMbYesNo | kMbDefButton2), kIdNo);
  EXPECT_EQ(AnswerWithoutButton(kMbAbortRetryIgnore), kIdAbort);
  // A box that ends without a button answers no Yes nobody gave, and no
  // Retry: a Yes/No box's modal loop that returned at once answers No.
  EXPECT_EQ(AnswerWithoutButton(kMbYesNo), kIdNo);
  // DefButton2 would point at Retry, yet the answer stays Abort.
  EXPECT_EQ(AnswerWithoutButton(kMbAbortRetryIgnore | kMbDefButton2), kIdAbort);
}

TEST(QtMessageBox, BoxFromAWorkerRunsOnTheUiThread) {
  QtMessageBoxService service;
  std::vector<QThread*> threads;
  std::vector<QString> texts;
  // The runner replaces running the box: it records the thread and the text it was run with and
  // answers No as a Qt standard-button value, which Show turns into kIdNo.
  service.SetBoxRunner([&](QMessageBox& box) {
    threads.push_back(QThread::currentThread());
    texts.push_back(box.text());
    return static_cast<int>(QMessageBox::No);
  });
  EXPECT_EQ(ShowFromWorker(service, u"删除这个运单吗?", kMbYesNo | kMbIconQuestion), kIdNo);
  // Through the process-wide function, as the server link calls it.
  {
    // Installs the service for ShowMessageBox for the length of this block only.
    ScopedMessageBoxService scope(&service);
    std::atomic<bool> done{false};
    int answer = 0;
    std::thread worker([&] {
      answer = ShowMessageBox(u"second", u"", kMbYesNoCancel);
      done = true;
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer, kIdNo);
  }
  // One entry per call: the direct Show and the one through ShowMessageBox.
  ASSERT_EQ(threads.size(), 2u);
  for (QThread* t : threads) EXPECT_EQ(t, QApplication::instance()->thread());
  EXPECT_EQ(texts[0], QString::fromUtf16(u"删除这个运单吗?"));

  // A button the box does not have counts as closing it.
  service.SetBoxRunner([](QMessageBox&) { return static_cast<int>(QMessageBox::Yes); });
  // Yes is not on an OkCancel box, so it is taken as closing it, which answers kIdCancel.
  EXPECT_EQ(service.Show(u"x", u"", kMbOkCancel), kIdCancel);
}

TEST(QtMessageBox, RealModalBoxIsAnsweredByClickAndEscape) {
  QtMessageBoxService service;
  // Answers whatever modal box comes up next, once it is shown.
  auto answerNextBox = [](std::function<void(QMessageBox*)> action) {
    // Show blocks until the box is answered, so the answer must be set up beforehand; the timer
    // polls every 10 ms, acts only on a visible modal QMessageBox, and stops and deletes itself so
    // the action runs once.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      action(box);
    });
    timer->start();
  };

  answerNextBox([](QMessageBox* box) { box->button(QMessageBox::Retry)->click(); });
  EXPECT_EQ(ShowFromWorker(service, u"retry?", kMbAbortRetryIgnore | kMbIconError), kIdRetry);

  answerNextBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  EXPECT_EQ(ShowFromWorker(service, u"go on?", kMbOkCancel), kIdCancel);

  // On the user-interface thread itself.
  answerNextBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  // On the user-interface thread Show runs the box directly; Escape on a lone Ok box answers Ok.
  EXPECT_EQ(service.Show(u"done", u"", kMbOk | kMbIconInformation), kIdOk);
}

TEST(QtMessageBox, BoxesWithoutCancelCannotBeEscapedOrClosed) {
  struct Case {
    unsigned flags;
    QMessageBox::StandardButton click;
    int answer;
  };
  const Case cases[] = {
      {kMbYesNo, QMessageBox::Yes, kIdYes},
      {kMbYesNo | kMbDefButton2, QMessageBox::Yes, kIdYes},
      {kMbAbortRetryIgnore, QMessageBox::Ignore, kIdIgnore},
  };
  QtMessageBoxService service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    bool stillOpen = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, c, &stillOpen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      // Escape and close() are both tried first; after processEvents the box must still be
      // visible, and only the click then ends it with the clicked button's answer.
      QTest::keyClick(box, Qt::Key_Escape);
      box->close();
      QApplication::processEvents();
      stillOpen = box->isVisible();
      box->button(c.click)->click();
    });
    timer->start();
    // The default button is irrelevant here: DefButton2 on YesNo still answers Yes after the Yes
    // click.
    EXPECT_EQ(service.Show(u"go on?", u"", c.flags), c.answer);
    EXPECT_TRUE(stillOpen);
  }
}
