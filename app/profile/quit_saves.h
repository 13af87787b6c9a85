// What a quit's last saves left unmade, so that its one line on standard
// error can name every file it did not save, and why.
#pragma once

#include <QString>

#include <optional>

// How the last saves of one file ended by a quit's deadline.
struct SavesEnd {
  // Still running at the deadline: they run on without their store.
  bool late = false;
  // The last save made failed: why, naming the file (fileFailureText).
  std::optional<QString> failure;

  bool made() const { return !late && !failure; }
  static SavesEnd stillRunning() {
    SavesEnd end;
    end.late = true;
    return end;
  }
};

// A file whose last save the quit did not make.
struct UnmadeSave {
  // The file as the user knows it (UserFolders::shownPath), followed by what
  // of it was not saved, in parentheses, when that is not the whole file.
  QString file;
  // Why its last save failed, naming the file; nothing for a save that was
  // still running at the deadline.
  std::optional<QString> failure;

  bool operator==(const UnmadeSave&) const = default;
};
