#pragma once
// CListGridDelegate: paints the cells of CListGrid.  A cell of one line of
// text (no check box, no focus frame, left to right, under the Fusion style
// the program runs with) is painted straight from the grid's model: the
// background of its row record or the selection, then the text laid out
// once, aligned and elided exactly as the style's item view painting lays it
// out, measures it and draws it (that painting lays each text out twice and
// reads every cell through a dozen variant roles first).  Any other cell is
// painted by QStyledItemDelegate.  Both ways give the same pixels
// (ListGridTest compares them).
//
// A text laid out for a cell is kept, with its elided form, for the next
// cell of the same text, width and alignment (a column repeats its dates,
// names and kinds) and for the next paint of the same rows; the grid lets
// them go when its rows are replaced (ForgetLayouts), so the first paint of
// a new list lays out each of its texts once.

#include <QFont>
#include <QHashFunctions>
#include <QStyledItemDelegate>

#include <memory>
#include <unordered_map>

class QStyle;
class QTextLayout;

class CListGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // Off: every cell goes through QStyledItemDelegate (tests compare).
  void SetDirectPaint(bool on) { direct_ = on; }
  // Cells painted the direct way so far (tests).
  long DirectPaints() const { return directPaints_; }
  // The texts laid out so far are let go.
  void ForgetLayouts();
  // Texts laid out and kept (tests).
  size_t KeptLayouts() const { return layouts_.size(); }

 private:
  bool PaintDirectly(QPainter* painter, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const;
  bool StyleSupported(const QStyle* style) const;

  // A text laid out at a width with an alignment: the layout drawn (the
  // elided text's when the text does not fit) and the height of the text's
  // own line, which places it.
  struct LayoutKey {
    QString text;
    int width;
    int alignment;  // and the elide mode
    bool operator==(const LayoutKey& other) const {
      return width == other.width && alignment == other.alignment && text == other.text;
    }
  };
  struct LayoutKeyHash {
    size_t operator()(const LayoutKey& key) const {
      return qHashMulti(0, key.text, key.width, key.alignment);
    }
  };
  struct Layout {
    std::unique_ptr<QTextLayout> drawn;
    int height = 0;
  };
  const Layout& LaidOut(const QString& text, const QStyleOptionViewItem& option, int width,
                        Qt::Alignment alignment) const;

  // The layouts are of this font; at most this many are kept.
  static constexpr size_t kMaxLayouts = 2048;
  mutable QFont layoutFont_;
  mutable std::unordered_map<LayoutKey, Layout, LayoutKeyHash> layouts_;

  bool direct_ = true;
  mutable long directPaints_ = 0;
  mutable const QStyle* checkedStyle_ = nullptr;
  mutable bool styleSupported_ = false;
};
