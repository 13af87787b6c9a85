// Helpers of the tests that run a renderer: the stand-in renderer
// (tools/fake-renderer), built beside the test programs, and a document cache
// that renders with it. The model's tests build on them.
#pragma once

#include <QFileInfo>

#include <chrono>
#include <memory>

#include "loading/document_cache.h"
#include "loading/engine_bridge.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"

namespace LoadingTestSupport {

// The stand-in renderer. Its watchdogs are far beyond anything a slow machine
// needs: a run ends by what the renderer does, or by a stop, never by the
// clock.
inline EngineBridge::Runner fakeRenderer() {
  using namespace std::chrono_literals;
  EngineBridge::Runner runner = EngineBridge::Runner::standard();
  runner.executable = QFileInfo(runner.executable).absolutePath() + QStringLiteral("/kivo-fake-renderer");
  runner.sceneWatchdog = 10min;
  runner.manifestWatchdog = 10min;
  return runner;
}

// A cache whose renders run on the stand-in renderer; the first line of a
// source names what the renderer does ("hang" holds the render open until it
// is stopped).
inline std::shared_ptr<DocumentCache> fakeRendererCache() {
  return std::make_shared<DocumentCache>(
      DocumentCache::kDefaultEntryLimit, DocumentCache::kDefaultByteLimit,
      [](const QByteArray& source, double width, std::stop_token stop) {
        return EngineBridge::render(fakeRenderer(), source, width, nullptr, std::move(stop));
      });
}

// A page in `folder` that the stand-in renderer holds open until its process
// is killed; its path.
inline QString writeHangingPage(const TemporaryFolder& folder) {
  const QString path = folder.filePath(QStringLiteral("hang.html"));
  writeNewFile(path, "hang\n");
  return path;
}

}  // namespace LoadingTestSupport
