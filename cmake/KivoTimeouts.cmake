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
#   a display, the run folder's entries): under 3 s; 10 s at most loaded.
# - KIVO_TIMEOUT_CHECK: a GoogleTest suite offscreen, a built-in suite, a
#   snapshot, the hand-over and tool checks: about 30 s; 65 s loaded.
# - KIVO_TIMEOUT_X11: a suite or check on an X server of its own, which a
#   loaded machine stretches the most: 83 s (DownloadsViewTest); 90 s loaded.
# - KIVO_TIMEOUT_LONG: a whole test program in the home check, the package
#   (cpack and lintian), the forty start cases: about 60 s; 190 s loaded.
set(KIVO_TIMEOUT_QUICK 120)
set(KIVO_TIMEOUT_CHECK 600)
set(KIVO_TIMEOUT_X11 900)
set(KIVO_TIMEOUT_LONG 1200)
