// The browser model's loads (browser_model.h): a tab's page from the start
// of its load, off the main thread, to the document, message or download
// offer it shows. Only the latest load of a tab applies; the others end
// unseen.
#include "model/browser_model.h"

#include <QPointer>

#include <cmath>
#include <exception>

#include "model/background_work.h"
#include "model/web_address.h"
#include "network/network_error.h"
#include "profile/browsing_profile.h"
#include "profile/history_store.h"

// Everything a load carries from its start to its end.
struct BrowserModel::LoadJob {
  TabLoader::Request request;
  QUuid tabId;
  QUuid generation;
  bool preserveDocument = false;
  qint64 historyRevision = 0;  // the history's revision at the start
  std::shared_ptr<LoadTask> task;
};

// ---------------------------------------------------------------------------
// Local documents

void BrowserModel::startLocal(const QUrl& file, qsizetype index, const QUuid& generation, bool preserveDocument,
                              bool bypassCache) {
  // The tab and the width at the start.
  std::shared_ptr<LoadJob> job = newJob(index, file, generation, preserveDocument, bypassCache);
  job->request.local = true;
  // A new page shows the placeholder meanwhile.
  if (!preserveDocument) {
    changeTab(index, [](BrowserTab& tab) {
      tab.title = QStringLiteral("Açılıyor…");
      tab.content = PageContent::loading();
    });
  }
  startLoad(job);
}

void BrowserModel::localFinished(const LoadJob& job, const TabLoader::Outcome& outcome) {
  // The figures follow every render attempt.
  refreshCacheStatistics();
  // Only the latest load of a tab that still exists may apply.
  const qsizetype index = liveIndex(job);
  if (index < 0) return;
  // The width moved meanwhile: lay the tab out again instead.
  if (std::abs(job.request.width - m_viewportWidth) >= 1) {
    load(index, true, false);
    return;
  }
  // A failure becomes a message page and an error line, which also keeps the
  // details the page leaves out.
  if (!outcome.load) {
    const QString error = userMessage(outcome.failure);
    changeTab(index, [&](BrowserTab& tab) {
      tab.console.append(ConsoleEntry(QStringLiteral("error"), diagnosticMessage(outcome.failure)));
      capConsole(tab);
      tab.title = QStringLiteral("Belge açılamadı");
      tab.content = PageContent::message(QStringLiteral("Belgeyi henüz açamıyoruz."), error);
    });
    return;
  }
  // Show the document.
  if (job.request.bypass) notify(QStringLiteral("Sayfanın önbelleği temizlendi ve belge yeniden işlendi."));
  const PageDocument& document = outcome.load->document;
  changeTab(index, [&](BrowserTab& tab) {
    tab.title = shortTitle(document.title);
    tab.renderedWidth = job.request.width;
    tab.content = PageContent::document(document);
    if (job.preserveDocument) return;
    const QString label =
        outcome.load->cacheHit ? QStringLiteral("Önbellekten yüklendi") : QStringLiteral("Motor tarafından işlendi");
    const QString name = job.request.url.fileName();
    QList<ConsoleEntry> console;
    console.append(ConsoleEntry(QStringLiteral("info"), label + QStringLiteral(": ") + name + QStringLiteral(" · ") +
                                                            QString::number(document.commands.size()) +
                                                            QStringLiteral(" çizim komutu")));
    for (const QString& warning : document.warnings) console.append(ConsoleEntry(QStringLiteral("warning"), warning));
    tab.console = console;
    capConsole(tab);
  });
}

// ---------------------------------------------------------------------------
// Remote pages

void BrowserModel::startRemote(const WebAddress& address, qsizetype index, const QUuid& generation,
                               bool preserveDocument, bool bypass) {
  // The tab, the width and the history revision at the start.
  std::shared_ptr<LoadJob> job = newJob(index, address.toUrl(), generation, preserveDocument, bypass);
  job->historyRevision = m_profile->history().revision();
  // A re-layout keeps the response and subresources; a new page shows the
  // placeholder and forgets them.
  if (preserveDocument) {
    job->request.keptResponse = m_tabs[index].networkResponse;
    job->request.keptResources = m_tabs[index].resources;
  } else {
    changeTab(index, [](BrowserTab& tab) {
      tab.title = QStringLiteral("Bağlanıyor…");
      tab.content = PageContent::loading();
      tab.networkResponse.reset();
      tab.resources.reset();
    });
  }
  startLoad(job);
}

void BrowserModel::remoteResponded(const LoadJob& job, const NetworkResponse& response) {
  // Only the latest load of a tab that still exists may apply.
  const qsizetype index = liveIndex(job);
  if (index < 0) return;
  applyResponse(index, job, response);
}

void BrowserModel::applyResponse(qsizetype index, const LoadJob& job, const NetworkResponse& response) {
  // The response, the final address and the GET line.
  const QString finalAddress = TabLoader::addressText(response.url);
  changeTab(index, [&](BrowserTab& tab) {
    tab.networkResponse = response;
    tab.history[tab.position] = finalAddress;
    if (!job.preserveDocument) {
      tab.console.append(ConsoleEntry(QStringLiteral("info"),
                                      QStringLiteral("GET ") + finalAddress + QStringLiteral(" · HTTP ") +
                                          QString::number(response.status) + QStringLiteral(" · ") +
                                          QString::number(response.byteCount) + QStringLiteral(" bayt")));
      capConsole(tab);
    }
  });
  if (m_tabs[index].id() == m_selectedID) setAddressDraft(finalAddress);
}

