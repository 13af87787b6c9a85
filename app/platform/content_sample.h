// What tells a file's content from another's without reading all of it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The SHA-256, in lowercase hexadecimal, of the file's size and of 16 blocks
// of 64 KiB spread evenly over its content, the first and the last included:
// a file of at most 1 MiB is read whole, a larger one in those 1 MiB only.
// The file at `path` is opened without blocking (a FIFO is no file) and
// read whatever its times say. Nothing when `path` leads to no regular file
// or it cannot be read.
std::optional<QByteArray> contentSample(const QString& path);
