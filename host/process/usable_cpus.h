// The CPUs this process may use: its affinity (natively sched_getaffinity,
// on Windows the process's affinity mask), cut by the CPU quota of its
// control group when one is set (cgroup v2 `cpu.max`, v1
// `cpu.cfs_quota_us` over `cpu.cfs_period_us`), for check's `--jobs`.
#ifndef MIVO_HOST_USABLE_CPUS_H
#define MIVO_HOST_USABLE_CPUS_H

namespace mivo_host_emu {

// At least 1.
int usable_cpus();

}  // namespace mivo_host_emu

#endif