void BrowserModel::remoteFinished(const LoadJob& job, const TabLoader::Outcome& outcome) {
  // Only the latest load of a tab that still exists may apply.
  const qsizetype index = liveIndex(job);
  if (index < 0) return;
  if (outcome.load) return remoteRendered(index, job, outcome);
  if (outcome.failure) return remoteFailed(index, outcome.failure);
  // An answer without a page is offered as a download.
  if (outcome.response && outcome.response->isDownload()) {
    const NetworkResponse& response = *outcome.response;
    applyResponse(index, job, response);
    changeTab(index, [&](BrowserTab& tab) {
      tab.title = response.suggestedFilename;
      tab.content = PageContent::download(response.url, response.suggestedFilename);
    });
  }
}

void BrowserModel::remoteRendered(qsizetype index, const LoadJob& job, const TabLoader::Outcome& outcome) {
  // Show the page with its images and all warnings.
  const WebResourcePack& pack = *outcome.resources;
  PageDocument document = outcome.load->document;
  document.images = pack.images;
  document.warnings += pack.warnings;
  changeTab(index, [&](BrowserTab& tab) {
    tab.title = shortTitle(document.title);
    tab.renderedWidth = job.request.width;
    tab.resources = pack;
    tab.content = PageContent::document(document);
    for (const QString& warning : document.warnings) tab.console.append(ConsoleEntry(QStringLiteral("warning"), warning));
    capConsole(tab);
  });
  if (!job.preserveDocument && !m_profile->isPrivate()) {
    m_profile->history().record(TabLoader::addressText(outcome.response->url), document.title, job.historyRevision);
  }
  // The figures.
  refreshCacheStatistics();
  // The width moved meanwhile: lay the page out again.
  if (std::abs(job.request.width - m_viewportWidth) >= 1) {
    const qsizetype again = indexOf(job.tabId);
    if (again >= 0) load(again, true, false);
  }
}

void BrowserModel::remoteFailed(qsizetype index, const std::exception_ptr& failure) {
  // The page shows the user's sentence; the console also keeps the details.
  const QString description = userMessage(failure);
  // A message page that says whether the page itself arrived.
  changeTab(index, [&](BrowserTab& tab) {
    tab.title = QStringLiteral("Sayfa açılamadı");
    if (!tab.networkResponse) {
      tab.content = PageContent::message(QStringLiteral("Siteye bağlanılamadı."), description);
    } else {
      tab.content = PageContent::message(QStringLiteral("Sayfa alındı; motor henüz bu HTML'i desteklemiyor."),
                                         description + QStringLiteral("\nJavaScript ve tam HTML/CSS uyumluluğu henüz yok."));
    }
    tab.console.append(ConsoleEntry(QStringLiteral("error"), diagnosticMessage(failure)));
    capConsole(tab);
  });
}

// ---------------------------------------------------------------------------
// The loader's hop off the main thread and back

std::shared_ptr<BrowserModel::LoadJob> BrowserModel::newJob(qsizetype index, const QUrl& url,
                                                            const QUuid& generation, bool preserveDocument,
                                                            bool bypassCache) const {
  auto job = std::make_shared<LoadJob>();
  job->request.url = url;
  job->request.width = m_viewportWidth;
  job->request.bypass = bypassCache;
  job->tabId = m_tabs[index].id();
  job->generation = generation;
  job->preserveDocument = preserveDocument;
  return job;
}

void BrowserModel::startLoad(const std::shared_ptr<LoadJob>& job) {
  job->task = std::make_shared<LoadTask>();
  m_loads.insert(job->tabId, job->task);
  QPointer<BrowserModel> self(this);
  const TabLoader loader(m_cache, m_services.page, m_services.prepare);
  m_services.background([self, job, loader] {
    // The program's end stops the load like a newer navigation would, so
    // that its renderer is gone before the application is.
    const std::stop_callback ending(BackgroundWork::ending(), [task = job->task] { task->stop.request_stop(); });
    // A web page's response is shown as it arrives, while the page is
    // prepared and rendered.
    const auto responded = [self, job](const NetworkResponse& response) {
      BackgroundWork::postToMain([self, job, response] {
        if (self) self->remoteResponded(*job, response);
      });
    };
    TabLoader::Outcome outcome = loader.run(job->request, job->task->stop.get_token(), responded);
    BackgroundWork::postToMain([self, job, outcome = std::move(outcome)] {
      if (!self) return;
      if (job->request.local) {
        self->localFinished(*job, outcome);
      } else {
        self->remoteFinished(*job, outcome);
      }
    });
  });
}

qsizetype BrowserModel::liveIndex(const LoadJob& job) const {
  if (job.task->stop.stop_requested()) return -1;
  return indexOf(job.tabId, job.generation);
}
