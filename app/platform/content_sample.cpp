#include "platform/content_sample.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <cerrno>

#include "platform/file_descriptor.h"

namespace {

constexpr qint64 kBlock = 65'536;
constexpr qint64 kBlocks = 16;

// Reads `size` bytes at `offset` of `file` into `out`; false when it holds
// fewer (it shrank) or reading fails.
bool readAt(int file, qint64 offset, qint64 size, QByteArray& out) {
  out.resize(size);
  qint64 done = 0;
  while (done < size) {
    const ssize_t got = ::pread(file, out.data() + done, static_cast<size_t>(size - done), offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

std::optional<QByteArray> contentSample(const QString& path) {
  const FileDescriptor file = FileDescriptor::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (!file.isOpen()) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const qint64 size = info.st_size;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QByteArray::number(size) + '\n');
  QByteArray block;
  if (size <= kBlock * kBlocks) {
    if (!readAt(file.get(), 0, size, block)) return std::nullopt;
    hash.addData(block);
  } else {
    // Block i starts i fifteenths of the way to the last block's start.
    for (qint64 i = 0; i < kBlocks; ++i) {
      const qint64 offset = (size - kBlock) * i / (kBlocks - 1);
      if (!readAt(file.get(), offset, kBlock, block)) return std::nullopt;
      hash.addData(block);
    }
  }
  return hash.result().toHex();
}
