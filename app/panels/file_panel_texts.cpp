#include "panels/file_panel_texts.h"

#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHash>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QMutex>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include "base/byte_size.h"

namespace FilePanelTexts {

namespace {

// The columns of Qt's file list.
enum Column { kName = 0, kSize = 1, kType = 2, kDate = 3 };

const QLocale& turkish() {
  static const QLocale locale(QLocale::Turkish, QLocale::Turkey);
  return locale;
}

// The Turkish comment of a type in the database's file of that type
// ("mime/text/html.xml" in a data folder, as update-mime-database writes
// it); empty when there is none.
QString readTurkishComment(const QString& mimeType) {
  const QString path =
      QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime/") + mimeType + ".xml");
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader reader(&file);
  while (reader.readNextStartElement()) {
    if (reader.name() != QLatin1String("mime-type")) return {};
    while (reader.readNextStartElement()) {
      if (reader.name() == QLatin1String("comment") &&
          reader.attributes().value(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("lang")) ==
              QLatin1String("tr")) {
        return reader.readElementText().trimmed();
      }
      reader.skipCurrentElement();
    }
  }
  return {};
}

// Names a file's type as Qt's provider does, in the database's Turkish words
// where it has them; folders, drives and links keep the catalogue's words.
// Qt's file list asks it from its own thread.
class TurkishTypes final : public QFileIconProvider {
public:
  QString type(const QFileInfo& info) const override {
    if (info.isFile() && !info.isRoot()) {
      const QString name = typeName(m_database.mimeTypeForFile(info).name());
      if (!name.isEmpty()) return name;
    }
    return QFileIconProvider::type(info);
  }

private:
  QMimeDatabase m_database;
};

// The list's size and date columns in Turkish; its other columns and roles
// as the file model gives them. A new name the file model does not take is
// told to `notRenamed`.
class TurkishColumns final : public QIdentityProxyModel {
public:
  TurkishColumns(QObject* parent, std::function<void(const QString& name)> notRenamed)
      : QIdentityProxyModel(parent), m_notRenamed(std::move(notRenamed)) {}

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (QIdentityProxyModel::setData(index, value, role)) return true;
    if (role == Qt::EditRole && index.column() == kName && m_notRenamed) m_notRenamed(value.toString());
    return false;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid())
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case kSize:
        // A folder has no size of its own, as in Qt's list.
        if (!files->isDir(source)) return ByteSize::file(files->size(source));
        break;
      case kDate: {
        const QDateTime changed = files->lastModified(source);
        if (changed.isValid()) return dateText(changed);
        break;
      }
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }

private:
  std::function<void(const QString& name)> m_notRenamed;
};

}  // namespace

void showMessage(QFileDialog& dialog, const QString& message) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid) return;
  auto* line = new QLabel(message, &dialog);
  line->setObjectName(QStringLiteral("messageLabel"));
  line->setWordWrap(true);
  grid->addWidget(line, grid->rowCount(), 0, 1, grid->columnCount());
}

void speakTurkish(QFileDialog& dialog, std::function<void(const QString& name)> notRenamed) {
  // One provider for every panel; the file lists' threads may still ask it
  // as a panel goes, so it lives as long as the process.
  static TurkishTypes* const types = new TurkishTypes;
  dialog.setIconProvider(types);
  dialog.setProxyModel(new TurkishColumns(&dialog, std::move(notRenamed)));
}

QString dateText(const QDateTime& time) {
  return turkish().toString(time.toLocalTime(), QStringLiteral("d MMM yyyy HH:mm"));
}

QString typeName(const QString& mimeType) {
  static QMutex mutex;
  static QHash<QString, QString> names;
  const QMutexLocker lock(&mutex);
  const auto known = names.constFind(mimeType);
  if (known != names.constEnd()) return *known;
  return *names.insert(mimeType, readTurkishComment(mimeType));
}

}  // namespace FilePanelTexts
