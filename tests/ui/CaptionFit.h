#pragma once
// Whether the captions of a window show their whole text: every visible
// label, push button, check box and radio button of the window is measured
// with its own font against the room its widget gives the text.  Tool
// buttons (the toolbar's captions) are not measured.  Every item of a
// visible list box (a combo box that cannot be typed in) is measured
// against the room the closed box shows its chosen item in, and a window's
// title against the room its title bar leaves it (TitleRoom).  The column captions
// of every visible grid (the horizontal header of a table or tree view) are
// measured against the room the style leaves for the text in each shown
// section: the section's width less the header margins, and less the sort
// arrow's room when the header shows one.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeaderV2>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace testsupport {

// The text a button shows: "&x" marks a mnemonic, "&&" is one "&".
inline QString ShownButtonText(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The text a label shows: rich text as its plain text.
inline QString ShownLabelText(const QLabel& label) {
  const QString text = label.text();
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (!rich) return text;
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

inline int WidestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(u'\n'))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// A desktop draws a window's title in its own bar, beside the window's icon
// and the buttons the window asks for: close, and minimise and maximise
// unless it is a dialog (or as its flags name them).  Offscreen there is no
// title bar to ask, so the title's room is the window's width less a fixed
// allowance: about 30 pixels for the icon and for each button, as the common
// desktops draw them, and 8 pixels of margin at each end.  The title is
// measured in the font the common desktops draw titles in: bold, at least
// 11 points.
constexpr int kTitleBarButton = 30;
constexpr int kTitleBarMargins = 2 * 8;

inline int TitleRoom(const QWidget& window) {
  const Qt::WindowFlags flags = window.windowFlags();
  int buttons = 0;
  if (flags & Qt::CustomizeWindowHint) {
    for (Qt::WindowType hint : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint})
      if (flags & hint) ++buttons;
  } else {
    buttons = window.windowType() == Qt::Dialog ? 2 : 4;
  }
  return window.width() - kTitleBarMargins - buttons * kTitleBarButton;
}

inline QFont TitleBarFont() {
  QFont font = QApplication::font();
  font.setBold(true);
  if (font.pointSizeF() > 0 && font.pointSizeF() < 11) font.setPointSizeF(11);
  return font;
}

// "where: class 'text' needs N, has M" for each caption of `window` (and
// its visible children) that does not fit ("class item" for a list box's
// item, "class title" for the window's title).
inline std::vector<std::string> ClippedCaptions(QWidget* window, const QString& where) {
  std::vector<std::string> clipped;
  auto report = [&](QWidget* w, const QString& text, int need, int room, const char* part = "") {
    clipped.push_back(QStringLiteral("%1: %2%3 '%4' needs %5, has %6")
                          .arg(where, QString::fromLatin1(w->metaObject()->className()),
                               QString::fromLatin1(part), text)
                          .arg(need)
                          .arg(room)
                          .toStdString());
  };
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (!w->isVisibleTo(window) || !w->isVisible() || w->width() <= 0) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      const QString text = ShownLabelText(*label);
      if (text.trimmed().isEmpty()) continue;
      const QFontMetrics metrics(label->font());
      const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                        -label->margin(), -label->margin());
      if (label->wordWrap()) {
        const int need =
            metrics.boundingRect(QRect(0, 0, room.width(), INT_MAX), Qt::TextWordWrap, text).height();
        if (need > room.height()) report(w, text, need, room.height());
      } else {
        const int need = WidestLine(metrics, text);
        if (need > room.width()) report(w, text, need, room.width());
      }
      continue;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // A box that can be typed in holds text that scrolls; a list box shows
      // its chosen item as a caption, so each of its items must fit.
      if (combo->isEditable()) continue;
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = false;
      option.frame = combo->hasFrame();
      // The style draws the item in the edit field less a pixel at each end.
      const int room =
          combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
              .width() -
          2;
      const QFontMetrics metrics(combo->font());
      for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        if (text.trimmed().isEmpty()) continue;
        int need = metrics.horizontalAdvance(text);
        if (!combo->itemIcon(i).isNull()) need += combo->iconSize().width() + 4;
        if (need > room) report(w, text, need, room, " item");
      }
      continue;
    }
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (button == nullptr || button->text().trimmed().isEmpty()) continue;
    QStyle::SubElement contents;
    if (qobject_cast<QPushButton*>(w))
      contents = QStyle::SE_PushButtonContents;
    else if (qobject_cast<QCheckBox*>(w))
      contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(w))
      contents = QStyle::SE_RadioButtonContents;
    else
      continue;  // tool buttons and drawn buttons
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QString text = ShownButtonText(button->text());
    const int room = button->style()->subElementRect(contents, &option, button).width();
    int need = WidestLine(QFontMetrics(button->font()), text);
    if (!button->icon().isNull()) need += button->iconSize().width() + 4;
    if (need > room) report(w, text, need, room);
  }
  if (window->isWindow() && !window->windowTitle().trimmed().isEmpty()) {
    const QString title = window->windowTitle();
    const int need = QFontMetrics(TitleBarFont()).horizontalAdvance(title);
    const int room = TitleRoom(*window);
    if (need > room) report(window, title, need, room, " title");
  }
  return clipped;
}

// "where: header 'text' (column N) needs W, has R" for each column caption of
// a visible grid of `window` that the header cuts.  Hidden columns and
// columns of no width (kept for data, not shown) are not measured.
inline std::vector<std::string> ClippedHeaders(QWidget* window, const QString& where) {
  std::vector<std::string> clipped;
  QList<QHeaderView*> headers = window->findChildren<QHeaderView*>();
  if (auto* own = qobject_cast<QHeaderView*>(window)) headers.prepend(own);
  for (QHeaderView* header : headers) {
    if (header->orientation() != Qt::Horizontal || header->model() == nullptr) continue;
    if (!qobject_cast<QAbstractItemView*>(header->parentWidget())) continue;
    if (!header->isVisibleTo(window) || !header->isVisible()) continue;
    QAbstractItemModel* model = header->model();
    for (int section = 0; section < header->count(); ++section) {
      const int width = header->sectionSize(section);
      if (header->isSectionHidden(section) || width <= 0) continue;
      const QString text = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
      if (text.trimmed().isEmpty()) continue;
      const QVariant fontData = model->headerData(section, Qt::Horizontal, Qt::FontRole);
      const QFont font = fontData.canConvert<QFont>() ? fontData.value<QFont>() : header->font();
      const QFontMetrics metrics(font);
      // The section as the header paints it; the label's room is what the
      // style gives the text in it.
      QStyleOptionHeaderV2 option;
      option.initFrom(header);
      option.state |= QStyle::State_Horizontal;
      option.orientation = Qt::Horizontal;
      option.rect = QRect(0, 0, width, header->height());
      option.section = section;
      option.text = text;
      option.fontMetrics = metrics;
      option.textElideMode = header->textElideMode();
      if (header->isSortIndicatorShown()) option.sortIndicator = QStyleOptionHeader::SortDown;
      const int room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
      const int need = WidestLine(metrics, text);
      if (need <= room) continue;
      clipped.push_back(QStringLiteral("%1: header '%2' (column %3) needs %4, has %5")
                            .arg(where, text)
                            .arg(section)
                            .arg(need)
                            .arg(room)
                            .toStdString());
    }
  }
  return clipped;
}

}  // namespace testsupport
