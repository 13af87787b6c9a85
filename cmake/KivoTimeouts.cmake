# The CTest timeouts, by kind of entry.
#
# A timeout only ends a hang: every entry waits for the events it needs,
# however late a loaded machine brings them, and never fails because it took
# long. Each kind's timeout is at least five times the quiet time of its
# slowest entry (ctest on an otherwise idle machine, from the times in its
# log), and more where a loaded machine stretches that kind the most, so that
# the whole run still passes beside a busy loop on every processor. The
# slowest entry of each kind, quiet, and with other work beside it:
#
# - KIVO_TIMEOUT_QUICK: a start that answers at once (--help, a start without
#   a display, the run folder's and the snapshot folder's entries): a few
#   seconds; 17 s at most beside other work (ctest -j8 at load 40 to 80).
# - KIVO_TIMEOUT_CHECK: a GoogleTest suite offscreen, a built-in suite, a
#   snapshot, the hand-over, install and tool checks: 66 s at most beside
#   other work (HistoryStoreTest), less than half that quiet.
# - KIVO_TIMEOUT_X11: a suite or check on an X server of its own, which a
#   loaded machine stretches the most: 83 s quiet (DownloadsViewTest), 130 s
#   with ctest -j16 beside a busy loop on each of eight processors.
# - KIVO_TIMEOUT_LONG: one whole run of a test program in the home check, the
#   package (cpack and lintian), the forty start cases: up to about a minute
#   quiet; 190 s beside other work, 720 s for the package with two such
#   runs side by side.
set(KIVO_TIMEOUT_QUICK 120)
set(KIVO_TIMEOUT_CHECK 600)
set(KIVO_TIMEOUT_X11 900)
set(KIVO_TIMEOUT_LONG 1200)
