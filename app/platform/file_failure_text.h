// The error of a failed system call: the one the launcher shares with the
// tools, under the name the application has always used; and what such a
// failure on one of the user's files tells the user.
#pragma once

#include <QString>

#include <cerrno>

#include <exception>

#include "support/system_error.h"

using SystemError = kivo_support::SystemError;

// The cause given for something in a file's place that is not a regular file
// (a FIFO, a device, a socket), which no errno value names.
inline constexpr int kNotARegularFile = 0;
// The cause given for a file that is already larger than Kivo reads of it:
// the errno value open() gives for a file too large to be opened. EFBIG is
// left for a change that would make a file pass a limit.
inline constexpr int kFileOverLimit = EOVERFLOW;

// Why a system call on the user's file `file` failed, as the part of a
// Turkish sentence after its colon: "dosya bulunamadı", "erişim izni yok",
// ... for the common causes; any other cause reads "sistem hatası: " and the
// system's description. `code` is an errno value, kNotARegularFile or
// kFileOverLimit. For a
// missing file and for ELOOP, `file` is looked at once more, so that a
// symbolic link that leads nowhere, one that loops and one that is simply
// not followed each get their own words.
QString fileFailureReason(int code, const QString& file);
// The same for a file given as the bytes the file system knows it by.
QString fileFailureReason(int code, const QByteArray& native);

// The reason followed by the file the user knows, in parentheses:
// "erişim izni yok (/home/ada/notlar.html)". A sentence puts its own opening
// before it. The file is named by UserFolders::shownPath, or for bytes by
// UserFolders::shownName.
QString fileFailureText(int code, const QString& file);
QString fileFailureText(int code, const QByteArray& native);

// The text of any failure on the user's file `file`: for a SystemError the
// text above, while the system's own account of it (the step and the path
// it failed on, which may be a hidden file of the user's file) goes to
// standard error (logSystemError) under `context`, unless `context` is null
// (a retry of a failure already told there); any other error's own text.
QString fileFailureText(const std::exception& error, const QString& file, const char* context);

// Writes `context`, ": " and the system's own account of `error` on standard
// error, where developers find what the user's sentence leaves out (its
// paths named by UserFolders::shownPath).
void logSystemError(const char* context, const SystemError& error);
