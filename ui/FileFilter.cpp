#include "ui/FileFilter.h"

#include <QRegularExpression>

namespace {

// True when the text is a list of wildcard patterns separated by blanks,
// commas or semicolons ("*.xls,*.xlsx").
bool IsPatternList(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[ ,;]"));
  const QStringList words = text.split(separators, Qt::SkipEmptyParts);
  if (words.isEmpty()) return false;
  for (const QString& word : words)
    if (!word.contains(u'*') && !word.contains(u'?')) return false;
  return true;
}

}  // namespace

QStringList QtNameFilters(std::u16string_view filter) {
  const QStringList parts =
      QString::fromUtf16(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    if (name.isEmpty()) break;
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) pattern = pattern.trimmed();
    // The patterns the name shows are the entry's own: they are written
    // again from the pattern part, as Qt reads them.
    const qsizetype open = name.lastIndexOf(u'(');
    if (name.endsWith(u')') && open >= 0 && IsPatternList(name.mid(open + 1, name.size() - open - 2)))
      name = name.left(open).trimmed();
    entries.push_back(name + QStringLiteral(" (") + patterns.join(u' ') + u')');
  }
  return entries;
}

QString QtFileFilter(std::u16string_view filter) {
  return QtNameFilters(filter).join(QStringLiteral(";;"));
}
