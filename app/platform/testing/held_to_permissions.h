// For the length of a scope, the calling thread is held to the files'
// permissions as any other user is: the superuser's power to pass over them
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leaves the thread's effective
// capabilities and comes back at the end. The kernel keeps capabilities per
// thread, so the rest of the process keeps its own; a thread started
// meanwhile would inherit the reduced set. For a user other than the
// superuser it changes nothing: permissions hold already. Test code only.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class HeldToPermissions {
public:
  HeldToPermissions() {
    m_header.version = _LINUX_CAPABILITY_VERSION_3;
    m_header.pid = 0;
    if (::syscall(SYS_capget, &m_header, m_kept) != 0) return;
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {m_kept[0], m_kept[1]};
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      held[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    }
    m_held = ::syscall(SYS_capset, &m_header, held) == 0;
  }
  ~HeldToPermissions() {
    // Raised again from the permitted set, which never lost them.
    if (m_held) (void)::syscall(SYS_capset, &m_header, m_kept);
  }
  HeldToPermissions(const HeldToPermissions&) = delete;
  HeldToPermissions& operator=(const HeldToPermissions&) = delete;

  // False when the thread's capabilities could not be changed.
  bool holds() const { return m_held || ::geteuid() != 0; }

private:
  __user_cap_header_struct m_header{};
  __user_cap_data_struct m_kept[_LINUX_CAPABILITY_U32S_3]{};
  bool m_held = false;
};
