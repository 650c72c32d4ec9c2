#pragma once
// Whether a window shows one language: on an English screen no fixed text
// holds a Chinese character (a CJK ideograph, CJK punctuation or a
// full-width form such as "ＥＴＤ"); on a Chinese screen no fixed text is
// the English text of a language-table entry whose Chinese text differs.
//
// The fixed texts are the window's title, the visible labels, buttons
// (push, tool, check and radio), group box titles, tab captions, grid
// header sections and the items of combo boxes that come from the language
// table.  Data values (grid cells, edit boxes, combo items from the
// server's data, the labels of ShowsDataValue) are not looked at, nor are the texts of kFixedByDesign,
// which the forms fix in one language (README, the list of texts that stay
// as they are on both screens).

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QWidget>

#include <set>
#include <utility>
#include <string>
#include <vector>

#include "devices/ScaleSettingsForm.h"
#include "tests/ui/CaptionFit.h"
#include "tests/LanguageFiles.h"

namespace testsupport {

// Texts fixed in one language by design; keep in step with the README.
// (The README's record update field headers show only in that dialog's
// rules box and messages, which a screen's check does not read.)
inline const QStringList& FixedByDesign() {
  static const QStringList texts = [] {
    QStringList fixed = {
        QStringLiteral("Go"),   QStringLiteral("kg"),   QStringLiteral("Sun."),
        QStringLiteral("Mon."), QStringLiteral("Tue."), QStringLiteral("Wed."),
        QStringLiteral("Thur."), QStringLiteral("Fri."), QStringLiteral("Sat."),
        QStringLiteral("文件保存在:"), QStringLiteral("设备不可用(Device unavailable)"),
        QStringLiteral("Srv:"), QStringLiteral("Date:")};
    for (std::u16string_view name : ScaleKindNames())
      fixed.append(QString::fromStdU16String(std::u16string(name)));
    return fixed;
  }();
  return texts;
}

// Labels that show a data value (window class, object name): the screen
// lock's user line holds the operator's name as the server stores it.
inline bool ShowsDataValue(const QWidget* window, const QWidget* w) {
  static const std::set<std::pair<QString, QString>> labels = {
      {QStringLiteral("CScreenLockDlg"), QStringLiteral("userLine")}};
  return labels.count({QString::fromLatin1(window->metaObject()->className()), w->objectName()}) > 0;
}

// A character of Chinese writing: CJK ideographs (with extension A and the
// compatibility ideographs), CJK symbols and punctuation, and the
// full-width and half-width forms; a surrogate pair counts as a
// supplementary ideograph.
inline bool IsChineseCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x4DBF) ||
         (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
         (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0xD840 && u <= 0xD87F);
}

inline bool HoldsChinese(const QString& text) {
  for (QChar c : text)
    if (IsChineseCharacter(c)) return true;
  return false;
}

// A language-table text as a screen shows it: "\n" a line break, CR gone,
// outer blanks trimmed.
inline QString ScreenForm(const std::u16string& text) {
  QString shown = QString::fromStdU16String(text);
  shown.replace(QStringLiteral("\\n"), QStringLiteral("\n"))
      .replace(QStringLiteral("\\t"), QStringLiteral("\t"))
      .remove(u'\r');
  return shown.trimmed();
}

struct LanguageColumns {
  std::set<QString> english;  // English texts whose Chinese text differs
  std::set<QString> all;      // every text of both columns
};

// The language table's two columns, read once from localserver/lang.
inline const LanguageColumns& TableColumns() {
  static const LanguageColumns columns = [] {
    LanguageColumns c;
    for (const auto& [id, pair] : RepositoryTexts()) {
      const QString chinese = ScreenForm(pair.first);
      const QString english = ScreenForm(pair.second);
      c.all.insert(chinese);
      c.all.insert(english);
      if (chinese != english && !english.isEmpty()) c.english.insert(english);
    }
    return c;
  }();
  return columns;
}

// "where: kind 'text' is not <language>" when the text, a fixed text of a
// screen in `language` ("00" Chinese, "01" English), is in the other
// language; empty otherwise.
inline std::string LanguageLeak(const char* kind, QString text, const QString& where,
                                const std::string& language) {
  const bool english = language != "00";
  text.remove(u'\r');
  text = text.trimmed();
  if (text.isEmpty() || FixedByDesign().contains(text)) return {};
  const bool leak = english ? HoldsChinese(text) : TableColumns().english.count(text) > 0;
  if (!leak) return {};
  return QStringLiteral("%1: %2 '%3' is not %4")
      .arg(where, QString::fromLatin1(kind), text,
           english ? QStringLiteral("English") : QStringLiteral("Chinese"))
      .toStdString();
}

// The leaks of message boxes as a recording message-box service keeps
// them (each with its text and caption).
template <typename Shown>
std::vector<std::string> MessageLeaks(const std::vector<Shown>& shown, const QString& where,
                                      const std::string& language) {
  std::vector<std::string> leaks;
  for (const Shown& box : shown)
    for (const std::u16string* text : {&box.caption, &box.text}) {
      std::string line =
          LanguageLeak("message", QString::fromStdU16String(*text), where, language);
      if (!line.empty()) leaks.push_back(std::move(line));
    }
  return leaks;
}

// "where: kind 'text' is not <language>" for each fixed text of `window`
// (and its visible children) shown in the other language; `language` is
// "00" (Chinese) or "01" (English).
inline std::vector<std::string> LanguageLeaks(QWidget* window, const QString& where,
                                              const std::string& language) {
  const LanguageColumns& columns = TableColumns();
  std::vector<std::string> leaks;
  std::set<std::string> seen;
  auto check = [&](const char* kind, const QString& text) {
    std::string line = LanguageLeak(kind, text, where, language);
    if (!line.empty() && seen.insert(line).second) leaks.push_back(std::move(line));
  };
  auto checkHeader = [&](QHeaderView* header) {
    QAbstractItemModel* model = header->model();
    if (model == nullptr) return;
    for (int section = 0; section < header->count(); ++section) {
      if (header->isSectionHidden(section) || header->sectionSize(section) <= 0) continue;
      check(header->orientation() == Qt::Horizontal ? "column caption" : "row caption",
            model->headerData(section, header->orientation(), Qt::DisplayRole).toString());
    }
  };

  check("window title", window->windowTitle());
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    if (!w->isVisibleTo(window) || !w->isVisible()) continue;
    if (ShowsDataValue(window, w)) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      check("label", ShownLabelText(*label));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      check(button->metaObject()->className(), ShownButtonText(button->text()));
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      check("group box", ShownButtonText(box->title()));
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i)) check("tab", ShownButtonText(tabs->tabText(i)));
    } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
      checkHeader(header);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // Items of the language table are fixed texts; others are data.
      for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i).trimmed();
        if (columns.all.count(item)) check("combo item", item);
      }
    }
  }
  return leaks;
}

}  // namespace testsupport
