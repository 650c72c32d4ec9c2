#pragma once
// What a file chooser lists.  A chooser's name filters are opened through
// Qt's own file dialog (never the desktop's) on a folder, one filter at a
// time, and the files its list offers are read back; and the name filters of
// the file dialog a chooser of the program opens are taken from it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/QtTestSupport.h"

namespace testsupport {

// The folder the choosers are opened on: two workbooks, two pictures and a
// text file.
inline void WriteChooserSamples(const std::filesystem::path& folder) {
  for (const char* name : {"a.xls", "b.xlsx", "c.jpg", "d.png", "e.txt"})
    std::ofstream(folder / name, std::ios::binary) << name;
}

// For each of the name filters, the files Qt's file dialog lists in the
// folder with that filter selected (sorted); a file shown greyed is not
// offered and not counted.
inline std::vector<QStringList> ListedFiles(const QStringList& nameFilters,
                                            const std::filesystem::path& folder) {
  const QString path = QDir::cleanPath(QString::fromStdString(folder.string()));
  std::vector<QStringList> listed;
  for (const QString& filter : nameFilters) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters);
    dialog.selectNameFilter(filter);
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    EXPECT_NE(nullptr, model);
    EXPECT_NE(nullptr, view);
    if (model == nullptr || view == nullptr) return listed;
    bool loaded = false;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                     [&](const QString& directory) { loaded = loaded || QDir::cleanPath(directory) == path; });
    dialog.setDirectory(path);
    EXPECT_EQ(filter, dialog.selectedNameFilter());
    EXPECT_TRUE(WaitUntil([&] { return loaded; })) << path.toStdString();
    QCoreApplication::processEvents();
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r) {
      const QModelIndex index = view->model()->index(r, 0, root);
      if (view->model()->flags(index) & Qt::ItemIsEnabled) names << index.data().toString();
    }
    names.sort();
    listed.push_back(names);
  }
  return listed;
}

// Runs `open`, which opens a file dialog and waits in it, and returns the
// name filters of that dialog, which is then cancelled; empty when no file
// dialog came.
template <typename Open>
QStringList NameFiltersOfTheDialog(Open&& open) {
  QStringList filters;
  bool seen = false;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    timer.stop();
    seen = true;
    filters = dialog->nameFilters();
    dialog->reject();
  });
  timer.start();
  open();
  timer.stop();
  EXPECT_TRUE(seen) << "no file dialog was opened";
  return filters;
}

}  // namespace testsupport
