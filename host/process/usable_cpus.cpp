// The CPUs this process may use.
#include "process/usable_cpus.h"

#include <algorithm>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fstream>
#include <sched.h>
#include <string>
#endif

namespace mivo_host_emu {
namespace {

#if defined(_WIN32)

int affinity_cpus() {
    DWORD_PTR mine = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system) == 0) return 0;
    int count = 0;
    for (; mine != 0; mine &= mine - 1) ++count;
    return count;
}

int quota_cpus() { return 0; }

#else

int affinity_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
}

// The CPUs a quota of `quota` per `period` gives, rounded up (0 for none).
int cpus_of(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 20));
}

// The path of this process's group in the cgroup v2 hierarchy ("" at its root).
std::string group_path() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) == 0) return line.substr(3) == "/" ? "" : line.substr(3);
    }
    return "";
}

int quota_cpus() {
    // v2: "QUOTA PERIOD" or "max PERIOD", in the process's group or at the root.
    for (const std::string& folder : {"/sys/fs/cgroup" + group_path(), std::string("/sys/fs/cgroup")}) {
        std::ifstream limit(folder + "/cpu.max");
        std::string quota;
        long long period = 0;
        if (limit >> quota >> period) return quota == "max" ? 0 : cpus_of(std::atoll(quota.c_str()), period);
    }
    std::ifstream quota("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    std::ifstream period("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    long long quota_us = 0;
    long long period_us = 0;
    if (quota >> quota_us && period >> period_us) return cpus_of(quota_us, period_us);
    return 0;
}

#endif

}  // namespace

int usable_cpus() {
    int cpus = affinity_cpus();
    if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
    const int quota = quota_cpus();
    if (quota > 0) cpus = std::min(cpus, quota);
    return std::max(1, cpus);
}

}  // namespace mivo_host_emu
