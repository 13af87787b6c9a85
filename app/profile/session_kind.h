// Whose browsing a piece of work serves: a normal window's, whose profile
// keeps what it did, or a private window's, which leaves nothing on disk.
// Code that treats the two apart takes this by name rather than a flag, so
// that a caller always says which session it speaks for.
#pragma once

enum class SessionKind { Normal, Private };
