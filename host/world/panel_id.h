// The number the host gives each panel object it creates: 1 for the first,
// counting up within one session, never reused; 0 stands for none.
#ifndef MIVO_HOST_PANEL_ID_H
#define MIVO_HOST_PANEL_ID_H

namespace mivo_host_emu {

using panel_id = int;

}  // namespace mivo_host_emu

#endif
