// The browser model's addresses (browser_model.h): what a typed text stands
// for, the visit it makes in a tab, and the one entry of every load, which
// routes a tab's current address to what the tab shows.
#include "model/browser_model.h"

#include <QPointer>
#include <QRegularExpression>

#include "model/background_work.h"
#include "model/library_page.h"
#include "model/web_address.h"
#include "platform/owned_work.h"

namespace {

// The text percent-encoded (and its host in its ASCII form) when it begins with
// "scheme://" and only its characters keep it from being a well-formed address.
std::optional<QString> encodedSchemeAddress(const QString& text) {
  static const QRegularExpression schemeAndAuthority(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://[^/?#\\s]"));
  if (!schemeAndAuthority.match(text).hasMatch()) return std::nullopt;
  const QUrl tolerant(text, QUrl::TolerantMode);
  if (!tolerant.isValid()) return std::nullopt;
  const QString encoded = QString::fromLatin1(tolerant.toEncoded());
  const std::optional<WebAddress> parsed = WebAddress::parse(encoded);
  if (!parsed || !parsed->scheme()) return std::nullopt;
  return encoded;
}

// What a typed text stands for: an address, or an absolute local path, whose
// address is a file's until a look at the file system finds a folder.
struct Typed {
  QString address;
  std::optional<QString> localPath;
};

std::optional<Typed> typed(const QString& text) {
  // Blank text stands for nothing.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Text with a scheme is used as typed.
  const std::optional<WebAddress> parsed = WebAddress::parse(trimmed);
  if (parsed && parsed->scheme()) return Typed{trimmed, std::nullopt};
  // A text that plainly starts with a scheme and an authority but holds
  // characters outside the URI grammar (a non-ASCII path, an international
  // host) is encoded rather than taken for a host name: "https://a.com/çay"
  // must never become "https://https://a.com/çay".
  if (const std::optional<QString> encoded = encodedSchemeAddress(trimmed)) return Typed{*encoded, std::nullopt};
  // An absolute path names a local file or folder.
  if (trimmed.startsWith(QLatin1Char('/'))) return Typed{WebAddress::fromLocalPath(trimmed).text(), trimmed};
  // A dotted word without spaces is a web host.
  if (trimmed.contains(QLatin1Char('.')) && !trimmed.contains(QLatin1Char(' '))) {
    return Typed{QStringLiteral("https://") + trimmed, std::nullopt};
  }
  // Anything else is a search.
  return Typed{WebAddress::searchAddress(trimmed), std::nullopt};
}

}  // namespace

std::optional<QString> BrowserModel::typedAddress(const QString& text) {
  const std::optional<Typed> found = typed(text);
  if (!found) return std::nullopt;
  return found->address;
}

void BrowserModel::navigate(const QString& text) {
  const std::optional<Typed> found = typed(text);
  if (!found) return;
  if (found->localPath) return openLocalPath(*found->localPath);
  visit(selectedIndex(), found->address);
}

void BrowserModel::visit(qsizetype index, const QString& address) {
  changeTab(index, [&](BrowserTab& tab) { tab.visit(address); });
  if (m_tabs[index].id() == m_selectedID) setAddressDraft(address);
  load(index, false, false);
}

void BrowserModel::openLocalPath(const QString& path) {
  const qsizetype index = selectedIndex();
  // The path is visited at once under its file's address, which the field
  // shows meanwhile, so that a stop leaves it where reload and back expect
  // it. A path that ends in "/" has its address already; any other is
  // looked at by each load of its entry until one look has ended.
  const QString address = WebAddress::fromLocalPath(path).text();
  changeTab(index, [&](BrowserTab& tab) {
    tab.visit(address);
    tab.pathsToCheck.removeIf([&](const auto& entry) { return !tab.history.contains(entry.key()); });
    if (!path.endsWith(QLatin1Char('/'))) tab.pathsToCheck.insert(address, path);
  });
  setAddressDraft(address);
  load(index, false, false);
}

void BrowserModel::checkLocalPath(qsizetype index, const QString& path, bool preserveDocument, bool bypassCache) {
  const QString address = m_tabs[index].address();
  // Until the look ends, the tab is opening what was asked for, and the look
  // counts as the tab's load, which a later one, a stop, or the tab's or
  // window's end cancels.
  const QUuid tabId = m_tabs[index].id();
  if (!preserveDocument) {
    changeTab(index, [](BrowserTab& tab) {
      tab.title = QStringLiteral("Açılıyor…");
      tab.content = PageContent::loading();
    });
  }
  auto task = std::make_shared<LoadTask>();
  m_loads.insert(tabId, task);
  // A thread of its own, not the pool's: a mount that hangs holds only the
  // look, never the pages of other tabs. Once let go, the quit names it
  // without the path, which may be a private window's.
  m_looks.emplace(tabId, OwnedWork(QStringLiteral("bir yerel adresin denetlenmesi"),
                                   [self = QPointer<BrowserModel>(this), folder = m_services.folder, task, tabId,
                                    path, address, preserveDocument, bypassCache](std::stop_token) {
                                     const bool isFolder = folder(path);
                                     BackgroundWork::postToMain(
                                         [self, task, tabId, address, isFolder, preserveDocument, bypassCache] {
                                           if (!self) return;
                                           self->localPathLooked(tabId, *task, address, isFolder, preserveDocument,
                                                                 bypassCache);
                                         });
                                   }));
}

void BrowserModel::localPathLooked(const QUuid& tabId, const LoadTask& task, const QString& address,
                                   bool isFolder, bool preserveDocument, bool bypassCache) {
  // A look whose tab moved on was let go when it did.
  if (task.stop.stop_requested()) return;
  // The look has handed over what it found; its thread ends at once.
  if (const auto look = m_looks.find(tabId); look != m_looks.end()) {
    look->second.wait();
    m_looks.erase(look);
  }
  const qsizetype index = indexOf(tabId);
  if (index < 0) return;
  if (m_tabs[index].address() != address) return;
  // A folder's address ends in "/": it takes the place of the entry, as a
  // redirect's final address does, and is not listed twice in a row.
  const QString found = isFolder ? address + QLatin1Char('/') : address;
  changeTab(index, [&](BrowserTab& tab) {
    tab.pathsToCheck.remove(address);
    if (found == address) return;
    if (tab.position > 0 && tab.history[tab.position - 1] == found) {
      tab.history.removeAt(tab.position--);
    } else {
      tab.history[tab.position] = found;
    }
  });
  if (found != address && tabId == m_selectedID) setAddressDraft(found);
  load(index, preserveDocument, bypassCache);
}

void BrowserModel::letGoOfLooks() {
  for (auto& [tabId, look] : m_looks) look.letGo();
  m_looks.clear();
}

void BrowserModel::letGoOfLook(const QUuid& tabId) {
  const auto look = m_looks.find(tabId);
  if (look == m_looks.end()) return;
  look->second.letGo();
  m_looks.erase(look);
}

void BrowserModel::search(const QString& query) {
  navigate(WebAddress::searchAddress(query.trimmed()));
}

void BrowserModel::load(qsizetype index, bool preserveDocument, bool bypassCache) {
  if (index < 0 || index >= m_tabs.size()) return;
  // Close the popover menu.
  setOpenMenu(std::nullopt);
  // The tab and its address.
  const QUuid tabId = m_tabs[index].id();
  const QString addressText = m_tabs[index].address();
  // Cancel the tab's previous load.
  cancelLoad(tabId);
  // A new generation: from now on only this load may change the tab.
  const QUuid generation = QUuid::createUuid();
  // A new page starts with a clean inspector and console.
  // An address that does not parse becomes a message page.
  const std::optional<WebAddress> address =
      addressText.isEmpty() ? std::nullopt : WebAddress::parse(addressText);
  // Only web pages keep their response and subresources.
  const QString scheme = address ? address->lowerScheme() : QString();
  const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
  changeTab(index, [&](BrowserTab& tab) {
    tab.generation = generation;
    if (!preserveDocument) {
      tab.inspectedNodeID.reset();
      tab.collapsedInspectorNodes.clear();
      tab.console.clear();
    }
    if (!address) {
      tab.title = QStringLiteral("Geçersiz adres");
      tab.content = PageContent::message(QStringLiteral("Bu adresi anlayamadık."),
                                         QStringLiteral("kivo://home adresini veya yerel bir HTML dosyasını deneyebilirsin."));
      return;
    }
    if (!web) {
      tab.networkResponse.reset();
      tab.resources.reset();
    }
  });
  if (!address) return;

  // Route: the built-in pages, the shipped pages, the web, local files.
  const auto builtIn = [&](const QString& title, const PageContent& content) {
    changeTab(index, [&](BrowserTab& tab) {
      tab.title = title;
      tab.content = content;
    });
  };
  if (const std::optional<BuiltinPages::Route> route = BuiltinPages::route(*address)) {
    switch (route->page) {
      case BuiltinPages::Page::Home:
        return builtIn(QStringLiteral("Yeni sekme"), PageContent::home());
      case BuiltinPages::Page::History:
        return builtIn(QStringLiteral("Geçmiş"), PageContent::history());
      case BuiltinPages::Page::Downloads:
        return builtIn(QStringLiteral("İndirmeler"), PageContent::downloads());
      case BuiltinPages::Page::Settings:
        return builtIn(QStringLiteral("Ayarlar"), PageContent::settings());
      case BuiltinPages::Page::Search: {
        const QString query = address->queryItem(QStringLiteral("q")).value_or(QString());
        return builtIn(QStringLiteral("Ara: ") + query, PageContent::search(query));
      }
      case BuiltinPages::Page::Shipped:
        if (const std::optional<QString> file = LibraryPage::filePath(route->shippedId)) {
          return startLocal(QUrl::fromLocalFile(*file), index, generation, preserveDocument, bypassCache);
        }
        break;
    }
  }
  if (web) return startRemote(*address, index, generation, preserveDocument, bypassCache);
  if (address->isFileAddress()) {
    // A typed path's entry is routed once a look has told whether it names
    // a folder.
    const QString path = m_tabs[index].pathsToCheck.value(addressText);
    if (!path.isEmpty()) return checkLocalPath(index, path, preserveDocument, bypassCache);
    return startLocal(address->toUrl(), index, generation, preserveDocument, bypassCache);
  }
  builtIn(QStringLiteral("Henüz desteklenmiyor"),
          PageContent::message(QStringLiteral("Bu adres türü desteklenmiyor."),
                               QStringLiteral("HTTP, HTTPS, yerel HTML veya kivo:// adreslerini kullanabilirsin.")));
}

